#pragma once

#include "core/MediaKind.h"

#include <QImage>
#include <QSize>
#include <QString>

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

// The one pool that decodes thumbnails for every screen of the process: two threads below the
// interface in priority, owned by the application object so that it is drained before the
// application goes away. Main thread.
[[nodiscard]] QThreadPool *thumbnailPool();

} // namespace vellomar::ui
