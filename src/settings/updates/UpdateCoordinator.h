#pragma once

#include "settings/updates/ReleaseNotes.h"

#include <QDateTime>
#include <QObject>

#include <optional>

namespace vellomar::settings {

class DirectFeedUpdater;

// What's New and update checks for the window, the menu and Settings. `whatsNew` holds the
// notes still to show after an update. Made once by the application object. Main thread.
class UpdateCoordinator final : public QObject {
    Q_OBJECT
public:
    explicit UpdateCoordinator(DirectFeedUpdater &updater, QObject *parent = nullptr);

    [[nodiscard]] const std::optional<ReleaseNotesEntry> &whatsNew() const { return m_whatsNew; }
    [[nodiscard]] DirectFeedUpdater &updater() const { return m_updater; }

    // At launch, never in an automated run: chooses the notes of the running version and
    // starts the update schedule.
    void start();
    // The check the user asked for; nothing when updates are not configured or a check runs.
    void checkForUpdates();
    // Remembers the shown notes' version and clears `whatsNew`.
    void markWhatsNewSeen();
    // "Vellomar checks for updates once per day in the background." before any check, else
    // "Last checked <relative time>."
    [[nodiscard]] QString lastCheckSummary(const QDateTime &now = QDateTime::currentDateTime()) const;

Q_SIGNALS:
    void whatsNewChanged();
    // A preference of the updates could not be stored; the message says which and why.
    void saveFailed(const QString &message);

private:
    DirectFeedUpdater &m_updater;
    std::optional<ReleaseNotesEntry> m_whatsNew;
};

// "5 minutes ago", "1 day ago", "in 2 hours": the time from `now` to `then` in its largest
// whole calendar unit, in the current locale's words (ICU's relative formatter, long style).
[[nodiscard]] QString relativeTimeText(const QDateTime &then, const QDateTime &now);

} // namespace vellomar::settings
