#include "core/quarantine/RemovalGate.h"

#include "core/quarantine/QuarantineManifest.h"
#include "core/quarantine/QuarantineStore.h"
#include "platform/AppPaths.h"
#include "platform/FileEffects.h"
#include "platform/FileOps.h"
#include "platform/FileTree.h"
#include "platform/HomeLayout.h"
#include "platform/Preferences.h"

#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

#include <cerrno>

namespace vellomar::core {

using Kind = RemovalOutcome::Kind;
using platform::Error;
using platform::FileIdentity;

// The preferences naming Quarantine folders, as last read, and the version of their file then.
// Reading them costs a parse of the whole preferences file, once per check of every file of a
// batch; asking the file's identity costs one stat.
struct RemovalGate::PreferencesCache {
    QMutex mutex;
    QString path;
    std::optional<FileIdentity> version;
    std::optional<QuarantineStore::FolderSettings> settings;
};

struct RemovalGate::Checked {
    QString path;     // standardized
    FileIdentity now; // what the path held when checked
};

namespace {

QString nameOf(const QString &path) { return QFileInfo(path).fileName(); }

// The entry itself with the folders above it resolved: the entry is what a move takes (a link
// goes as the link), but no linked folder may lead around a protection.
QString entryPath(const QString &standardized)
{
    const QFileInfo info(standardized);
    if (info.fileName().isEmpty())
        return platform::resolvedPath(standardized);
    return platform::standardizedPath(platform::resolvedPath(info.path()) + QLatin1Char('/') + info.fileName());
}

RemovalOutcome outcome(Kind kind, Error error)
{
    RemovalOutcome result;
    result.kind = kind;
    result.error = std::move(error);
    return result;
}

RemovalOutcome protectedOutcome(const QString &path, const QString &reason)
{
    return outcome(Kind::refusedProtected,
                   Error{EPERM, QStringLiteral("“%1” was left where it is: %2.").arg(nameOf(path), reason)});
}

RemovalOutcome changedOutcome(const QString &path, const QString &when)
{
    return outcome(Kind::refusedChanged, Error{ESTALE, changedSinceText(path, when)});
}

// The bytes an entry holds now: a regular file's size, the regular files below a real folder.
int64_t measured(const QString &path, const FileIdentity &identity)
{
    if (identity.kind == FileIdentity::Kind::regularFile)
        return identity.byteSize;
    if (identity.kind == FileIdentity::Kind::directory)
        return platform::treeByteSize(path);
    return 0;
}

// The same entry, as far as a rename keeps it: same file, kind, size and modification time (a
// rename changes the change time).
bool sameAfterRename(const FileIdentity &before, const std::optional<FileIdentity> &after)
{
    if (!after || after->kind != before.kind)
        return false;
    return before.kind == FileIdentity::Kind::directory ? after->isSameFile(before) : after->isUnchanged(before);
}

// What arrived is what was checked. On one file system a move keeps the inode; across file
// systems it is a copy that keeps the size and the modification time.
bool arrivedAsChecked(const FileIdentity &before, const std::optional<FileIdentity> &after)
{
    if (!after || after->device == before.device)
        return !after || sameAfterRename(before, after);
    return after->kind == before.kind && after->byteSize == before.byteSize
        && after->modifiedNanoseconds == before.modifiedNanoseconds;
}

// Still what the engine saw. A folder is the same folder whatever happened inside it (its own
// times change with every entry added; its contents are measured as it leaves); anything else
// must be the same version.
bool stillAsSeen(const FileIdentity &now, const FileIdentity &seen)
{
    if (seen.kind == FileIdentity::Kind::directory)
        return now.kind == seen.kind && now.isSameFile(seen);
    return now == seen;
}

QStringList resolvedAll(const QStringList &paths)
{
    QStringList resolved;
    for (const QString &path : paths)
        if (!path.isEmpty())
            resolved.append(platform::resolvedPath(path));
    resolved.removeDuplicates();
    return resolved;
}

bool isUnderAny(const QString &path, const QStringList &folders)
{
    for (const QString &folder : folders)
        if (platform::isSameOrInside(path, folder))
            return true;
    return false;
}

bool holdsAny(const QString &path, const QStringList &places)
{
    for (const QString &place : places)
        if (platform::isSameOrInside(place, path))
            return true;
    return false;
}

bool isRealFolder(const QString &path)
{
    const auto identity = platform::fileIdentity(path);
    return identity && identity->kind == FileIdentity::Kind::directory;
}

// The outputs of running compress runs, shared by every gate: which gate a run registered
// with must not decide whether another engine may take its outputs away.
struct ProtectedOutputs {
    QMutex mutex;
    QHash<QUuid, QStringList> byRun;
};

ProtectedOutputs &protectedOutputs()
{
    static ProtectedOutputs outputs;
    return outputs;
}

} // namespace

QString changedSinceText(const QString &path, const QString &when)
{
    return QStringLiteral("“%1” changed since %2 — scan again").arg(nameOf(path), when);
}

RemovalGate::RemovalGate(QString manifestPath, QStringList storeFolders)
    : m_manifestPath(manifestPath.isEmpty()
                         ? QuarantineStore::defaultRoot() + QLatin1Char('/') + QLatin1String(QuarantineManifest::kFileName)
                         : std::move(manifestPath)),
      m_storeFolders(std::move(storeFolders)), m_preferences(std::make_unique<PreferencesCache>())
{
}

RemovalGate::~RemovalGate() = default;

void RemovalGate::protectOutputs(const QUuid &runId, const QStringList &paths) const
{
    const QStringList resolved = resolvedAll(paths);
    ProtectedOutputs &outputs = protectedOutputs();
    QMutexLocker lock(&outputs.mutex);
    outputs.byRun[runId] += resolved;
}

void RemovalGate::releaseOutputs(const QUuid &runId) const
{
    ProtectedOutputs &outputs = protectedOutputs();
    QMutexLocker lock(&outputs.mutex);
    outputs.byRun.remove(runId);
}

QStringList RemovalGate::recordedPaths(bool *readable) const
{
    // The manifest is read again only when its file changed (it is replaced whole on write).
    const auto version = platform::fileIdentity(m_manifestPath);
    QMutexLocker lock(&m_mutex);
    *readable = true;
    if (!version) {
        m_manifestVersion.reset();
        m_recorded.clear();
        return {};
    }
    if (m_manifestVersion && *m_manifestVersion == *version)
        return m_recorded;
    const auto records = QuarantineManifest::read(m_manifestPath);
    if (!records) {
        *readable = false;
        return {};
    }
    QStringList paths;
    for (const QuarantineRecord &record : records.value())
        paths.append(record.quarantinePath);
    m_recorded = resolvedAll(paths);
    m_manifestVersion = version;
    return m_recorded;
}

QStringList RemovalGate::preferredStoreFolders() const
{
    // Read again only when the preferences file changed: QSettings replaces it whole on every
    // save (a new file), and its identity is taken before the read, so a save made during the
    // read shows as a change at the next check. A folder chosen between two jobs is protected
    // from the next check on.
    QMutexLocker lock(&m_preferences->mutex);
    if (m_preferences->path.isEmpty())
        m_preferences->path = platform::openAppUserDefaults()->fileName();
    const std::optional<FileIdentity> version = platform::fileIdentity(m_preferences->path);
    if (!m_preferences->settings || version != m_preferences->version) {
        m_preferences->settings = QuarantineStore::folderSettings();
        m_preferences->version = version;
    }
    const QuarantineStore::FolderSettings &settings = *m_preferences->settings;
    return QuarantineStore::knownRoots(settings) + settings.registered;
}

std::optional<QString> RemovalGate::protection(const QString &path) const
{
    const QString standardized = platform::standardizedPath(path);
    if (standardized.isEmpty())
        return QStringLiteral("it has no path");
    const QString entry = entryPath(standardized);

    // The home (the user's, and the fixture home of an automated run) and every folder above it.
    const auto automatedHome = platform::HomeLayout::automatedRunHome();
    const QString fixtureHome = automatedHome ? platform::resolvedPath(*automatedHome) : QString();
    for (const QString &home : resolvedAll({platform::HomeLayout::userHome(), fixtureHome}))
        if (platform::isSameOrInside(home, entry))
            return QStringLiteral("it is the home folder or holds it");
    // An automated run works on its fixture home and the files it seeded in Vellomar's own
    // temporary folder; a fixture root pointed at a real folder must never cost the user a file.
    if (!fixtureHome.isEmpty() && !platform::isSameOrInside(entry, fixtureHome)
        && !platform::isSameOrInside(entry, platform::resolvedPath(platform::cacheDirectory() + QStringLiteral("/Vellomar")))
        && !platform::isSameOrInside(entry, platform::resolvedPath(platform::privateTempDirectory())))
        return QStringLiteral("an automated run takes nothing from outside its fixture home");
    // Each standard folder itself; its contents are the user's to tidy.
    if (resolvedAll(platform::HomeLayout::standardFolders()).contains(entry))
        return QStringLiteral("it is one of your standard folders");

    // Vellomar's own folders, and what is in its support and settings folders (its state);
    // the cache holds only scratch files, which Vellomar itself may move. The fixture home of
    // an automated run lives below the support folder and is the user's home for that run.
    const QStringList stateFolders = resolvedAll({platform::applicationSupportDirectory() + QStringLiteral("/Vellomar"),
                                                  platform::supportDirectory(),
                                                  platform::configDirectory() + QStringLiteral("/Vellomar")});
    const QStringList ownFolders = stateFolders + resolvedAll({platform::cacheDirectory() + QStringLiteral("/Vellomar")});
    if (holdsAny(entry, ownFolders))
        return QStringLiteral("it holds Vellomar’s own files");
    if (isUnderAny(entry, stateFolders) && (fixtureHome.isEmpty() || !platform::isSameOrInside(entry, fixtureHome)))
        return QStringLiteral("it is one of Vellomar’s own files");

    // The Quarantine: its folders, what they hold, every recorded file.
    QStringList storeFolders = m_storeFolders;
    storeFolders += preferredStoreFolders();
    storeFolders.append(QFileInfo(m_manifestPath).path());
    storeFolders = resolvedAll(storeFolders);
    // A chosen Quarantine folder may be any folder (even the home), so only the folder itself,
    // a folder holding it and the files recorded in it are the Quarantine's.
    if (holdsAny(entry, storeFolders))
        return QStringLiteral("it holds the Quarantine");
    bool readable = true;
    const QStringList recorded = recordedPaths(&readable);
    if (!readable)
        return QStringLiteral("the Quarantine’s list cannot be read, so Vellomar cannot tell whether it holds it");
    if (holdsAny(entry, recorded))
        return QStringLiteral("it is in the Quarantine");

    // The Trash folders themselves (their entries are removed through removeTrashEntry).
    const QStringList trashes = resolvedAll({platform::Trash::userTrash().root(),
                                             platform::HomeLayout::home() + QStringLiteral("/.local/share/Trash")});
    if (holdsAny(entry, trashes))
        return QStringLiteral("it holds the Trash");

    ProtectedOutputs &outputs = protectedOutputs();
    QMutexLocker lock(&outputs.mutex);
    for (const QStringList &paths : std::as_const(outputs.byRun))
        if (holdsAny(entry, paths))
            return QStringLiteral("it was just written by a compress run");
    return std::nullopt;
}

std::optional<RemovalOutcome> RemovalGate::refusal(const RemovalRequest &request, bool checkPlaces,
                                                   Checked &checked) const
{
    checked.path = platform::standardizedPath(request.path);
    if (checked.path.isEmpty())
        return outcome(Kind::failed, Error{EINVAL, QStringLiteral("Nothing to move: the path is empty")});
    if (checkPlaces)
        if (const auto reason = protection(checked.path))
            return protectedOutcome(checked.path, *reason);
    const auto now = platform::fileIdentity(checked.path);
    if (!now) {
        if (request.seen)
            return changedOutcome(checked.path, request.seenWhen);
        return outcome(Kind::failed, Error::fromErrno(ENOENT, QStringLiteral("“%1” is gone").arg(nameOf(checked.path))));
    }
    if (request.seen && !stillAsSeen(*now, *request.seen))
        return changedOutcome(checked.path, request.seenWhen);
    checked.now = *now;
    return std::nullopt;
}

RemovalOutcome RemovalGate::moveToTrash(const RemovalRequest &request, const platform::Trash &trash,
                                        const platform::StopTest &stop) const
{
    Checked checked;
    if (auto refused = refusal(request, true, checked))
        return *refused;
    const int64_t bytes = measured(checked.path, checked.now);
    const auto trashed = trash.moveToTrash(checked.path, stop);
    if (!trashed)
        return outcome(Kind::failed, trashed.error());
    // Another file or version arriving means the path was saved over between the check and
    // the move: the newer version goes back to its path.
    const auto arrived = platform::fileIdentity(trashed.value());
    if (!arrivedAsChecked(checked.now, arrived)) {
        if (platform::moveFile(trashed.value(), checked.path).ok()) {
            const QString info = trash.infoFolder() + QLatin1Char('/') + nameOf(trashed.value()) + QStringLiteral(".trashinfo");
            (void)platform::removeRegularFile(info);
        }
        return changedOutcome(checked.path, request.seenWhen);
    }
    return RemovalOutcome{Kind::trashed, trashed.value(), bytes};
}

RemovalOutcome RemovalGate::deletePermanently(const RemovalRequest &request) const
{
    Checked checked;
    if (auto refused = refusal(request, true, checked))
        return *refused;
    return deleteChecked(checked, request);
}

RemovalOutcome RemovalGate::deleteFromStore(const RemovalRequest &request) const
{
    Checked checked;
    if (auto refused = refusal(request, false, checked))
        return *refused;
    if (platform::Status removed = platform::removeRegularFile(checked.path); !removed)
        return outcome(Kind::failed, removed.error());
    return RemovalOutcome{Kind::deleted, {}, checked.now.byteSize};
}

RemovalOutcome RemovalGate::deleteChecked(const Checked &checked, const RemovalRequest &request)
{
    // Renamed aside first, and only what was renamed is checked and removed: a newer version
    // saved over the path in the meantime is never the one deleted.
    const QString aside = QFileInfo(checked.path).path() + QStringLiteral("/.vellomar-delete-")
        + QUuid::createUuid().toString(QUuid::Id128);
    if (platform::Status moved = platform::moveFile(checked.path, aside); !moved)
        return outcome(Kind::failed, moved.error());
    const auto taken = platform::fileIdentity(aside);
    if (!sameAfterRename(checked.now, taken)) {
        if (platform::Status back = platform::moveFile(aside, checked.path); !back)
            return outcome(Kind::failed, Error{back.error().code,
                                               QStringLiteral("“%1” changed while it was being deleted; the newer "
                                                              "version was kept as “%2”")
                                                   .arg(nameOf(checked.path), nameOf(aside))});
        return changedOutcome(checked.path, request.seenWhen);
    }
    const int64_t bytes = measured(aside, *taken);
    if (platform::Status removed = platform::removeTree(aside); !removed) {
        // Whatever is left goes back under its own name, so nothing stays hidden.
        if (platform::entryExists(aside))
            (void)platform::moveFile(aside, checked.path);
        return outcome(Kind::failed, removed.error());
    }
    return RemovalOutcome{Kind::deleted, {}, bytes};
}

RemovalOutcome RemovalGate::move(const RemovalRequest &request, const QString &target) const
{
    Checked checked;
    if (auto refused = refusal(request, true, checked))
        return *refused;
    const QString destination = platform::standardizedPath(target);
    if (destination.isEmpty() || entryPath(destination) == entryPath(checked.path))
        return outcome(Kind::failed, Error::fromErrno(EEXIST, QStringLiteral("“%1” is already there").arg(nameOf(checked.path))));
    const int64_t bytes = measured(checked.path, checked.now);
    if (platform::Status moved = platform::moveFile(checked.path, destination); !moved)
        return outcome(Kind::failed, moved.error());
    const auto arrived = platform::fileIdentity(destination);
    if (!arrivedAsChecked(checked.now, arrived)) {
        (void)platform::moveFile(destination, checked.path);
        return changedOutcome(checked.path, request.seenWhen);
    }
    return RemovalOutcome{Kind::moved, destination, bytes};
}

RemovalOutcome RemovalGate::copy(const RemovalRequest &request, const QString &target) const
{
    Checked checked;
    if (auto refused = refusal(request, false, checked))
        return *refused;
    if (!checked.now.isRegularFile())
        return outcome(Kind::failed, Error::fromErrno(EINVAL, QStringLiteral("“%1” is not a regular file").arg(nameOf(checked.path))));
    const QString destination = platform::standardizedPath(target);
    if (destination.isEmpty() || entryPath(destination) == entryPath(checked.path))
        return outcome(Kind::failed, Error::fromErrno(EEXIST, QStringLiteral("“%1” is already there").arg(nameOf(checked.path))));
    if (platform::Status copied = platform::copyFile(checked.path, destination); !copied)
        return outcome(Kind::failed, copied.error());
    // The copy is of the version checked only when the path still holds it afterwards.
    const auto after = platform::fileIdentity(checked.path);
    const auto written = platform::fileIdentity(destination);
    if (!after || !after->isUnchanged(checked.now) || !written || written->byteSize != checked.now.byteSize) {
        (void)platform::removeRegularFile(destination);
        return changedOutcome(checked.path, request.seenWhen);
    }
    return RemovalOutcome{Kind::copied, destination, written->byteSize};
}

RemovalOutcome RemovalGate::removeTrashEntry(const platform::Trash::Entry &entry, const platform::Trash &trash) const
{
    // The Trash's own folders are never followed through a link: files/ linked to Documents
    // would make Documents the Trash.
    if (!isRealFolder(trash.filesFolder()) || !isRealFolder(trash.infoFolder()))
        return protectedOutcome(entry.path, QStringLiteral("the Trash’s folders are links or missing"));
    const QString name = entry.name;
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QLatin1Char('/'))
        || platform::standardizedPath(entry.path) != platform::standardizedPath(trash.filesFolder() + QLatin1Char('/') + name))
        return protectedOutcome(entry.path, QStringLiteral("it is not an entry of the Trash"));
    const QString infoPath = trash.infoFolder() + QLatin1Char('/') + name + QStringLiteral(".trashinfo");
    const auto info = platform::fileIdentity(infoPath);
    if (!info || !info->isRegularFile() || platform::standardizedPath(entry.infoPath) != platform::standardizedPath(infoPath))
        return protectedOutcome(entry.path, QStringLiteral("it has no Trash record of its own"));
    const auto now = platform::fileIdentity(entry.path);
    if (!now)
        return outcome(Kind::failed, Error::fromErrno(ENOENT, QStringLiteral("“%1” is gone").arg(name)));
    const int64_t bytes = measured(entry.path, *now);
    if (platform::Status removed = trash.removeEntry(entry); !removed)
        return outcome(Kind::failed, removed.error());
    return RemovalOutcome{Kind::deleted, {}, bytes};
}

RemovalOutcome RemovalGate::checkBeforeQuarantine(const RemovalRequest &request) const
{
    Checked checked;
    if (auto refused = refusal(request, true, checked))
        return *refused;
    if (checked.now.kind != FileIdentity::Kind::regularFile && checked.now.kind != FileIdentity::Kind::symbolicLink)
        return outcome(Kind::failed, Error::fromErrno(EINVAL, QStringLiteral("“%1” is not a file").arg(nameOf(checked.path))));
    return RemovalOutcome{Kind::quarantined, {}, measured(checked.path, checked.now)};
}

} // namespace vellomar::core
