#pragma once

#include "core/MediaKind.h"

#include <QCache>
#include <QImage>
#include <QMutex>
#include <QString>

#include <optional>

namespace vellomar::ui {

// The pictures of thumbnail tiles, one store for every screen of the process. A picture is
// found again by its file's path, kind, modification time and the tile's pixel side, so a
// file that changed on disk is decoded anew. The store holds at most `capacityBytes` of
// pixels; the pictures used least recently go first. A file that could not be decoded is
// remembered too (as a null picture), so scrolling past it does not decode it again.
// Thread-safe, so a decoding thread can look for a picture and store it.
class ThumbnailCache final {
public:
    struct Key {
        QString path;
        core::MediaKind kind = core::MediaKind::other;
        // Milliseconds since the epoch; 0 when the file could not be read.
        qint64 modifiedMsecs = 0;
        int pixelSide = 0;
    };

    // The process's store, bounded at 48 MB.
    [[nodiscard]] static ThumbnailCache &shared();

    explicit ThumbnailCache(qint64 capacityBytes);
    Q_DISABLE_COPY_MOVE(ThumbnailCache)

    // The key of a file as it is on disk now (reads its modification time: file I/O).
    [[nodiscard]] static Key keyFor(const QString &path, core::MediaKind kind, int pixelSide);

    // The stored picture (null for a file known not to decode), or none when not stored.
    [[nodiscard]] std::optional<QImage> find(const Key &key);
    void insert(const Key &key, const QImage &picture);
    void clear();

    [[nodiscard]] qint64 capacityBytes() const { return m_capacityKiB * 1024; }
    [[nodiscard]] qint64 storedBytes() const;
    [[nodiscard]] qsizetype count() const;

private:
    [[nodiscard]] static QString textOf(const Key &key);

    qint64 m_capacityKiB;
    mutable QMutex m_mutex;
    // Costs are in KiB, so the bound fits QCache's cost type on every platform.
    QCache<QString, QImage> m_pictures;
};

} // namespace vellomar::ui
