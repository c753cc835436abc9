#pragma once

#include <array>
#include <cstdint>

namespace vellomar::core {

// How a photo's grey bitmaps look as a whole. The difference hash records only which
// neighbour is brighter; these figures say whether those comparisons mean anything, whether
// two pictures are of about the same brightness, and, for pages of print on paper, what the
// 64-bit hash is too coarse to tell apart.
struct PictureTone {
    uint8_t greyMean = 0;   // mean of the 72 grey pixels, rounded
    uint8_t clearSteps = 0; // of the 64 left–right comparisons, those whose pixels differ clearly
    // Of the 256 cells of a 16 × 16 grey bitmap, those within a few levels of its brightest one
    // when that one is as bright as paper (else 0): how much of the picture is bare paper.
    uint16_t paperCells = 0;
    // Low-frequency cosine hash of a 64 × 64 grey bitmap: bit i (word i / 64, bit i % 64) is set
    // when the i-th of the 16 × 16 lowest coefficients but the mean is above their median.
    std::array<uint64_t, 4> detailHash{};

    friend bool operator==(const PictureTone &, const PictureTone &) = default;
};

// A photo's difference hash with the tone of the same picture.
struct PerceptualPrint {
    uint64_t hash = 0;
    PictureTone tone;

    friend bool operator==(const PerceptualPrint &, const PerceptualPrint &) = default;
};

} // namespace vellomar::core
