#pragma once

#include <QList>
#include <QString>

namespace vellomar::media {

// The delay of every image of a GIF file in order, in seconds, as the file states it
// (0 where it gives none). Qt's GIF reader raises delays under 20 ms to 100 ms, as web
// browsers do; callers that want the file's own timing read it here. Walks the block
// structure without decoding pixels; stops quietly at damage, returning the delays before it.
[[nodiscard]] QList<double> gifFrameDelays(const QString &path);

} // namespace vellomar::media
