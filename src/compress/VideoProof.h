#pragma once

#include <QString>

#include <cstdint>
#include <optional>

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/avutil.h>
}

namespace vellomar::compress {

// How long a video stream shows by its packets: from the earliest presentation time to the
// latest plus that packet's length, leaving out packets the edit list never shows. The
// exporter measures the original with it while it reads the original, and the proof measures
// the new file with it, so both lengths are taken the same way whatever each container
// records (Matroska and WebM record no length of their own for a stream).
class VideoPacketSpan final {
public:
    // One packet of the measured stream.
    void add(const AVPacket &packet);
    [[nodiscard]] bool isEmpty() const { return m_lastPts == AV_NOPTS_VALUE; }
    [[nodiscard]] double seconds(AVRational timeBase) const;
    [[nodiscard]] int64_t lastPts() const { return m_lastPts; }
    // The latest key frame's time; AV_NOPTS_VALUE when none was seen.
    [[nodiscard]] int64_t lastKeyPts() const { return m_lastKeyPts; }

private:
    int64_t m_start = AV_NOPTS_VALUE;
    int64_t m_lastPts = AV_NOPTS_VALUE;
    int64_t m_end = AV_NOPTS_VALUE;
    int64_t m_lastKeyPts = AV_NOPTS_VALUE;
};

// Whether a movie plays to its end: it opens with a video stream; every packet of that stream
// reads in full (a file cut short leaves the index pointing past its end); the packets reach
// the end the container records for the stream; and the last frame, decoded from the last
// key frame on, has the time of the last packet. With `expectedSeconds` (the original's
// VideoPacketSpan) the packets must also span that long, less half a second. Blocking; runs
// on the engine's worker.
[[nodiscard]] bool videoPlaysToItsEnd(const QString &path, std::optional<double> expectedSeconds);

} // namespace vellomar::compress
