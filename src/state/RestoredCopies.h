#pragma once

#include "core/MediaItem.h"
#include "core/QuarantineRecord.h"
#include "platform/FileIdentity.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <utility>

namespace vellomar::app {

// The files the user restored from the Quarantine, by where each was put back and what it was
// there, so that the automatic clean-up of later scans leaves each where the user put it back
// until it changes (another size or modification time, or another file there). A drive back on
// another device number (or a btrfs subvolume, whose files report one of their own) keeps the
// file: the path, inode, size and modification time say it, and where the file system numbers
// its files anew at each mount (FAT, exFAT), the path, size and time. Entries written before
// the path was kept are known by device and inode as well. Kept in "restored-copies.json" in
// the support folder, oldest first, at most kLimit (the oldest forgotten first); read and
// written whole, atomically, on a worker of its own, one job at a time, as the rules keep
// their memory.
//
// Threading: the public functions belong to the owner's thread; the file work runs on the
// worker. The destructor waits for what was queued, so a restore noted just before quitting
// is still written.
class RestoredCopies final {
public:
    static constexpr qsizetype kLimit = 20000;
    static inline const QString kFileName = QStringLiteral("restored-copies.json");

    // Reads the memory on the worker; `path` empty: the file in the support folder.
    explicit RestoredCopies(QString path = {});
    ~RestoredCopies();
    Q_DISABLE_COPY_MOVE(RestoredCopies)

    [[nodiscard]] const QString &path() const { return m_path; }
    // The file `record` was restored to, at `putBackAt`, looked at on the worker: remembered
    // when it is still the file the record held.
    void noteRestored(const core::QuarantineRecord &record, const QString &putBackAt);
    // `items` without the restored files that are still as they were restored, as the scan
    // listed them (no file is read here, but for asking the file system of one listed at a
    // path a file was put back at with another inode whether it keeps inode numbers). Waits for the memory read at start and for the
    // restores noted before (a look at one file each).
    [[nodiscard]] QList<core::MediaItem> withoutRestored(QList<core::MediaItem> items) const;
    // Ends once everything asked before it is done and written.
    [[nodiscard]] QFuture<void> settled();

    // One restored file as remembered.
    struct Entry {
        platform::FileIdentity identity; // when it was put back
        QString putBackAt;               // standardized; empty in entries of the old form
    };

private:
    using Key = std::pair<uint64_t, uint64_t>; // device, inode

    void load();
    void remember(const Entry &entry);
    void scheduleWrite();
    void write();

    QString m_path;
    mutable QMutex m_mutex;
    QList<Entry> m_entries; // oldest first
    QHash<Key, platform::FileIdentity> m_byFile;
    QHash<QString, platform::FileIdentity> m_byPath;
    std::atomic<bool> m_writeQueued = false;
    // The last read or look queued; the worker runs its jobs in order.
    QFuture<void> m_lastLook;
    // Last: destroyed first, waiting for the jobs that use the members above.
    QThreadPool m_worker;
};

} // namespace vellomar::app
