#pragma once

#include <QString>

#include <optional>

namespace vellomar::compress {

// How long the first video stream of a movie lasts by its container's record (the stream's own
// duration, else the container's); none when it does not open or has no video.
[[nodiscard]] std::optional<double> videoTrackSeconds(const QString &path);

// Whether a movie plays to its end: it opens with a video stream; every packet of that stream
// reads in full (a file cut short leaves the index pointing past its end); the packets reach
// the end the container records for the stream; and the last frame, decoded from the last
// key frame on, has the time of the last packet. With `expectedSeconds` the stream must also
// last that long, less half a second. Blocking; runs on the engine's worker.
[[nodiscard]] bool videoPlaysToItsEnd(const QString &path, std::optional<double> expectedSeconds);

} // namespace vellomar::compress
