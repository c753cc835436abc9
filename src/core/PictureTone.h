#pragma once

#include <cstdint>

namespace vellomar::core {

// How a photo's 9 × 8 grey bitmap looks as a whole. The difference hash records only which
// neighbour is brighter; these two figures say whether those comparisons mean anything and
// whether two pictures are of about the same brightness.
struct PictureTone {
    uint8_t greyMean = 0;   // mean of the 72 grey pixels, rounded
    uint8_t clearSteps = 0; // of the 64 left–right comparisons, those whose pixels differ clearly

    friend bool operator==(const PictureTone &, const PictureTone &) = default;
};

// A photo's difference hash with the tone of the same bitmap.
struct PerceptualPrint {
    uint64_t hash = 0;
    PictureTone tone;

    friend bool operator==(const PerceptualPrint &, const PerceptualPrint &) = default;
};

} // namespace vellomar::core
