#pragma once

#include "media/MediaMetadata.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QThreadPool>

namespace vellomar::media {

// The process's small cache of MediaMetadata by file path, for the compare view.
//
// Threading: a main-thread object; load, store and every getter run there. Reads run on the
// cache's own low-priority pool and their records come back to the main thread by queued
// delivery; a record that arrives after the cache is gone is dropped. The destructor waits for
// reads under way (each is a header read of one file).
//
// Capacity: at most 300 records, evicted first stored, first out; reading an entry does not
// renew it, and an entry is never refreshed while cached (the key is the path alone).
class MediaMetadataCache final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MediaMetadataCache)

public:
    static constexpr int kCapacity = 300;

    explicit MediaMetadataCache(QObject *parent = nullptr);
    ~MediaMetadataCache() override;

    // The one instance of the application: the one installed with setShared() (the
    // application's workers own it), else one the application object owns, made on first use.
    // Either goes, its reads drained, before the process exits: a read still running then
    // would use libraries already torn down. Call on the main thread.
    [[nodiscard]] static MediaMetadataCache &shared();
    // Makes `cache` the one shared() returns until called again; nullptr undoes it. The caller
    // owns `cache` and calls this with nullptr before destroying it. Main thread.
    static void setShared(MediaMetadataCache *cache);

    // Starts reading `path` in the background unless it is cached or already being read.
    // Returns at once.
    void load(const QString &path, MediaMetadata::Source source);

    // Stores a finished read: leaves the in-flight set, becomes the entry of `path`, and drops
    // the oldest records above the capacity. Emits entriesChanged.
    void store(const MediaMetadata &record, const QString &path);

    [[nodiscard]] const QHash<QString, MediaMetadata> &entries() const { return m_entries; }
    // The entry of `path`, or MediaMetadata::empty() while it has none.
    [[nodiscard]] const MediaMetadata &entry(const QString &path) const;
    [[nodiscard]] bool isInFlight(const QString &path) const { return m_inFlight.contains(path); }

Q_SIGNALS:
    void entriesChanged();

private:
    QHash<QString, MediaMetadata> m_entries;
    QSet<QString> m_inFlight;
    QList<QString> m_recent; // one element per stored record, oldest first
    QThreadPool m_pool;
};

} // namespace vellomar::media
