#pragma once

#include <QByteArray>

#include <array>
#include <cstdint>

namespace vellomar::core {

// How a photo's grey bitmaps look as a whole. The difference hash records only which
// neighbour is brighter; these figures say whether those comparisons mean anything, whether
// two pictures are of about the same brightness, and, for pictures on a plain bright surround
// (pages of print, product shots, prints with a white border, stickers), what the 64-bit hash
// is too coarse to tell apart.
struct PictureTone {
    uint8_t greyMean = 0;   // mean of the 72 grey pixels, rounded
    uint8_t clearSteps = 0; // of the 64 left–right comparisons, those whose pixels differ clearly
    // Of the 256 cells of a 16 × 16 grey bitmap, those within a few levels of its brightest one
    // when that one is as bright as paper (else 0): how much of the picture is bare surround.
    uint16_t paperCells = 0;
    // The colour of each of 4 × 4 cells, rows top first: its blue and then its red difference
    // from grey (JPEG's Cb and Cr, centred on 0), rounded.
    std::array<int8_t, 32> colourCells{};
    // For a picture with a fair share of bare surround only (a fifth of its cells; else
    // empty): its 32 × 32 grey bitmap, rows top first, each pixel's distance from the bitmap's
    // mean in 1/32 of their standard deviation, held to -127 … 127, one signed byte each.
    QByteArray surroundDetail;
    // Some of the picture is see-through (a sticker, a logo cut out): its colours are compared
    // whatever its hash says, as the grey bitmaps of pictures cut out alike barely differ.
    bool seeThrough = false;

    friend bool operator==(const PictureTone &, const PictureTone &) = default;
};

// A photo's difference hash with the tone of the same picture.
struct PerceptualPrint {
    uint64_t hash = 0;
    PictureTone tone;

    friend bool operator==(const PerceptualPrint &, const PerceptualPrint &) = default;
};

} // namespace vellomar::core
