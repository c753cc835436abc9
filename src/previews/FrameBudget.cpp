/*
 * Shrinks animation frames by powers of two so that their summed bytes stay within the budget;
 * add() halves the kept frames and rescales the new one from its full size until it fits.
 */
#include "previews/FrameBudget.h"

#include <algorithm>

namespace vellomar::previews {

FrameBudget::FrameBudget(qint64 byteBudget) : m_budget(byteBudget) {}

QImage FrameBudget::atScale(const QImage &frame, int divisor) const
{
    if (divisor <= 1)
        return frame;
    const QSize size(std::max(1, frame.width() / divisor), std::max(1, frame.height() / divisor));
    return frame.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void FrameBudget::halveKeptFrames()
{
    m_divisor *= 2;
    m_bytes = 0;
    for (QImage &kept : m_frames.frames) {
        kept = atScale(kept, 2);
        m_bytes += kept.sizeInBytes();
    }
}

bool FrameBudget::add(const QImage &frame, double delay)
{
    if (frame.isNull())
        return true;
    const int longerSide = std::max(frame.width(), frame.height());
    QImage scaled = atScale(frame, m_divisor);
    while (m_bytes + scaled.sizeInBytes() > m_budget) {
        // With a longer side of 200, the divisor may go to 2 and 4 (100 and 50), but 8 would give
        // 25, so the frame is refused; halvings already made stay.
        if (longerSide / (m_divisor * 2) < kMinimumFrameSide)
            return false;
        halveKeptFrames();
        scaled = atScale(frame, m_divisor);
    }
    m_bytes += scaled.sizeInBytes();
    m_frames.frames.append(scaled);
    m_frames.delays.append(frameDelayOrDefault(delay));
    return true;
}

DecodedFrames FrameBudget::take()
{
    m_bytes = 0;
    return std::exchange(m_frames, {});
}

} // namespace vellomar::previews
