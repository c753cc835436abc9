/*
 * Loads and saves the rules document and the activity log as files in the support directory, and
 * keeps the switches and trust settings in preferences. loadRulesDocument gives back a document in
 * every case: the stored one with its folders brought up to date, one built from a bare list of
 * rules, or the built-in one. A file it cannot use is moved aside before anything can be saved
 * over it. Loading the log or the trust settings falls back to empty or default values instead,
 * while the writers report failure through their status.
 */
#include "filerules/FileRulesStore.h"

#include "filerules/FileRulesJson.h"
#include "platform/AppPaths.h"
#include "platform/AtomicWrite.h"
#include "platform/FileContents.h"
#include "platform/FileOps.h"
#include "platform/JsonFile.h"
#include "platform/OwnFiles.h"
#include "platform/Preferences.h"

#include <QByteArray>
#include <QDir>

namespace vellomar::filerules {

namespace {

const platform::Preference<bool> kWatching{QStringLiteral("fileRules.watchingDownloads"), false};
const platform::Preference<bool> kReopenAtLogin{QStringLiteral("fileRules.reopenAtLogin"), false};
const platform::Preference<QByteArray> kTrust{QStringLiteral("fileRules.trustSettings"), QByteArray()};
constexpr int64_t kBuiltInInstallerAgeDays = 30;

FileRulesDocument builtInDocument(const FileRulePaths &paths)
{
    return {defaultRules(paths.downloads, kBuiltInInstallerAgeDays), {downloadsWatchedFolder(paths)}};
}

} // namespace

// Creates the directory on each call, so asking for either path below also makes its folder. A
// failure is ignored here and shows up when a file is written.
QString rulesSupportDirectory()
{
    const QString folder = platform::supportDirectory();
    (void)platform::makeDirectories(folder);
    return folder;
}

QString rulesDocumentPath() { return rulesSupportDirectory() + QStringLiteral("/file-rules.json"); }
QString activityLogPath() { return rulesSupportDirectory() + QStringLiteral("/file-rules-log.json"); }

// The fixed id is how normalizedFolders recognises this folder again, even when its path has
// changed.
WatchedFolder downloadsWatchedFolder(const FileRulePaths &paths)
{
    return {kDownloadsFolderID, paths.downloads, true, false, false};
}

// Accepts "1", or "true" in any case; other text, or an unset variable, means false.
bool includeSubfoldersFromEnvironment()
{
    const QString value = qEnvironmentVariable("VELLOMAR_FILE_INCLUDE_SUBFOLDERS");
    return value == QLatin1String("1") || value.toLower() == QLatin1String("true");
}

// The ids are new on each call, so the same folder gets another id next time. Compare these
// folders by path, not by id.
QList<WatchedFolder> extraWatchedFoldersFromEnvironment()
{
    QList<WatchedFolder> folders;
    for (const QString &path : extraFolderPathsFromEnvironment())
        folders.append({QUuid::createUuid(), path, true, false, false});
    return folders;
}

QList<WatchedFolder> normalizedFolders(QList<WatchedFolder> folders, const FileRulePaths &paths)
{
    auto downloads = std::find_if(folders.begin(), folders.end(),
                                  [](const WatchedFolder &folder) { return folder.id == kDownloadsFolderID; });
    if (downloads != folders.end()) {
        // The stored path gives way to the current one, so a Downloads folder that has moved is
        // still followed.
        downloads->path = paths.downloads;
        // The environment can only switch subfolders on; without it the stored choice stands.
        if (includeSubfoldersFromEnvironment())
            downloads->includeSubfolders = true;
    } else if (std::none_of(folders.cbegin(), folders.cend(),
                            [&paths](const WatchedFolder &folder) { return folder.path == paths.downloads; })) {
        // Added only when neither the id nor the path is in the list. A folder the user added with
        // the same path is left alone, so it is not watched twice.
        folders.prepend(downloadsWatchedFolder(paths));
    }
    // Collected after the Downloads entry is settled, so that its current path counts as watched
    // too.
    QSet<QString> watched;
    for (const WatchedFolder &folder : folders)
        watched.insert(folder.path);
    for (const WatchedFolder &extra : extraWatchedFoldersFromEnvironment())
        if (!watched.contains(extra.path))
            folders.append(extra);
    return folders;
}

// Returns the new path, or an empty string when the file was not moved.
QString setDamagedFileAside(const QString &path, const QDateTime &now)
{
    // The file judged unreadable, and only it: a file saved in its place meanwhile stays.
    const std::optional<platform::OwnFile> damaged = platform::recordOwnFile(path);
    if (!damaged)
        return {};
    const QString base = path + QStringLiteral(".unreadable-") + now.toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
    // The first try uses the plain time stamp, later ones add "-2" up to "-99" for files set aside
    // within the same second.
    for (int number = 1; number < 100; ++number) {
        const QString target = number == 1 ? base : base + QLatin1Char('-') + QString::number(number);
        if (platform::entryExists(target))
            continue;
        const auto moved = platform::moveOwnFile(*damaged, target);
        if (moved.ok())
            return target;
        // EEXIST means the name was taken between the check and the move, so the next number is
        // tried. Another error would not be cured by a new name.
        if (moved.error().code != EEXIST)
            return {};
    }
    return {};
}

LoadedRules loadRulesDocument(const QString &path, const FileRulePaths &paths, const QDateTime &now)
{
    const auto bytes = platform::readFileBytes(path);
    // A read that succeeds without a value is a first start with no file. A read that fails is
    // different: it skips both decoding steps and goes to the set-aside path below.
    if (bytes.ok() && !bytes.value()) {
        LoadedRules loaded{builtInDocument(paths)};
        // Not written now (a full disk): the built-in rules still stand, and the next edit
        // tries again and reports it.
        (void)writeRulesDocument(path, loaded.document);
        return loaded;
    }
    if (bytes.ok()) {
        const QByteArray &data = *bytes.value();
        if (const auto document = decodeDocument(data); document.ok()) {
            // A document whose rules were all deleted keeps the folders the user set up.
            const QList<FileRule> rules = document.value().rules.isEmpty()
                ? defaultRules(paths.downloads, kBuiltInInstallerAgeDays)
                : withCurrentInstallerList(document.value().rules);
            return {{rules, normalizedFolders(document.value().folders, paths)}};
        }
        // An empty bare list is treated as unusable, so it is set aside and the built-in rules
        // take over.
        if (const auto rules = decodeRuleList(data); rules.ok() && !rules.value().isEmpty())
            return {{withCurrentInstallerList(rules.value()), {downloadsWatchedFolder(paths)}}};
    }
    // Something is there that we cannot use: keep it for the user rather than let the next
    // save replace it with the built-in rules.
    LoadedRules loaded{builtInDocument(paths)};
    loaded.setAsidePath = setDamagedFileAside(path, now);
    // True when the file could not be moved, which tells the caller that a save to this path would
    // replace it.
    loaded.damagedFileInPlace = loaded.setAsidePath.isEmpty();
    return loaded;
}

platform::Status writeRulesDocument(const QString &path, const FileRulesDocument &document)
{
    return platform::writeFileAtomically(path, encodeDocument(document)); // file-effect: Vellomar's own rules file
}

// An unreadable log just yields an empty list; unlike the rules file, it is not set aside.
QList<FileRuleActivityEntry> readActivityLog(const QString &path)
{
    const auto bytes = platform::readFileBytes(path);
    if (!bytes.ok() || !bytes.value())
        return {};
    auto entries = decodeActivityLog(*bytes.value());
    return entries.ok() ? entries.value() : QList<FileRuleActivityEntry>{};
}

platform::Status writeActivityLog(const QString &path, const QList<FileRuleActivityEntry> &entries)
{
    // file-effect: Vellomar's own log of rule activity
    return platform::writeFileAtomically(path, encodeActivityLog(entries.mid(0, kActivityLogLimit)));
}

// An automated run ignores the stored preference and follows its own argument.
bool storedWatching(bool automatedRun, bool watchInAutomatedRun)
{
    return automatedRun ? watchInAutomatedRun : kWatching.read();
}

platform::Status storeWatching(bool value) { return kWatching.write(value); }

bool storedReopenAtLogin(bool automatedRun) { return !automatedRun && kReopenAtLogin.read(); }

platform::Status storeReopenAtLogin(bool value) { return kReopenAtLogin.write(value); }

// Nothing stored and settings that fail to decode both give the default settings, never a partly
// filled value.
FileRulesTrustSettings loadTrust()
{
    const QByteArray data = kTrust.read();
    if (data.isEmpty())
        return {};
    const auto settings = decodeTrustSettings(data);
    return settings.ok() ? settings.value() : FileRulesTrustSettings{};
}

platform::Status saveTrust(const FileRulesTrustSettings &settings)
{
    return kTrust.write(encodeTrustSettings(settings));
}

} // namespace vellomar::filerules
