#pragma once

#include "previews/AnimatedFrames.h"

namespace vellomar::previews {

// Collects the frames of one animation under a memory cap. When the next frame would pass
// the cap, every frame kept so far and every later one is halved in size, as often as needed;
// once a halving would take the frames below `kMinimumFrameSide` on their longer side, further
// frames are refused and the animation ends with the frames already kept.
class FrameBudget final {
public:
    static constexpr int kMinimumFrameSide = 48;

    explicit FrameBudget(qint64 byteBudget);

    // Keeps `frame` (shrunk to the current scale) with `delay`; false when it was refused.
    bool add(const QImage &frame, double delay);

    [[nodiscard]] qint64 bytesHeld() const { return m_bytes; }
    // 1, 2, 4, …: how many times smaller than stored the frames are kept.
    [[nodiscard]] int divisor() const { return m_divisor; }
    [[nodiscard]] bool isEmpty() const { return m_frames.frames.isEmpty(); }
    // The frames kept; the budget is empty afterwards.
    [[nodiscard]] DecodedFrames take();

private:
    [[nodiscard]] QImage atScale(const QImage &frame, int divisor) const;
    void halveKeptFrames();

    qint64 m_budget;
    qint64 m_bytes = 0;
    int m_divisor = 1;
    DecodedFrames m_frames;
};

} // namespace vellomar::previews
