#pragma once

#include "settings/updates/ReleaseNotes.h"

#include <QDialog>
#include <QPointer>

#include <functional>

namespace vellomar::settings {

class UpdateCoordinator;

// The notes of the running version, once after an update: header, the bullets in a list that
// scrolls beyond 340 points, and "Continue" (Return), the only way the notes count as seen.
// Escape and the window's close button do nothing, so the notes cannot be lost unread and come
// back at every launch.
class WhatsNewSheet final : public QDialog {
    Q_OBJECT
public:
    WhatsNewSheet(const ReleaseNotesEntry &entry, std::function<void()> onDismiss, QWidget *parent = nullptr);

    // Closes the sheet for its presentation (the notes were seen or withdrawn).
    void dismiss();
    // Escape and the close button land here.
    void reject() override {}
};

// Shows WhatsNewSheet window-modally over `content` whenever the coordinator publishes notes,
// when `content` comes on screen and when the notes change; "Continue" marks them seen.
// Apply it to the main content only, never to the legal gate. Owned by `content`.
class WhatsNewPresentation final : public QObject {
    Q_OBJECT
public:
    WhatsNewPresentation(UpdateCoordinator &coordinator, QWidget *content);

    [[nodiscard]] WhatsNewSheet *sheet() const { return m_sheet; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    [[nodiscard]] bool windowIsOnScreen() const;

    UpdateCoordinator &m_coordinator;
    QWidget *m_content;
    QPointer<WhatsNewSheet> m_sheet;
    QString m_shownVersion;
};

} // namespace vellomar::settings
