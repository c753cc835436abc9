/*
 * Holds the release notes built into the application and decides whether to offer those of the
 * running version. whatsNewEntry() compares that version with the last one remembered and looks up
 * its entry, and the two remember functions store the version that silences it. Asking does not
 * mark anything as seen, so the caller has to do that.
 */
#include "settings/updates/ReleaseNotes.h"

#include "platform/Preferences.h"

namespace vellomar::settings {

const QList<ReleaseNotesEntry> &ReleaseNotesEntry::all()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QList<ReleaseNotesEntry> entries = {
        {QStringLiteral("0.1.0"), QStringLiteral("Vellomar preview"),
         {QStringLiteral("Early builds for dogfooding scans, quarantine, and Maintain tools.")}},
        {QStringLiteral("1.0.0"), QStringLiteral("Welcome to Vellomar"),
         {QStringLiteral("Scan folders for exact duplicates and similar photos."),
          QStringLiteral("Quarantine before you delete — restore anything you still need."),
          QStringLiteral("Maintain tools for caches, junk, and disk analysis.")}},
        {QStringLiteral("1.1.0"), QStringLiteral("See both vells at once"),
         {QStringLiteral("Review opens face to face: both photos full size, side by side."),
          QStringLiteral("Zoom and pan move together, all the way down to actual pixels."),
          QStringLiteral("A difference strip calls out size, dimensions, format, camera, and date."),
          QStringLiteral("Mark with one key — 1 keeps the left, 2 keeps the right, S skips.")}},
        {QStringLiteral("1.2.0"), QStringLiteral("Get the space back, keep the safety net"),
         {QStringLiteral("Compress photos and video — and see what each choice does to your originals before you start."),
          QStringLiteral("“Just the photo” removes a Live Photo’s motion clip, and the audio recorded in it."),
          QStringLiteral("Optionally strip location and camera details too."),
          QStringLiteral("Keep Quarantine in a folder of your own. Files stay listed either way."),
          QStringLiteral("Quarantine rebuilt: calmer toolbar, bigger previews, readable paths.")}},
        {QStringLiteral("1.2.1"), QStringLiteral("Updates install themselves again"),
         {QStringLiteral("Check for Updates now installs new versions instead of stopping with “An error occurred "
                         "while launching the installer.”")}},
    };
    return entries;
}

std::optional<ReleaseNotesEntry> ReleaseNotesEntry::entryForVersion(const QString &version)
{
    for (const ReleaseNotesEntry &entry : all()) {
        // The match is on the exact text: "1.2" does not find "1.2.0".
        if (entry.version == version)
            return entry;
    }
    return std::nullopt;
}

std::optional<ReleaseNotesEntry> whatsNewEntry(const QString &currentVersion)
{
    // Only equality is tested, not order. With "1.2.0" remembered, version 1.2.1 gets its entry,
    // and going back from 1.2.1 to 1.2.0 offers the 1.2.0 entry again.
    if (kLastSeenWhatsNew.isStored() && kLastSeenWhatsNew.read() == currentVersion)
        return std::nullopt;
    // A version without an entry yields nothing, even if it was not seen before.
    return ReleaseNotesEntry::entryForVersion(currentVersion);
}

platform::Status rememberWhatsNewSeen(const QString &version)
{
    return kLastSeenWhatsNew.write(version);
}

// Unlike rememberWhatsNewSeen(), which returns the write's status, this one hands an error to
// `failed`.
void rememberWhatsNewSeenSoon(const QString &version, QObject *context, std::function<void(const platform::Error &)> failed)
{
    kLastSeenWhatsNew.writeSoon(version, context, std::move(failed));
}

} // namespace vellomar::settings
