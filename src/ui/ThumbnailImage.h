#pragma once

#include "core/MediaKind.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <memory>

class QThreadPool;

namespace vellomar::ui {

// A new image of exactly `target` that `source` covers completely: the source is scaled by
// the larger of the two ratios, centred, and what overflows on its longer side is cut off
// equally on both ends. Returns `source` itself when it has no positive width or height, or
// when `target` is empty.
[[nodiscard]] QImage makeAspectFillThumbnail(const QImage &source, QSize target);

// The square picture of a photo or video tile, `pixelSide` device pixels on each side: the
// photo decoded at about that size (never at full size), or one frame of the video taken
// near half a second in. A null image for every other kind and whenever nothing could be
// decoded. Blocking file I/O: call it off the main thread. Thread-safe.
[[nodiscard]] QImage loadThumbnailImage(const QString &path, core::MediaKind kind, int pixelSide);

// The one pool that decodes thumbnails for every screen of the process: the one the
// application installed (it owns the pool and drains it at exit); in a program that installs
// none, one the QCoreApplication owns, drained when it goes. Main thread.
[[nodiscard]] QThreadPool *thumbnailPool();
// A pool set up for thumbnails: two threads below the interface in priority.
[[nodiscard]] std::unique_ptr<QThreadPool> makeThumbnailPool();
// Makes `pool` the one thumbnailPool() gives, until it is replaced or destroyed (null: the
// QCoreApplication's again). Main thread.
void setThumbnailPool(QThreadPool *pool);

} // namespace vellomar::ui
