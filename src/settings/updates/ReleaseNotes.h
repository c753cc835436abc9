#pragma once

#include "platform/Preferences.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace vellomar::settings {

// The notes of one release, shown once after an update.
struct ReleaseNotesEntry {
    QString version;
    QString title;
    QStringList bullets;

    friend bool operator==(const ReleaseNotesEntry &, const ReleaseNotesEntry &) = default;

    // The built-in table, oldest first.
    [[nodiscard]] static const QList<ReleaseNotesEntry> &all();
    // The first entry whose version equals `version` exactly ("1.2" is not "1.2.0").
    [[nodiscard]] static std::optional<ReleaseNotesEntry> entryForVersion(const QString &version);
};

// The last version whose notes the user confirmed with "Continue", in the standard
// preferences (never a test suite).
inline const platform::Preference<QString> kLastSeenWhatsNew{QStringLiteral("vellomar.whatsNew.lastSeenMarketingVersion"),
                                                            QString(), platform::PreferenceStore::standard};

// The notes to show for the running `currentVersion`: none when that version is the one
// remembered, else its entry if the table has one.
[[nodiscard]] std::optional<ReleaseNotesEntry> whatsNewEntry(const QString &currentVersion);

// Remembers `version` as seen; the status says why it could not. Off the window's thread.
[[nodiscard]] platform::Status rememberWhatsNewSeen(const QString &version);
// The same for the window's thread: written on the preferences' worker, and whatsNewEntry()
// reads it at once; `failed` hears why it could not be, on `context`'s thread.
void rememberWhatsNewSeenSoon(const QString &version, QObject *context, std::function<void(const platform::Error &)> failed);

} // namespace vellomar::settings
