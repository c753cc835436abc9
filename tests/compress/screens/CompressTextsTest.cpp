/*
 * Checks the wording and numbers of the compress screen through plain functions, with no window or
 * engine. Each test feeds a table of inputs, or one progress value filled in by steps, and
 * compares the text or number that comes back.
 */
#include "compress/screens/CompressTexts.h"

#include <gtest/gtest.h>

#include <limits>

using namespace vellomar::compress;
using namespace vellomar::compress::screens;

TEST(CompressTexts, TheBreakdownNamesOnlyTheKindsThereAre)
{
    const struct {
        int photos, videos;
        const char *text;
    } cases[] = {{1, 2, "1 photo · 2 videos"}, {2, 0, "2 photos"}, {0, 1, "1 video"}, {0, 0, ""}};
    for (const auto &testCase : cases)
        EXPECT_EQ(queueBreakdown(testCase.photos, testCase.videos), QString::fromUtf8(testCase.text));
}

TEST(CompressTexts, TheRunLabelCountsEveryRunnableRow)
{
    // With nothing to run the label is the bare verb. Otherwise the count picks singular or
    // plural, and the treatment picks both verb and noun.
    const struct {
        int runnable;
        PhotoTreatment treatment;
        const char *text;
    } cases[] = {
        {0, PhotoTreatment::compress, "Compress"},       {0, PhotoTreatment::stillOnly, "Convert"},
        {1, PhotoTreatment::compress, "Compress 1 file"}, {3, PhotoTreatment::compress, "Compress 3 files"},
        {1, PhotoTreatment::stillOnly, "Convert 1 photo"}, {2, PhotoTreatment::stillOnly, "Convert 2 photos"},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(runLabel(testCase.runnable, testCase.treatment), QString::fromUtf8(testCase.text));
}

TEST(CompressTexts, QualityPercentAndItsDescription)
{
    // The description is chosen from the rounded percent, not from the raw quality: 0.695 becomes
    // 70 and so reads like 0.70. Not-a-number becomes 0 percent.
    const struct {
        double quality;
        int percent;
        const char *startsWith;
    } cases[] = {
        {0.40, 40, "Small files"}, {0.45, 45, "The usual choice"}, {0.65, 65, "The usual choice"},
        {0.70, 70, "Close to the original"}, {0.695, 70, "Close to the original"},
        // Only an edited preferences store holds these; they show without failing.
        {3.0, 300, "Close to the original"}, {-0.2, -20, "Small files"},
        {std::numeric_limits<double>::quiet_NaN(), 0, "Small files"},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.quality);
        EXPECT_EQ(qualityPercent(testCase.quality), testCase.percent);
        EXPECT_TRUE(qualityDescription(qualityPercent(testCase.quality)).startsWith(QString::fromUtf8(testCase.startsWith)));
    }
}

TEST(CompressTexts, TheRunFractionCountsTheFileUnderWayAndStopsAtOne)
{
    CompressionProgress progress;
    EXPECT_EQ(runFraction(progress), 0);
    progress.total = 4;
    progress.processed = 1;
    progress.currentFraction = 0.5;
    // One file done and half of the next, out of four: (1 + 0.5) / 4 = 0.375.
    EXPECT_DOUBLE_EQ(runFraction(progress), 0.375);
    // The half file is still set here, so the plain sum would be 4.5 / 4 = 1.125; the result is
    // held at 1.
    progress.processed = 4;
    EXPECT_EQ(runFraction(progress), 1);
}
