/*
 * Checks the arithmetic for fitting a picture into a box, sizing its controls row and turning
 * quarter turns into degrees, by comparing results with worked values.
 */
#include "previews/FittedImageGeometry.h"

#include <gtest/gtest.h>

using namespace vellomar::previews;

TEST(FittedImageGeometryTest, FitsThePictureIntoTheBox)
{
    struct Case {
        const char *name;
        std::optional<QSizeF> image;
        int turns;
        QSizeF expected;
    };
    // 4000 × 3000 in 600 × 400 is limited by height: 400 × 4 / 3 = 533.3 wide. The 1000 × 10 strip
    // scales to 600 × 6, and its height is then raised to 80.
    const Case cases[] = {
        {"landscape", QSizeF(4000, 3000), 0, QSizeF(1600.0 / 3.0, 400)},
        {"landscape turned once", QSizeF(4000, 3000), 1, QSizeF(300, 400)},
        {"three turns left take the turned size", QSizeF(4000, 3000), -3, QSizeF(300, 400)},
        {"two turns keep the size", QSizeF(4000, 3000), 2, QSizeF(1600.0 / 3.0, 400)},
        {"small icon is enlarged", QSizeF(16, 16), 0, QSizeF(400, 400)},
        {"thin strip keeps the minimum side", QSizeF(1000, 10), 0, QSizeF(600, 80)},
        {"no picture yet", std::nullopt, 0, QSizeF(420, 260)},
        {"degenerate picture fits as 4 by 3", QSizeF(1, 500), 0, QSizeF(1600.0 / 3.0, 400)},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const QSizeF size = fittedSize(testCase.image, testCase.turns, 600, 400);
        EXPECT_NEAR(size.width(), testCase.expected.width(), 1e-9);
        EXPECT_NEAR(size.height(), testCase.expected.height(), 1e-9);
    }
    // The 420 × 260 used without a picture is cut to a smaller box.
    EXPECT_EQ(fittedSize(std::nullopt, 0, 300, 200), QSizeF(300, 200));
}

TEST(FittedImageGeometryTest, ControlsRowWidthAndRotationAngle)
{
    // The row is at least 300 wide, or 460 with the flag, but the limit wins: 400.
    EXPECT_EQ(controlsWidth(200, false, 600), 300);
    EXPECT_EQ(controlsWidth(200, true, 600), 460);
    EXPECT_EQ(controlsWidth(200, true, 400), 400);
    EXPECT_EQ(controlsWidth(533, false, 600), 533);
    EXPECT_EQ(rotationDegrees(-3), -270);
    // Full circles drop out and the sign stays: -5 turns leave -1, so -90.
    EXPECT_EQ(rotationDegrees(-5), -90);
    EXPECT_EQ(rotationDegrees(5), 90);
    EXPECT_EQ(rotationDegrees(4), 0);
}
