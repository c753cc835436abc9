#pragma once

#include "core/QuarantineRecord.h"
#include "platform/FileIdentity.h"

#include <QHash>
#include <QList>
#include <QMultiHash>
#include <QSet>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <utility>

namespace vellomar::core {

// What the removal gate protects, known by device and inode as well as by path: a second path
// to a protected file or folder (a bind mount of it, a hard link, a folder on the way swapped
// for a link) reaches the same identity, whatever its path says.
struct ProtectedIdentity {
    QString path;   // where it was found
    QString reason; // the refusal's reason
};

// A file the Quarantine stored, as its record names it: the path it was stored at and what the
// file there was. A device number says which drive only while that drive stays attached: the
// number is reused by the next drive (or tmpfs) that comes, and a drive that comes back may get
// another one. So a record is the stored file only as long as its path still leads to it.
struct RecordedFile {
    QString path;
    uint64_t device = 0; // when it was stored
    uint64_t inode = 0;
    int64_t byteSize = 0;
    std::optional<int64_t> modifiedMilliseconds; // since 1970; absent in some records
    QString fileName; // as the Quarantine lists it

    // The record's stored file, or none when the record does not say which file it stored.
    [[nodiscard]] static std::optional<RecordedFile> of(const QuarantineRecord &record);
    // Whether `found`, what the stored path holds now, is still the file stored there: the
    // recorded inode and size; on another device than the recorded one (the drive came back on
    // another device number) the recorded modification time as well, so a chance match of
    // inode and size on another drive is not taken for it. Where the file system numbers its
    // files anew at every mount (FAT, exFAT), the path, size and modification time (as the
    // drive keeps it) say it instead of the inode.
    [[nodiscard]] bool isStoredAs(const platform::FileIdentity &found) const;
    // Whether `entry`, found elsewhere than the stored path, is the stored file as it was left:
    // its device, inode, size and modification time, all four (a freed inode number taken by
    // another file differs in size or time).
    [[nodiscard]] bool isLeftAs(const platform::FileIdentity &entry) const;
    // Whether `entry` is this stored file: its path now leads to the entry itself (same device
    // and inode as the entry, whatever the record's device), still the file stored; or, when
    // the path leads nowhere (a folder above it renamed), the entry is the file as it was left.
    // Looks at the path (one stat).
    [[nodiscard]] bool is(const platform::FileIdentity &entry) const;
    // Whether `entry`, the file `name` in the folder `folder` on a drive that numbers its files
    // anew at every mount (FAT, exFAT), is this stored file known by its place: there the inode
    // says nothing once the drive came back, and a folder above the chosen Quarantine folder
    // may have been renamed meanwhile, but the chosen folder keeps its own name. So the
    // stored file's name and its folder's name, its size and its modification time (as the
    // drive keeps it) say it, while the stored path leads to no file stored there or to the
    // entry itself. Another copy elsewhere (a duplicate's keeper on the same card) lies in
    // another folder. Looks at the entry's file system and the stored path (two stats).
    [[nodiscard]] bool isPlacedAs(const platform::FileIdentity &entry, QStringView folder, QStringView name) const;
};

// A recorded file met: the record, and whether it was known by its place (isPlacedAs) rather
// than by its inode.
struct RecordedMatch {
    RecordedFile file;
    bool byPlace = false;
};

// Why a recorded file known by its place, or (`holds`) a folder holding one, is left where it
// is. Its stored path leads elsewhere (most often nowhere, a folder above it renamed), so the
// Quarantine lists it as missing: the reason names it and where it was stored, so the user can
// give its folder that path again and restore it, or remove it from the list.
[[nodiscard]] QString placedRecordReason(const RecordedFile &file, bool holds);

// The files the manifest records, found by inode, and by size and name for a match by place. A
// match of inode alone (or of size and name alone) costs nothing more; a record is confirmed by its stored path
// only then, looked at when asked: a record whose file is gone protects nothing, even when a
// new file got its numbers (unless that file has its size and modification time too).
class RecordedFiles final {
public:
    void add(const QuarantineRecord &record);
    // The record whose stored file `entry` is, confirmed now, or none.
    [[nodiscard]] std::optional<RecordedFile> find(const platform::FileIdentity &entry) const;
    // The same for `entry` met as the file `name` in the folder `folder`, known by its inode or,
    // on a drive that numbers its files anew, by its place (RecordedFile::isPlacedAs).
    [[nodiscard]] std::optional<RecordedMatch> find(const platform::FileIdentity &entry, QStringView folder,
                                                    QStringView name) const;
    // The same for `entry` met at the path `path`.
    [[nodiscard]] std::optional<RecordedMatch> findAt(const platform::FileIdentity &entry, const QString &path) const;
    [[nodiscard]] bool isEmpty() const { return m_byInode.isEmpty(); }

private:
    QMultiHash<uint64_t, RecordedFile> m_byInode;
    // The records that name a modification time, by size and the hash of the stored file's
    // name. A file met is looked up by its size first (an integer, as cheap as the inode's
    // look-up), and its name is hashed only when a record has that size: many records of one
    // size (small files) cost a walk one look-up per file of that size, not one per record.
    QSet<int64_t> m_placedSizes;
    QMultiHash<std::pair<int64_t, size_t>, RecordedFile> m_byPlace;
};

// A set of protected identities, each with its place and reason; the first added for an
// identity keeps it. Not thread-safe: one per check.
class ProtectedIdentities final {
public:
    void add(const platform::FileIdentity &identity, const QString &path, const QString &reason);
    // The recorded files, protected while their stored paths lead to them.
    void addRecorded(RecordedFiles files, const QString &reason);
    // The entry for the same file (device and inode; a recorded file confirmed by its stored
    // path, or known by its place as the file `name` in the folder `folder`), or none.
    [[nodiscard]] std::optional<ProtectedIdentity> find(const platform::FileIdentity &identity, QStringView folder = {},
                                                        QStringView name = {}) const;
    [[nodiscard]] bool isEmpty() const { return m_byFile.isEmpty() && m_recorded.isEmpty(); }

private:
    QHash<std::pair<uint64_t, uint64_t>, ProtectedIdentity> m_byFile;
    RecordedFiles m_recorded;
    QString m_recordedReason;
};

// The first protected identity met in the walk below the folder `folder` (the folder itself
// not included), or none. The walk is the one a removal makes: links are never followed, a
// folder something is mounted on is entered; it stops at the first one met.
[[nodiscard]] std::optional<ProtectedIdentity> firstProtectedBelow(const QString &folder,
                                                                   const ProtectedIdentities &protectedOnes);

} // namespace vellomar::core
