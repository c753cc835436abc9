#include "core/files/RemovalGate.h"

#include "core/files/FolderChoosers.h"
#include "core/files/GateJournal.h"
#include "core/files/ProtectedIdentities.h"
#include "core/files/QuarantineManifest.h"
#include "core/files/QuarantinePlaces.h"
#include "platform/AppPaths.h"
#include "platform/FileEffects.h"
#include "platform/FileOps.h"
#include "platform/FileTree.h"
#include "platform/HomeLayout.h"
#include "platform/Mounts.h"
#include "platform/Preferences.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace vellomar::core {

using Kind = RemovalOutcome::Kind;
using platform::Error;
using platform::FileIdentity;
using platform::Result;

// The preferences naming Quarantine folders, as last read, and the version of their file then.
// Reading them costs a parse of the whole preferences file, once per check of every file of a
// batch; asking the file's identity costs one stat. The file may be a link (dotfile managers
// keep it elsewhere): a save through the link, or the link led to another file, changes what
// it leads to and not the link, so the version is both.
struct RemovalGate::PreferencesCache {
    QMutex mutex;
    QString path;
    std::optional<std::pair<std::optional<FileIdentity>, std::optional<FileIdentity>>> version;
    std::optional<QuarantinePlaces::FolderSettings> settings;
    // Counts the reads, so an open batch sees when its places are out of date.
    uint64_t reads = 0;
};

// The identities of the protected folders, looked up by their resolved paths. Which folders
// are protected changes with the preferences and the manifest, so what was found is kept
// until either changes (`generation`); a folder not found is looked for again at each check.
// A folder made anew at its path keeps its path protection meanwhile, and a match with a kept
// identity is confirmed before it refuses anything.
struct RemovalGate::IdentityCache {
    QMutex mutex;
    uint64_t generation = 0;
    uint64_t filledAt = 0;
    QHash<QString, FileIdentity> byPath;
    // The files the manifest records, by the inode each was stored with, read with its paths.
    RecordedFiles recorded;
};

// The protected places of one check, their paths resolved.
struct RemovalGate::Places {
    QString fixtureHome;    // an automated run's home, else empty
    QStringList homes;      // the user's home and the fixture home
    QStringList fence;      // where an automated run may take from
    QStringList standard;   // the standard folders themselves
    QStringList state;      // Vellomar's support and settings folders
    QStringList own;        // those and Vellomar's cache
    QStringList quarantine; // every Quarantine folder
    // The Quarantine folders kept as targets: Vellomar's own and the one chosen now, unless
    // that is a home or a standard folder or holds one.
    QStringList kept;
    QStringList ownQuarantine; // Vellomar's own Quarantine folders
    QStringList stateFiles;    // the store's and the gate's own files, as their paths say
    QStringList trashes;
};

namespace {

// The batches open on this thread, innermost first.
thread_local RemovalGate::PlacesBatch *t_innermostBatch = nullptr;

} // namespace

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

using platform::sameAfterRename;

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
    // Each path resolved once: resolving reads every folder on the way.
    QStringList unique = paths;
    unique.removeDuplicates();
    QStringList resolved;
    for (const QString &path : std::as_const(unique))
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

// A move or copy that would put the file into one of Vellomar's folders.
RemovalOutcome keptFolderOutcome(const QString &path, const QString &folder)
{
    return outcome(Kind::refusedProtected, Error{EPERM, QStringLiteral("“%1” was left where it is: %2 is kept by Vellomar.")
                                                            .arg(nameOf(path), abbreviateHomePath(folder))});
}

// The first of `folders` that `path` is or lies in, or empty.
QString folderHolding(const QString &path, const QStringList &folders)
{
    for (const QString &folder : folders)
        if (platform::isSameOrInside(path, folder))
            return folder;
    return {};
}

// The hidden name a permanent deletion gives a file in its own folder while it checks and
// removes it.
QString deletionAside(const QString &path)
{
    return QFileInfo(path).path() + QStringLiteral("/.vellomar-delete-") + QUuid::createUuid().toString(QUuid::Id128);
}

// Whether `aside` is a name deletionAside() gives `original`: that hidden form, in the
// original's own folder.
bool isDeletionAsideOf(const QString &aside, const QString &original)
{
    static const QRegularExpression form(QStringLiteral("^\\.vellomar-delete-[0-9a-f]{32}$"));
    const QString standardized = platform::standardizedPath(aside);
    const QString from = platform::standardizedPath(original);
    return !standardized.isEmpty() && !from.isEmpty() && QFileInfo(standardized).path() == QFileInfo(from).path()
        && form.match(QFileInfo(standardized).fileName()).hasMatch();
}

// Whether `temporary` is a name a move across file systems gives its copy of `destination`:
// that hidden form, in the destination's own folder.
bool isMoveTemporaryOf(const QString &temporary, const QString &destination)
{
    const QString standardized = platform::standardizedPath(temporary);
    const QString to = platform::standardizedPath(destination);
    return !standardized.isEmpty() && !to.isEmpty() && QFileInfo(standardized).path() == QFileInfo(to).path()
        && platform::isMoveTemporaryName(standardized);
}

// Whether `folder` stands for a drive that is away: missing or empty, as the folder a drive is
// mounted on (or a folder on it) is while the drive is unplugged or not mounted yet. With the
// mount point it lay on noted, only while nothing is mounted there: an empty folder on a drive
// that is here is one emptied since (the copy that arrived deleted or moved on by the user).
// Device numbers are not compared: a drive plugged in again may get another.
bool isAwayFolder(const QString &folder, const QString &mountPoint)
{
    const auto identity = platform::fileIdentity(folder);
    const bool missingOrEmpty = !identity
        || (identity->kind == FileIdentity::Kind::directory
            && QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System));
    return missingOrEmpty && (mountPoint.isEmpty() || !platform::isMountedOn(mountPoint));
}

// Whether a drive a step's files lie on is away: the one its hidden name lies on, and for a move
// whose copy is no longer at its hidden name the source's, where the move sets the source aside
// (a partial copy is settled without it: the source was never touched while it was written). A
// note without the source's mount point was written before that was looked at, and is settled
// as then.
bool waitsForADrive(const GateStep &step)
{
    const QString &asideMount = step.kind == GateStep::Kind::deleteAside ? step.sourceMount : step.destinationMount;
    if (isAwayFolder(QFileInfo(step.aside).path(), asideMount))
        return true;
    return step.kind == GateStep::Kind::moveAcross && !step.sourceMount.isEmpty() && !platform::entryExists(step.aside)
        && isAwayFolder(QFileInfo(step.original).path(), step.sourceMount);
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

// What a move or copy of the platform failed with, as the gate reports it: a source that was
// not the checked version any more is refused as changed; anything else failed.
RemovalOutcome notPlaced(const Error &error, const QString &path, const QString &seenWhen)
{
    if (error.code == ESTALE)
        return changedOutcome(path, seenWhen);
    return outcome(Kind::failed, error);
}

// A copy the gate has the platform make (a move or a move to the Trash that crosses file
// systems, or a copy), noted in the gate's journal before its first byte, so that a kill in
// the middle never leaves the hidden copy for ever: the next start finishes or undoes it
// (recoverInterruptedSteps). Like a deletion, it still goes on when the note cannot be
// written. A note goes once nothing is left at its hidden names (the copy's, and the source's
// set aside by a move); while something is, the next start settles it.
class NotedCopies final {
public:
    NotedCopies(GateStep::Kind kind, const QString &original, const FileIdentity &checked)
    {
        m_step.kind = kind;
        m_step.original = original;
        m_step.checked = checked;
    }
    ~NotedCopies() { forgetFinished(); }
    Q_DISABLE_COPY_MOVE(NotedCopies)

    [[nodiscard]] platform::MoveSteps steps(const platform::StopTest &stop)
    {
        return {stop,
                [this](const QString &temporary, const QString &destination) {
                    // A move to the Trash tries another name when one is taken: one note each.
                    forgetFinished();
                    m_step.id = QUuid::createUuid();
                    m_step.aside = temporary;
                    m_step.destination = destination;
                    // Looked up only once a copy begins: a move within one drive notes nothing.
                    if (m_step.sourceMount.isEmpty())
                        m_step.sourceMount = platform::mountPointOf(QFileInfo(m_step.original).path());
                    m_step.destinationMount = platform::mountPointOf(QFileInfo(destination).path());
                    m_noted = m_journal.note(m_step).ok();
                    if (!m_noted)
                        qWarning() << "Removal gate: could not note a copy to another drive";
                },
                m_step.checked};
    }

private:
    void forgetFinished()
    {
        if (m_noted && !platform::entryExists(m_step.aside)
            && !platform::entryExists(platform::leavingSourceName(m_step.original)))
            if (platform::Status forgot = m_journal.forget(m_step.id); !forgot)
                qWarning() << "Removal gate: could not forget a finished copy:" << forgot.error().message;
        m_noted = false;
    }

    const GateJournal m_journal;
    GateStep m_step;
    bool m_noted = false;
};

} // namespace

QString changedSinceText(const QString &path, const QString &when)
{
    return QStringLiteral("“%1” changed since %2 — scan again").arg(nameOf(path), when);
}

RemovalGate::RemovalGate(QString manifestPath, QStringList storeFolders)
    : m_manifestPath(manifestPath.isEmpty()
                         ? QuarantinePlaces::defaultRoot() + QLatin1Char('/') + QLatin1String(QuarantineManifest::kFileName)
                         : std::move(manifestPath)),
      m_storeFolders(std::move(storeFolders)), m_preferences(std::make_unique<PreferencesCache>()),
      m_identities(std::make_unique<IdentityCache>())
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

bool RemovalGate::RecordedPlaces::isOrHoldsOne(const QString &path) const
{
    const QString entry = platform::standardizedPath(path);
    return files.contains(entry) || holders.contains(entry);
}

RemovalGate::RecordedPlaces RemovalGate::recordedPlaces(bool *readable) const
{
    // The manifest is read again only when its file changed (it is replaced whole on write).
    const auto version = platform::fileIdentity(m_manifestPath);
    QMutexLocker lock(&m_mutex);
    *readable = true;
    if (!version) {
        if (m_manifestVersion)
            changedPlaces();
        m_manifestVersion.reset();
        m_recorded = {};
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
    RecordedFiles stored;
    for (const QuarantineRecord &record : records.value()) {
        paths.append(record.quarantinePath);
        stored.add(record);
    }
    RecordedPlaces recorded;
    for (const QString &file : resolvedAll(paths)) {
        recorded.files.insert(file);
        for (qsizetype slash = file.lastIndexOf(QLatin1Char('/')); slash > 0;
             slash = file.lastIndexOf(QLatin1Char('/'), slash - 1)) {
            const QString folder = file.left(slash);
            if (recorded.holders.contains(folder))
                break;
            recorded.holders.insert(folder);
        }
    }
    if (!recorded.files.isEmpty())
        recorded.holders.insert(QStringLiteral("/"));
    m_recorded = std::move(recorded);
    m_manifestVersion = version;
    {
        QMutexLocker identities(&m_identities->mutex);
        m_identities->recorded = std::move(stored);
    }
    changedPlaces();
    return m_recorded;
}

void RemovalGate::changedPlaces() const
{
    QMutexLocker lock(&m_identities->mutex);
    ++m_identities->generation;
}

RemovalGate::PlacesBatch::PlacesBatch(const RemovalGate &gate) : m_gate(gate), m_outer(t_innermostBatch)
{
    t_innermostBatch = this;
}

RemovalGate::PlacesBatch::~PlacesBatch() { t_innermostBatch = m_outer; }

QuarantinePlaces::FolderSettings RemovalGate::preferredSettings() const
{
    // Read again only when the preferences file changed: QSettings replaces it whole on every
    // save (a new file), and its identity is taken before the read, so a save made during the
    // read shows as a change at the next check. A folder chosen between two jobs is protected
    // from the next check on.
    QMutexLocker lock(&m_preferences->mutex);
    if (m_preferences->path.isEmpty())
        m_preferences->path = platform::openAppUserDefaults()->fileName();
    const auto version = std::make_pair(platform::fileIdentity(m_preferences->path),
                                        platform::followedFileIdentity(m_preferences->path));
    if (!m_preferences->settings || version != m_preferences->version) {
        m_preferences->settings = QuarantinePlaces::folderSettings();
        m_preferences->version = version;
        ++m_preferences->reads;
        changedPlaces();
    }
    return *m_preferences->settings;
}

RemovalGate::Places RemovalGate::resolvedPlaces() const
{
    // The outermost batch of this gate on this thread holds them; a nested one reuses them.
    PlacesBatch *batch = nullptr;
    for (PlacesBatch *open = t_innermostBatch; open; open = open->m_outer)
        if (&open->m_gate == this)
            batch = open;
    if (!batch)
        return places();
    (void)preferredSettings();
    uint64_t reads = 0;
    {
        QMutexLocker lock(&m_preferences->mutex);
        reads = m_preferences->reads;
    }
    if (!batch->m_places || batch->m_preferencesRead != reads) {
        batch->m_places = std::make_unique<Places>(places());
        batch->m_preferencesRead = reads;
    }
    return *batch->m_places;
}

RemovalGate::Places RemovalGate::places() const
{
    Places places;
    const auto automatedHome = platform::HomeLayout::automatedRunHome();
    places.fixtureHome = automatedHome ? platform::resolvedPath(*automatedHome) : QString();
    places.homes = resolvedAll({platform::HomeLayout::userHome(), places.fixtureHome});
    if (!places.fixtureHome.isEmpty())
        places.fence = resolvedAll({places.fixtureHome, platform::cacheDirectory() + QStringLiteral("/Vellomar"),
                                    platform::privateTempDirectory()});
    places.standard = resolvedAll(platform::HomeLayout::standardFolders());
    places.state = resolvedAll({platform::applicationSupportDirectory() + QStringLiteral("/Vellomar"),
                                platform::supportDirectory(), platform::configDirectory() + QStringLiteral("/Vellomar")});
    places.own = places.state + resolvedAll({platform::cacheDirectory() + QStringLiteral("/Vellomar")});
    const QuarantinePlaces::FolderSettings settings = preferredSettings();
    const QString ownStore = QFileInfo(m_manifestPath).path();
    places.ownQuarantine = resolvedAll(m_storeFolders + QStringList{ownStore, QuarantinePlaces::defaultRoot()});
    QStringList chosenPaths = QuarantinePlaces::knownRoots(settings);
    chosenPaths.removeAll(QuarantinePlaces::defaultRoot());
    const QStringList chosen = resolvedAll(chosenPaths);
    // Folders that only received parked files (or were chosen once) are the user's again: the
    // files recorded there, and the folders holding one, stay protected by the record.
    places.quarantine = places.ownQuarantine + chosen;
    places.quarantine.removeDuplicates();
    places.kept = places.ownQuarantine + QuarantinePlaces::keptAmong(chosen, places.homes + places.standard);
    places.kept.removeDuplicates();
    // The intent note and Compress's journal are named where they are written
    // (QuarantineIntent, StagedResultJournal); this layer cannot include those.
    const QString intentNote = QStringLiteral("manifest-intent.json");
    places.stateFiles = QStringList{m_manifestPath,
                                    ownStore + QLatin1Char('/') + intentNote,
                                    QuarantinePlaces::defaultRoot() + QLatin1Char('/') + QLatin1String(QuarantineManifest::kFileName),
                                    QuarantinePlaces::defaultRoot() + QLatin1Char('/') + intentNote,
                                    GateJournal().path(),
                                    platform::supportDirectory() + QStringLiteral("/compress-staged.json")};
    places.stateFiles.removeDuplicates();
    places.trashes = resolvedAll({platform::Trash::userTrash().root(),
                                  platform::HomeLayout::home() + QStringLiteral("/.local/share/Trash")});
    return places;
}

std::optional<QString> RemovalGate::protection(const QString &path) const
{
    const QString standardized = platform::standardizedPath(path);
    if (standardized.isEmpty())
        return QStringLiteral("it has no path");
    const QString entry = entryPath(standardized);
    const Places places = resolvedPlaces();
    const QString &fixtureHome = places.fixtureHome;
    // What the places' paths lead to is looked at anew for every check: a protected folder
    // moved away and made again at its path is the one protected from then on.
    changedPlaces();

    // The home (the user's, and the fixture home of an automated run) and every folder above it.
    for (const QString &home : places.homes)
        if (platform::isSameOrInside(home, entry))
            return QStringLiteral("it is the home folder or holds it");
    // An automated run works on its fixture home and the files it seeded in Vellomar's own
    // temporary folder; a fixture root pointed at a real folder must never cost the user a file.
    if (!fixtureHome.isEmpty() && !isUnderAny(entry, places.fence))
        return QStringLiteral("an automated run takes nothing from outside its fixture home");
    // Each standard folder itself; its contents are the user's to tidy.
    if (places.standard.contains(entry))
        return QStringLiteral("it is one of your standard folders");

    // Vellomar's own folders, and what is in its support and settings folders (its state);
    // the cache holds only scratch files, which Vellomar itself may move. The fixture home of
    // an automated run lives below the support folder and is the user's home for that run.
    if (holdsAny(entry, places.own))
        return QStringLiteral("it holds Vellomar’s own files");
    if (isUnderAny(entry, places.state) && (fixtureHome.isEmpty() || !platform::isSameOrInside(entry, fixtureHome)))
        return QStringLiteral("it is one of Vellomar’s own files");

    // The Quarantine: its folders, what they hold, every recorded file.
    // A chosen Quarantine folder may be any folder (even the home), so only the folder itself,
    // a folder holding it and the files recorded in it are the Quarantine's.
    if (holdsAny(entry, places.quarantine))
        return QStringLiteral("it holds the Quarantine");
    bool readable = true;
    const RecordedPlaces recorded = recordedPlaces(&readable);
    if (!readable)
        return QStringLiteral("the Quarantine’s list cannot be read, so Vellomar cannot tell whether it holds it");
    if (recorded.isOrHoldsOne(entry))
        return QStringLiteral("it is in the Quarantine");

    // The Trash folders themselves (their entries are removed through removeTrashEntry).
    if (holdsAny(entry, places.trashes))
        return QStringLiteral("it holds the Trash");

    {
        ProtectedOutputs &outputs = protectedOutputs();
        QMutexLocker lock(&outputs.mutex);
        for (const QStringList &paths : std::as_const(outputs.byRun))
            if (holdsAny(entry, paths))
                return QStringLiteral("it was just written by a compress run");
    }
    // Last, so what the path leads to is looked at after everything above was read.
    if (auto reason = identityProtection(standardized, places))
        return reason;
    return ownFileProtection(standardized, places);
}

std::optional<QString> RemovalGate::ownFileProtection(const QString &path, const Places &places) const
{
    const std::optional<FileIdentity> self = platform::fileIdentity(path);
    if (!self)
        return std::nullopt;
    const QString ownFile = QStringLiteral("it is one of Vellomar’s own files");
    for (const QString &stateFile : places.stateFiles)
        if (const auto state = platform::fileIdentity(stateFile); state && state->isSameFile(*self))
            return ownFile;
    // Whatever lies in Vellomar's own Quarantine folder is its own, however that folder is
    // reached (the folder as the path leads now, compared with the folder where it is).
    const auto folder = platform::followedFileIdentity(QFileInfo(path).path());
    if (!folder)
        return std::nullopt;
    for (const QString &own : places.ownQuarantine) {
        const FileIdentity identity = placeIdentity(own, false);
        if (identity.known() && identity.isSameFile(*folder))
            return ownFile;
    }
    return std::nullopt;
}

FileIdentity RemovalGate::placeIdentity(const QString &path, bool confirm) const
{
    QMutexLocker lock(&m_identities->mutex);
    if (m_identities->filledAt != m_identities->generation) {
        m_identities->byPath.clear();
        m_identities->filledAt = m_identities->generation;
    }
    if (!confirm)
        if (const auto found = m_identities->byPath.constFind(path); found != m_identities->byPath.cend())
            return found.value();
    lock.unlock();
    const FileIdentity identity = platform::followedFileIdentity(path).value_or(FileIdentity{});
    lock.relock();
    if (identity.known())
        m_identities->byPath.insert(path, identity);
    else
        m_identities->byPath.remove(path);
    return identity;
}

std::optional<QString> RemovalGate::recordedRefusal(const FileIdentity &identity, const QString &path) const
{
    RecordedFiles recorded;
    {
        QMutexLocker lock(&m_identities->mutex);
        recorded = m_identities->recorded;
    }
    const std::optional<RecordedMatch> match = recorded.findAt(identity, path);
    if (!match)
        return std::nullopt;
    return match->byPlace ? placedRecordReason(match->file, false) : QStringLiteral("it is in the Quarantine");
}

std::optional<QString> RemovalGate::identityProtection(const QString &path, const Places &places) const
{
    // Looked at as an act looks at it: the entry itself as it is, the folders above it where
    // the path leads.
    const std::optional<FileIdentity> self = platform::fileIdentity(path);
    if (!self)
        return std::nullopt;
    const QList<FileIdentity> above = platform::enclosingFolderIdentities(path);
    // Whether the entry is the folder at `folder`, or (`inside`) lies in it, by identity. A
    // kept identity is confirmed before it refuses.
    const auto meets = [&](const QString &folder, bool inside) {
        const auto matches = [&](const FileIdentity &identity) {
            return self->isSameFile(identity)
                || (inside && std::any_of(above.cbegin(), above.cend(), [&](const FileIdentity &a) { return a.isSameFile(identity); }));
        };
        const FileIdentity kept = placeIdentity(folder, false);
        return kept.known() && matches(kept) && matches(placeIdentity(folder, true));
    };
    const auto meetsAny = [&](const QStringList &folders, bool inside) {
        return std::any_of(folders.cbegin(), folders.cend(), [&](const QString &folder) { return meets(folder, inside); });
    };

    for (const QString &home : places.homes)
        if (meets(home, false))
            return QStringLiteral("it is the home folder or holds it");
    if (!places.fixtureHome.isEmpty() && !meetsAny(places.fence, true))
        return QStringLiteral("an automated run takes nothing from outside its fixture home");
    if (meetsAny(places.standard, false))
        return QStringLiteral("it is one of your standard folders");
    if (meetsAny(places.own, false))
        return QStringLiteral("it holds Vellomar’s own files");
    if (meetsAny(places.state, true) && (places.fixtureHome.isEmpty() || !meets(places.fixtureHome, true)))
        return QStringLiteral("it is one of Vellomar’s own files");
    if (meetsAny(places.quarantine, false))
        return QStringLiteral("it holds the Quarantine");
    if (auto reason = recordedRefusal(*self, path))
        return reason;
    if (meetsAny(places.trashes, false))
        return QStringLiteral("it holds the Trash");
    if (self->kind != FileIdentity::Kind::directory)
        return std::nullopt;

    // A folder's removal walk must not meet anything protected anywhere below it (a bind mount
    // of the Quarantine or the home inside it, a hard link to a recorded file): it is refused
    // before anything in it is touched. The folders are looked at now: a walk costs more.
    ProtectedIdentities held;
    const auto hold = [&](const QStringList &folders, const QString &reason) {
        for (const QString &folder : folders)
            held.add(placeIdentity(folder, true), folder, reason);
    };
    hold(places.homes, QStringLiteral("it is the home folder or holds it"));
    hold(places.own, QStringLiteral("it holds Vellomar’s own files"));
    hold(places.quarantine, QStringLiteral("it holds the Quarantine"));
    hold(places.trashes, QStringLiteral("it holds the Trash"));
    {
        QMutexLocker lock(&m_identities->mutex);
        held.addRecorded(m_identities->recorded, QStringLiteral("it is in the Quarantine"));
    }
    if (const auto met = firstProtectedBelow(path, held))
        return met->reason;
    return std::nullopt;
}

std::optional<RemovalOutcome> RemovalGate::targetRefusal(const QString &source, const QString &target) const
{
    // Only the folders Vellomar keeps: where a file may go is otherwise the user's choice.
    const QString destination = platform::resolvedPath(target);
    const Places places = resolvedPlaces();
    changedPlaces();
    const bool inFixtureHome = !places.fixtureHome.isEmpty() && platform::isSameOrInside(destination, places.fixtureHome);
    const QList<FileIdentity> above = platform::enclosingFolderIdentities(target);
    const auto kept = [&](const QStringList &folders) -> QString {
        if (QString folder = folderHolding(destination, folders); !folder.isEmpty())
            return folder;
        for (const QString &folder : folders) {
            const FileIdentity identity = placeIdentity(folder, false);
            const auto inside = [&](const FileIdentity &place) {
                return std::any_of(above.cbegin(), above.cend(), [&](const FileIdentity &a) { return a.isSameFile(place); });
            };
            if (identity.known() && inside(identity) && inside(placeIdentity(folder, true)))
                return folder;
        }
        return {};
    };
    for (const QStringList *folders : {&places.kept, &places.trashes})
        if (const QString folder = kept(*folders); !folder.isEmpty())
            return keptFolderOutcome(source, folder);
    // Another drive's Trash for this user is a Trash as much as the home's.
    if (const auto trash = platform::Trash::driveTrashHolding(target))
        return keptFolderOutcome(source, *trash);
    // The fixture home of an automated run lies in the support folder and is the run's home.
    if (!inFixtureHome)
        if (const QString folder = kept(places.own); !folder.isEmpty())
            return keptFolderOutcome(source, folder);
    return std::nullopt;
}

std::optional<RemovalOutcome> RemovalGate::refusal(const RemovalRequest &request, bool checkPlaces,
                                                   Checked &checked) const
{
    // A relative path would be taken from the working directory: nobody asked for that.
    if (platform::Status absolute = platform::refuseRelativeRemoval(request.path); !absolute)
        return outcome(Kind::failed, absolute.error());
    checked.path = platform::standardizedPath(request.path);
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
    // What is acted on is what was read last: a folder on the way swapped for a link since the
    // places were checked may lead to a recorded file under another name.
    if (checkPlaces)
        if (const auto reason = recordedRefusal(*now, checked.path))
            return protectedOutcome(checked.path, *reason);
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
    platform::Moved moved;
    Result<QString> trashed = Error{};
    {
        NotedCopies noted(GateStep::Kind::moveAcross, checked.path, checked.now);
        trashed = trash.moveToTrash(checked.path, noted.steps(stop), &moved);
    }
    if (!trashed)
        return notPlaced(trashed.error(), checked.path, request.seenWhen);
    // Another file or version arriving means the path was saved over between the check and
    // the move: the newer version goes back to its path.
    const auto arrived = platform::fileIdentity(trashed.value());
    if (!platform::arrivedAsMoved(checked.now, arrived, moved.by)) {
        if (platform::moveFile(trashed.value(), checked.path).ok()) {
            const QString info = trash.infoFolder() + QLatin1Char('/') + nameOf(trashed.value()) + QStringLiteral(".trashinfo");
            (void)platform::removeRegularFile(info);
        }
        return changedOutcome(checked.path, request.seenWhen);
    }
    RemovalOutcome done{Kind::trashed, trashed.value(), bytes};
    done.openedAsItLeft = moved.openedAsItLeft;
    return done;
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
    // saved over the path in the meantime is never the one deleted. The aside is noted before
    // the rename, so a kill before it is gone leaves no hidden copy for ever: the next start
    // removes it or puts it back (recoverInterruptedSteps).
    const GateJournal journal;
    GateStep step;
    step.kind = GateStep::Kind::deleteAside;
    step.original = checked.path;
    step.aside = deletionAside(checked.path);
    step.checked = checked.now;
    const QString &aside = step.aside;
    // Without its note the deletion still goes on: on a full disk it is what frees space, and
    // only a kill in the next moments would leave the copy hidden.
    if (platform::Status noted = journal.note(step); !noted)
        qWarning() << "Removal gate: could not note a deletion in progress:" << noted.error().message;
    // The note goes once nothing is left at the aside name; while something is, the next
    // start settles it.
    const auto settled = [&](RemovalOutcome result) {
        if (!platform::entryExists(aside))
            if (platform::Status forgot = journal.forget(step.id); !forgot)
                qWarning() << "Removal gate: could not forget a finished deletion:" << forgot.error().message;
        return result;
    };

    if (platform::Status moved = platform::moveFile(checked.path, aside); !moved)
        return settled(outcome(Kind::failed, moved.error()));
    const auto taken = platform::fileIdentity(aside);
    if (!sameAfterRename(checked.now, taken)) {
        if (platform::Status back = platform::moveFile(aside, checked.path); !back)
            return settled(outcome(Kind::failed, Error{back.error().code,
                                                       QStringLiteral("“%1” changed while it was being deleted; the newer "
                                                                      "version was kept as “%2”")
                                                           .arg(nameOf(checked.path), nameOf(aside))}));
        return settled(changedOutcome(checked.path, request.seenWhen));
    }
    const int64_t bytes = measured(aside, *taken);
    if (platform::Status removed = platform::removeTree(aside); !removed) {
        // Whatever is left goes back under its own name, so nothing stays hidden.
        if (platform::entryExists(aside))
            (void)platform::moveFile(aside, checked.path);
        return settled(outcome(Kind::failed, removed.error()));
    }
    return settled(RemovalOutcome{Kind::deleted, {}, bytes});
}

void RemovalGate::recoverInterruptedSteps() const
{
    const GateJournal journal;
    const auto steps = journal.steps();
    if (!steps) {
        qWarning() << "Removal gate: the note of unfinished removals cannot be read; it is dropped:" << steps.error().message;
        (void)journal.clear();
        return;
    }
    // Every step is settled first and all are forgotten in one write: a rewrite per step
    // made a long journal cost minutes at start. A kill in between leaves them noted, and
    // settling one again finds its work done.
    QSet<QUuid> settled;
    for (const GateStep &step : steps.value()) {
        // A drive the step's files lie on may be away (unplugged, not mounted yet): its note
        // stays for a start with the drive back, else a hidden copy stays on it for ever.
        if (waitsForADrive(step))
            continue;
        if (step.kind == GateStep::Kind::moveAcross) {
            settleMoveAcross(step);
            // A source set aside that could neither go nor go back now either (its drive still
            // read-only) keeps its note for a later start.
            if (platform::entryExists(platform::leavingSourceName(step.original)))
                continue;
        } else if (step.kind == GateStep::Kind::copyAcross)
            settleCopyAcross(step);
        else
            settleDeletion(step);
        settled.insert(step.id);
    }
    if (platform::Status forgot = journal.forget(settled); !forgot)
        qWarning() << "Removal gate: could not forget the settled removals:" << forgot.error().message;
}

void RemovalGate::settleDeletion(const GateStep &step) const
{
    // The note is read from disk, so it is taken as outside input: it is acted on only when it
    // names what the gate itself made, the hidden name in the original's own folder.
    if (!isDeletionAsideOf(step.aside, step.original)) {
        qWarning() << "Removal gate: a note names" << step.aside << "which it never set aside; left as it is";
        return;
    }
    const auto now = platform::fileIdentity(step.aside);
    if (!now)
        return; // removed, or never renamed
    // Still the file the user chose to delete (a rename moves its change time): it goes.
    if (sameAfterRename(step.checked, now) && !protection(step.aside) && platform::removeTree(step.aside).ok())
        return;
    // Another file (a newer version whose put-back failed) or what could not be removed: back
    // under its own name, never replacing what is there now, else under a visible name beside.
    if (platform::moveFile(step.aside, step.original).ok())
        return;
    const QString beside = QuarantinePlaces::restoredDestination(step.original);
    if (platform::Status moved = platform::moveFile(step.aside, beside); !moved)
        qWarning() << "Removal gate: could not put" << step.aside << "back:" << moved.error().message;
}

void RemovalGate::settleMoveAcross(const GateStep &step) const
{
    // Read from disk, so taken as outside input: acted on only when it names the hidden name a
    // move gives its copy, in the destination's own folder.
    if (!isMoveTemporaryOf(step.aside, step.destination)) {
        qWarning() << "Removal gate: a note names" << step.aside << "which no move wrote; left as it is";
        return;
    }
    // Killed while the copy was written or before it was renamed into place: the source was
    // never touched, and the copy goes while it is still that temporary file.
    const bool wasCopying = removeUnfinishedCopy(step);
    removeUnfilledTrashRecord(step);
    if (wasCopying)
        return;
    if (settleSourceSetAside(step.original, step.destination, step.checked))
        return;
    // Killed after the copy was renamed into place and before the source went: the move is
    // finished only while the source is the file noted and the destination a whole copy of it
    // made since (the copy keeps the size and modification time, and changed after the source
    // last did, both times as finely as the destination keeps them). Anything else stays, two
    // copies rather than one lost.
    const auto source = platform::fileIdentity(step.original);
    const auto copy = platform::fileIdentity(step.destination);
    if (!source || !copy || !source->isUnchanged(step.checked)
        || !platform::arrivedAsMoved(step.checked, copy, platform::MovedBy::copy)
        || !platform::notBeforeAsKept(copy->changedNanoseconds, step.checked.changedNanoseconds)
        || !platform::haveSameBytes(step.original, step.destination))
        return;
    const RemovalOutcome removed = deletePermanently({step.original, *source, QStringLiteral("it was moved")});
    if (!removed.ok())
        qWarning() << "Removal gate: could not finish a move to another drive:" << removed.message();
}

bool RemovalGate::removeUnfinishedCopy(const GateStep &step) const
{
    const auto temporary = platform::fileIdentity(step.aside);
    if (!temporary)
        return false;
    if (temporary->isRegularFile() && !temporary->isSameFile(step.checked) && temporary->byteSize <= step.checked.byteSize
        && !protection(step.aside))
        if (platform::Status removed = platform::removeRegularFile(step.aside); !removed)
            qWarning() << "Removal gate: could not remove an unfinished copy:" << removed.error().message;
    return true;
}

bool RemovalGate::settleSourceSetAside(const QString &original, const QString &destination,
                                       const std::optional<FileIdentity> &checked) const
{
    // Only the hidden name a move gives the source it names, in that source's own folder: a
    // note read from disk is outside input.
    const QString aside = platform::leavingSourceName(original);
    const auto taken = platform::fileIdentity(aside);
    if (!taken)
        return false;
    // Removed only when nothing of it can be lost: the copy that arrived holds the same bytes,
    // and is the copy of this very file as it was checked.
    const auto arrived = platform::fileIdentity(destination);
    const bool copied = taken->isRegularFile() && (!checked || sameAfterRename(*checked, taken)) && arrived
        && platform::arrivedAsMoved(*taken, arrived, platform::MovedBy::copy)
        && platform::haveSameBytes(aside, destination);
    if (copied && platform::removeRegularFile(aside).ok())
        return true;
    if (const auto back = platform::putBackAside(aside, original); !back)
        qWarning() << "Removal gate: could not put" << aside << "back:" << back.error().message;
    return true;
}

void RemovalGate::settleCopyAcross(const GateStep &step) const
{
    // A copy leaves the original where it is: a kill while it was written leaves only the
    // hidden copy to remove, and one after it was renamed into place a whole copy, the user's.
    if (!isMoveTemporaryOf(step.aside, step.destination)) {
        qWarning() << "Removal gate: a note names" << step.aside << "which no copy wrote; left as it is";
        return;
    }
    (void)removeUnfinishedCopy(step);
}

void RemovalGate::removeUnfilledTrashRecord(const GateStep &step) const
{
    // A move into a Trash claims the entry's record before it copies: once neither the copy
    // nor the entry is there, the record is of nothing and goes as well (the Trash would
    // otherwise list a record without its file, and keep the name taken).
    const QFileInfo entry(step.destination);
    const QFileInfo files(entry.path());
    if (files.fileName() != QLatin1String("files") || platform::entryExists(step.aside)
        || platform::entryExists(step.destination))
        return;
    const platform::Trash trash(files.path());
    if (platform::Status removed = trash.removeClaimedRecord(entry.fileName(), step.original); !removed)
        qWarning() << "Removal gate: could not remove the Trash record of an unfinished move:" << removed.error().message;
}

RemovalOutcome RemovalGate::move(const RemovalRequest &request, const QString &target,
                                 const platform::StopTest &stop) const
{
    Checked checked;
    if (auto refused = refusal(request, true, checked))
        return *refused;
    const QString destination = platform::standardizedPath(target);
    if (destination.isEmpty() || entryPath(destination) == entryPath(checked.path))
        return outcome(Kind::failed, Error::fromErrno(EEXIST, QStringLiteral("“%1” is already there").arg(nameOf(checked.path))));
    if (auto refused = targetRefusal(checked.path, destination))
        return *refused;
    const int64_t bytes = measured(checked.path, checked.now);
    // A move to another file system copies, renames the copy in, then removes the source: it
    // is noted before the copy starts, so a kill in between is finished or undone at the next
    // start rather than leaving a hidden copy or a second one.
    Result<platform::Moved> moved = Error{};
    {
        NotedCopies noted(GateStep::Kind::moveAcross, checked.path, checked.now);
        moved = platform::moveCheckedFile(checked.path, destination, noted.steps(stop));
    }
    if (!moved)
        return notPlaced(moved.error(), checked.path, request.seenWhen);
    const auto arrived = platform::fileIdentity(destination);
    if (!platform::arrivedAsMoved(checked.now, arrived, moved->by)) {
        (void)platform::moveFile(destination, checked.path);
        return changedOutcome(checked.path, request.seenWhen);
    }
    RemovalOutcome done{Kind::moved, destination, bytes};
    done.openedAsItLeft = moved->openedAsItLeft;
    return done;
}

RemovalOutcome RemovalGate::copy(const RemovalRequest &request, const QString &target,
                                 const platform::StopTest &stop) const
{
    Checked checked;
    if (auto refused = refusal(request, false, checked))
        return *refused;
    if (!checked.now.isRegularFile())
        return outcome(Kind::failed, Error::fromErrno(EINVAL, QStringLiteral("“%1” is not a regular file").arg(nameOf(checked.path))));
    const QString destination = platform::standardizedPath(target);
    if (destination.isEmpty() || entryPath(destination) == entryPath(checked.path))
        return outcome(Kind::failed, Error::fromErrno(EEXIST, QStringLiteral("“%1” is already there").arg(nameOf(checked.path))));
    if (auto refused = targetRefusal(checked.path, destination))
        return *refused;
    {
        NotedCopies noted(GateStep::Kind::copyAcross, checked.path, checked.now);
        if (platform::Status copied = platform::copyFile(checked.path, destination, noted.steps(stop)); !copied)
            return notPlaced(copied.error(), checked.path, request.seenWhen);
    }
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
    // The Trash's own folders are never followed through a link: files/ (or the Trash folder
    // itself) linked to Documents would make Documents the Trash.
    if (!isRealFolder(trash.root()) || !isRealFolder(trash.filesFolder()) || !isRealFolder(trash.infoFolder()))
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
