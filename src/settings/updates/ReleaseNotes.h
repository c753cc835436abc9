#pragma once

#include <QList>
#include <QString>
#include <QStringList>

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

// The key, in the standard preferences (never a test suite), of the last version whose notes
// the user confirmed with "Continue".
inline constexpr auto kLastSeenWhatsNewKey = "vellomar.whatsNew.lastSeenMarketingVersion";

// The notes to show for the running `currentVersion`: none when that version is the one
// remembered, else its entry if the table has one.
[[nodiscard]] std::optional<ReleaseNotesEntry> whatsNewEntry(const QString &currentVersion);

// Remembers `version` as seen.
void rememberWhatsNewSeen(const QString &version);

} // namespace vellomar::settings
