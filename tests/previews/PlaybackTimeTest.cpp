/*
 * Compares a table of second counts, including negative, non-finite and huge ones, with their
 * minutes:seconds text.
 */
#include "previews/PlaybackTime.h"

#include <gtest/gtest.h>

#include <limits>

using vellomar::previews::formatPlaybackTime;

TEST(PlaybackTimeTest, FormatsRoundedMinutesAndSeconds)
{
    struct Case {
        double seconds;
        const char *expected;
    };
    // Rounding comes before the split, so 59.5 becomes 60 and then 1:00. There is no hour field:
    // 3725 is 62 × 60 + 5. 1e300 is capped at the largest signed 64-bit integer,
    // 9223372036854775807, which leaves 7 seconds over.
    const Case cases[] = {
        {0, "0:00"},
        {59.5, "1:00"},
        {61.49, "1:01"},
        {3600, "60:00"},
        {3725, "62:05"},
        {0.5, "0:01"},
        {-1, "0:00"},
        {std::numeric_limits<double>::quiet_NaN(), "0:00"},
        {std::numeric_limits<double>::infinity(), "0:00"},
        {1e300, "153722867280912930:07"},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.seconds);
        EXPECT_EQ(formatPlaybackTime(testCase.seconds).toStdString(), testCase.expected);
    }
}
