#include "core/files/ProtectedIdentities.h"

#include "platform/FileTree.h"

namespace vellomar::core {

using platform::FileIdentity;

namespace {

// How far a stored file's modification time may lie before the recorded one: a file system
// that keeps coarser times (whole seconds; two seconds on FAT) cuts it when the file is copied
// there, never moves it later. A millisecond either way is the record's own rounding.
constexpr int64_t kCoarsestTimeStepMilliseconds = 2000;
// FAT and exFAT keep no time before 1980: an older one is stored as their earliest, 1 January
// 1980 at midnight local time (as the drive was mounted), which lies within a day of midnight
// UTC.
constexpr int64_t kEarliestDriveTimeMilliseconds = 315'532'800'000;
constexpr int64_t kDayMilliseconds = 86'400'000;

int64_t floorMilliseconds(int64_t nanoseconds)
{
    return nanoseconds >= 0 ? nanoseconds / 1'000'000 : -((-nanoseconds + 999'999) / 1'000'000);
}

// Whether `found` holds the modification time `recorded` as a drive keeps it: cut to its
// resolution, and (`earliestKept`) one the drive cannot hold as its earliest.
bool keepsTime(int64_t recorded, const FileIdentity &found, bool earliestKept)
{
    const int64_t kept = floorMilliseconds(found.modifiedNanoseconds);
    const int64_t behind = recorded - kept;
    if (behind >= -1 && behind < kCoarsestTimeStepMilliseconds)
        return true;
    return earliestKept && recorded < kEarliestDriveTimeMilliseconds + kDayMilliseconds
        && kept >= kEarliestDriveTimeMilliseconds - kDayMilliseconds
        && kept < kEarliestDriveTimeMilliseconds + kDayMilliseconds + kCoarsestTimeStepMilliseconds;
}

// The last component of `path`: a file's name, or a folder's.
QStringView lastComponent(QStringView path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// The folder `path` lies in ("/" for an entry of the root).
QStringView folderHoldingEntry(QStringView path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? path.left(slash + 1) : path.left(slash);
}

} // namespace

std::optional<RecordedFile> RecordedFile::of(const QuarantineRecord &record)
{
    if (!record.storedDevice || !record.storedInode || record.quarantinePath.isEmpty())
        return std::nullopt;
    RecordedFile file{record.quarantinePath, *record.storedDevice, *record.storedInode, record.byteSize, {}, record.fileName};
    if (record.modifiedAt && record.modifiedAt->isValid())
        file.modifiedMilliseconds = record.modifiedAt->toMSecsSinceEpoch();
    return file;
}

bool RecordedFile::isStoredAs(const FileIdentity &found) const
{
    if (!found.isRegularFile() || found.byteSize != byteSize)
        return false;
    // FAT and exFAT number a file anew at every mount: there the path, size and time say it.
    if (!platform::keepsInodeNumbers(path))
        return !modifiedMilliseconds || keepsTime(*modifiedMilliseconds, found, true);
    if (found.inode != inode)
        return false;
    return found.device == device || !modifiedMilliseconds || keepsTime(*modifiedMilliseconds, found, false);
}

bool RecordedFile::isLeftAs(const FileIdentity &entry) const
{
    return entry.device == device && entry.inode == inode && entry.isRegularFile() && entry.byteSize == byteSize
        && modifiedMilliseconds && keepsTime(*modifiedMilliseconds, entry, false);
}

bool RecordedFile::is(const FileIdentity &entry) const
{
    if (entry.inode != inode)
        return false;
    const std::optional<FileIdentity> found = platform::fileIdentity(path);
    // The stored path leads nowhere (a folder above it renamed): the file is still ours
    // wherever it went, known by all four of what it was when stored.
    if (!found)
        return isLeftAs(entry);
    return found->isSameFile(entry) && isStoredAs(*found);
}

bool RecordedFile::isPlacedAs(const FileIdentity &entry, QStringView folder, QStringView name) const
{
    // The cheap comparisons first: a stat only for a file that is like it in all but its number.
    if (!modifiedMilliseconds || !entry.isRegularFile() || entry.byteSize != byteSize
        || !keepsTime(*modifiedMilliseconds, entry, true))
        return false;
    if (name != lastComponent(path) || lastComponent(folder) != lastComponent(folderHoldingEntry(path)))
        return false;
    QString met = folder.toString();
    if (!met.endsWith(QLatin1Char('/')))
        met += QLatin1Char('/');
    met += name;
    // A drive that keeps its numbers knows the stored file by them (is()); there a file of the
    // same name, size and time is another file.
    if (platform::keepsInodeNumbers(met))
        return false;
    // The stored file still at its path (another one than the entry) makes the entry a copy.
    const std::optional<FileIdentity> found = platform::fileIdentity(path);
    return !found || found->isSameFile(entry) || !isStoredAs(*found);
}

QString placedRecordReason(const RecordedFile &file, bool holds)
{
    return (holds ? QStringLiteral("it holds “%1”, a file in the Quarantine stored as “%2”")
                  : QStringLiteral("it is “%1”, a file in the Quarantine stored as “%2”"))
               .arg(file.fileName, file.path)
        + QStringLiteral("; to restore it, give its folder that path again, or remove it from the Quarantine’s list");
}

void RecordedFiles::add(const QuarantineRecord &record)
{
    if (const std::optional<RecordedFile> file = RecordedFile::of(record)) {
        m_byInode.insert(file->inode, *file);
        if (file->modifiedMilliseconds) {
            m_placedSizes.insert(file->byteSize);
            m_byPlace.insert({file->byteSize, qHash(lastComponent(file->path))}, *file);
        }
    }
}

std::optional<RecordedFile> RecordedFiles::find(const FileIdentity &entry) const
{
    // Usually no record has the inode; a record of this device is tried before the others.
    for (auto it = m_byInode.constFind(entry.inode); it != m_byInode.cend() && it.key() == entry.inode; ++it) {
        if (it->device == entry.device && it->is(entry))
            return *it;
    }
    for (auto it = m_byInode.constFind(entry.inode); it != m_byInode.cend() && it.key() == entry.inode; ++it) {
        if (it->device != entry.device && it->is(entry))
            return *it;
    }
    return std::nullopt;
}

std::optional<RecordedMatch> RecordedFiles::find(const FileIdentity &entry, QStringView folder, QStringView name) const
{
    if (std::optional<RecordedFile> file = find(entry))
        return RecordedMatch{std::move(*file), false};
    if (name.isEmpty() || !entry.isRegularFile() || !m_placedSizes.contains(entry.byteSize))
        return std::nullopt;
    const std::pair<int64_t, size_t> key{entry.byteSize, qHash(name)};
    for (auto it = m_byPlace.constFind(key); it != m_byPlace.cend() && it.key() == key; ++it) {
        if (it->isPlacedAs(entry, folder, name))
            return RecordedMatch{*it, true};
    }
    return std::nullopt;
}

std::optional<RecordedMatch> RecordedFiles::findAt(const FileIdentity &entry, const QString &path) const
{
    return find(entry, folderHoldingEntry(path), lastComponent(path));
}

void ProtectedIdentities::add(const FileIdentity &identity, const QString &path, const QString &reason)
{
    const std::pair<uint64_t, uint64_t> key{identity.device, identity.inode};
    if (identity.known() && !m_byFile.contains(key))
        m_byFile.insert(key, ProtectedIdentity{path, reason});
}

void ProtectedIdentities::addRecorded(RecordedFiles files, const QString &reason)
{
    m_recorded = std::move(files);
    m_recordedReason = reason;
}

std::optional<ProtectedIdentity> ProtectedIdentities::find(const FileIdentity &identity, QStringView folder,
                                                           QStringView name) const
{
    if (const auto found = m_byFile.constFind({identity.device, identity.inode}); found != m_byFile.cend())
        return found.value();
    if (const std::optional<RecordedMatch> recorded = m_recorded.find(identity, folder, name))
        return ProtectedIdentity{recorded->file.path,
                                 recorded->byPlace ? placedRecordReason(recorded->file, true) : m_recordedReason};
    return std::nullopt;
}

std::optional<ProtectedIdentity> firstProtectedBelow(const QString &folder, const ProtectedIdentities &protectedOnes)
{
    std::optional<ProtectedIdentity> met;
    (void)platform::walkTree(folder, {}, [&](const platform::TreeEntry &entry) {
        if (std::optional<ProtectedIdentity> hit = protectedOnes.find(entry.identity, *entry.folder, entry.name)) {
            met = std::move(hit);
            return platform::TreeStep::stop;
        }
        return platform::TreeStep::next;
    });
    return met;
}

} // namespace vellomar::core
