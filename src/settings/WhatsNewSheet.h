#pragma once

#include "settings/updates/ReleaseNotes.h"

#include <QDialog>
#include <QPointer>

#include <functional>

namespace vellomar::settings {

class UpdateCoordinator;

// The notes of the running version, once after an update: header, the bullets in a list that
// scrolls beyond 340 points, and "Continue" (Return), the only way the notes count as seen.
// Escape and the window's close button close it unread: the notes come back when the main
// content comes on screen again and at the next launch.
class WhatsNewSheet final : public QDialog {
    Q_OBJECT
public:
    WhatsNewSheet(const ReleaseNotesEntry &entry, std::function<void()> onDismiss, QWidget *parent = nullptr);

    // Closes the sheet for its presentation (the notes were seen or withdrawn).
    void dismiss();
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
    // Set while the sheet waits for the main window's first exposure; later exposures (the
    // window uncovered when the sheet closes, for one) never bring it back.
    bool m_awaitingExposure = false;
};

} // namespace vellomar::settings
