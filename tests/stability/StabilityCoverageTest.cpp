/*
 * Feeds hand-made event histories to the coverage calculation and checks the recorded, wall and
 * gap seconds together with the sentence shown to the user. Event times are offsets in seconds
 * from one fixed origin, and "now" is passed in the same way, so the expected numbers can be
 * worked out by hand. The main table covers the limits and the odd histories; the other tests
 * cover a history without samples, events out of order and the wording of durations.
 */
#include "stability/StabilityCoverage.h"

#include <gtest/gtest.h>

using namespace vellomar::stability;

namespace {

const QDateTime kOrigin = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);

// Works in milliseconds so that half seconds survive: at(180.5) is 180500 ms after the origin. A
// negative offset gives a time before it.
StabilityEvent at(double seconds, StabilitySampleKind kind = StabilitySampleKind::sample)
{
    StabilityEvent event;
    event.ts = kOrigin.addMSecs(static_cast<qint64>(seconds * 1000));
    event.kind = kind;
    return event;
}

} // namespace

TEST(StabilityCoverage, EmptyHistoryKeepsTheSavedFlagsAndInvitesToStart)
{
    // The history holds a start event but no sample, and that counts as empty: apart from the two
    // saved flags, the result equals a default-made coverage.
    const StabilityCoverage coverage = StabilityCoverage::compute({at(5, StabilitySampleKind::start)}, kOrigin, true, true);
    StabilityCoverage expected;
    expected.monitorEnabled = true;
    expected.monitorPaused = true;
    EXPECT_EQ(coverage, expected);
    EXPECT_EQ(coverage.describe(), QStringLiteral("No samples yet — start the background monitor and leave it running."));
}

TEST(StabilityCoverage, TableOfHistories)
{
    using K = StabilitySampleKind;
    struct Case {
        const char *name;
        QList<StabilityEvent> events;
        // Ends the wall time only while the monitor is enabled. With it off, the window ends at
        // the last sample, so one sample at 0 and a now of 900 still give a wall time of 0.
        double now;
        bool enabled;
        double recorded, wall, gaps;
        const char *line;
    };
    // A step between neighbouring samples counts as recorded up to 180 s. For samples at 0, 60,
    // 120 and 400 the steps are 60, 60 and 280, so 120 s are recorded and 280 s are a gap in a
    // wall time of 400 s. Stop to start and sleep to wake are offline time even inside a counted
    // step: with samples at 0 and 100 and a stop from 10 to 90, all 100 s are recorded and 80 s
    // are still reported as gaps. Wall time starts at the first sample, which caps 500 offline
    // seconds at 60.
    const Case cases[] = {
        {"one sample, monitor off", {at(0)}, 900, false, 0, 0, 0, "0s recorded · 0s gaps · 1 sample"},
        {"one sample 10 minutes ago, monitor on", {at(0)}, 600, true, 0, 600, 600, "0s recorded · 10m gaps · 1 sample"},
        {"a 280 s step is dropped", {at(0), at(60), at(120), at(400)}, 400, false, 120, 400, 280,
         "2m recorded · 4m gaps · 4 samples"},
        {"exactly 180 s counts", {at(0), at(180)}, 180, false, 180, 180, 0, "3m recorded · 0s gaps · 2 samples"},
        {"180.5 s does not", {at(0), at(180.5)}, 180.5, false, 0, 180.5, 180.5, "0s recorded · 3m gaps · 2 samples"},
        {"equal times add nothing", {at(0), at(0), at(60)}, 60, false, 60, 60, 0, "1m recorded · 0s gaps · 3 samples"},
        {"stop and start between close samples is a gap",
         {at(0), at(10, K::stop), at(90, K::start), at(100)}, 100, false, 100, 100, 80,
         "1m recorded · 1m gaps · 2 samples"},
        {"sleep without wake adds nothing", {at(0), at(30, K::sleep), at(60)}, 60, false, 60, 60, 0,
         "1m recorded · 0s gaps · 2 samples"},
        {"wake without sleep is ignored", {at(0), at(30, K::wake), at(60)}, 60, false, 60, 60, 0,
         "1m recorded · 0s gaps · 2 samples"},
        {"sleep then wake is offline", {at(0), at(10, K::sleep), at(50, K::wake), at(60)}, 60, false, 60, 60, 40,
         "1m recorded · 40s gaps · 2 samples"},
        {"gap events take part in nothing", {at(0), at(30, K::gap), at(60)}, 60, false, 60, 60, 0,
         "1m recorded · 0s gaps · 2 samples"},
        {"offline time never exceeds the window", {at(0, K::stop), at(500, K::start), at(500), at(560)}, 560, false, 60,
         60, 60, "1m recorded · 1m gaps · 2 samples"},
        {"a clock behind the samples gives no negative wall time", {at(0), at(60)}, -100, true, 60, 0, 0,
         "1m recorded · 0s gaps · 2 samples"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const StabilityCoverage coverage = StabilityCoverage::compute(c.events, at(c.now).ts, c.enabled, false);
        EXPECT_DOUBLE_EQ(coverage.recordedSeconds, c.recorded);
        EXPECT_DOUBLE_EQ(coverage.wallSeconds, c.wall);
        EXPECT_DOUBLE_EQ(coverage.gapSeconds, c.gaps);
        EXPECT_EQ(coverage.describe(), QString::fromUtf8(c.line));
    }
}

TEST(StabilityCoverage, OrderOfTheFileDoesNotMatter)
{
    using K = StabilitySampleKind;
    // Only samples are counted, so these six events give a sample count of 4. The window runs on
    // to 500 because the monitor is enabled.
    const QList<StabilityEvent> sorted{at(0), at(10, K::stop), at(60), at(90, K::start), at(100), at(400)};
    const QList<StabilityEvent> shuffled{at(400), at(90, K::start), at(0), at(100), at(60), at(10, K::stop)};
    const auto a = StabilityCoverage::compute(sorted, at(500).ts, true, false);
    const auto b = StabilityCoverage::compute(shuffled, at(500).ts, true, false);
    // Compares the whole result, so a field that depended on file order would show up here.
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.firstSampleAt, at(0).ts);
    EXPECT_EQ(a.lastSampleAt, at(400).ts);
    EXPECT_EQ(a.sampleCount, 4);
}

TEST(StabilityCoverage, DurationTexts)
{
    // Seconds are rounded first, then cut down to the units shown: 59.5 becomes 60 and reads "1m",
    // while 3599 stays below the hour and reads "59m". From one hour on there are two units, and a
    // zero second unit is kept, as in "5h 0m". Negative values and values too large to convert,
    // such as 1e300, read "0s".
    const std::pair<double, const char *> cases[] = {
        {59.4, "59s"}, {59.5, "1m"}, {3599, "59m"}, {3600, "1h 0m"}, {86399, "23h 59m"}, {86400, "1d 0h"},
        {-5, "0s"},    {0, "0s"},    {2 * 86400 + 3 * 3600 + 59, "2d 3h"}, {5 * 3600 + 30, "5h 0m"},
        {1e300, "0s"},
    };
    for (const auto &[seconds, text] : cases) {
        SCOPED_TRACE(seconds);
        EXPECT_EQ(StabilityCoverage::durationText(seconds), QString::fromUtf8(text));
    }
}
