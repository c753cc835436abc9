/*
 * Checks the share of the progress bar each scan phase fills, and in which phases the banner shows
 * when no scan is running.
 */
#include "duplicates/ScanProgressBanner.h"

#include <gtest/gtest.h>

namespace vellomar::duplicates {
namespace {

using Phase = core::ScanProgress::Phase;

TEST(ScanProgressBannerTest, FractionAndVisibilityFollowThePhase)
{
    // The counted hashing rows fit 0.1 + 0.7 * hashed / toHash: 50 of 100 gives 0.45, 100 of 100
    // gives 0.8. With 0 to hash there is no ratio, so a fixed 0.2 is expected. While a scan runs,
    // the banner shows in every phase listed.
    const struct {
        Phase phase;
        int hashed;
        int toHash;
        double fraction;
        bool visibleWhenIdle;
    } cases[] = {
        {Phase::idle, 0, 0, 0, false},       {Phase::enumerating, 0, 0, 0.05, false},
        {Phase::hashing, 0, 0, 0.2, false},  {Phase::hashing, 50, 100, 0.45, false},
        {Phase::hashing, 100, 100, 0.8, false}, {Phase::analyzing, 0, 0, 0.85, false},
        {Phase::autoCleaning, 0, 0, 0.95, false}, {Phase::finished, 0, 0, 1.0, true},
        {Phase::cancelled, 0, 0, 0, true},   {Phase::failed, 0, 0, 0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(core::rawValue(c.phase).toStdString());
        core::ScanProgress progress;
        progress.phase = c.phase;
        progress.filesHashed = c.hashed;
        progress.filesToHash = c.toHash;
        EXPECT_NEAR(ScanProgressBanner::progressFraction(progress), c.fraction, 1e-9);
        EXPECT_EQ(ScanProgressBanner::isVisibleFor(false, progress), c.visibleWhenIdle);
        EXPECT_TRUE(ScanProgressBanner::isVisibleFor(true, progress));
    }
}

} // namespace
} // namespace vellomar::duplicates
