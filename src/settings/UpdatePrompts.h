#pragma once

#include <QObject>
#include <QPointer>

class QProgressDialog;
class QWidget;

namespace vellomar::settings {

class DirectFeedUpdater;
struct UpdateCheckOutcome;

// The dialogs of update checks, over `window`: a check the user asked for always answers
// (up to date, the failure, or the offer); a background check speaks only of a verified newer
// build. "Download" fetches and verifies it, showing its progress with a Cancel button, and
// shows the kept file in the file manager; nothing downloaded is opened or run. Main thread.
class UpdatePrompts final : public QObject {
    Q_OBJECT
public:
    UpdatePrompts(DirectFeedUpdater &updater, QWidget *window);

private:
    void showOutcome(const UpdateCheckOutcome &outcome);
    void showDownloadResult(const QString &path, const QString &error);
    void showDownloadProgress(qint64 received, qint64 total);
    void closeDownloadProgress();

    DirectFeedUpdater &m_updater;
    QPointer<QWidget> m_window;
    QPointer<QProgressDialog> m_progress;
};

} // namespace vellomar::settings
