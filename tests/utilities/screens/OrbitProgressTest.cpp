/*
 * Pins how a progress value becomes what the orbit shows: the arc, the centre and status texts,
 * the motion and the frame timer. The style functions depend only on their arguments, so tables of
 * phases and expected results cover them. OrbitRing is the one object with state here:
 * setProgress() starts or stops its timer according to the phase.
 */
#include "utilities/screens/OrbitProgressStyle.h"
#include "utilities/screens/OrbitProgressView.h"

#include "platform/ByteCountText.h"

#include <gtest/gtest.h>

using namespace vellomar;
using namespace vellomar::utilities;
using namespace vellomar::utilities::orbit;

namespace {

UtilityProgress progressOf(UtilityPhase phase, double fraction = 0.5, int64_t found = 0, int64_t freed = 0,
                           QString message = {}, QString path = {})
{
    // The model holds the path before the message, the reverse of this helper's parameters. Both
    // are strings, so a mix-up would still compile.
    return {phase, fraction, found, freed, std::move(path), std::move(message)};
}

} // namespace

TEST(OrbitProgress, ArcPerPhase)
{
    using P = UtilityPhase;
    // The first value of each style is the fraction held within limits set by the phase: scanning
    // turns 0.01 into 0.12 and 1.0 into 0.92, while cleaning turns 0.01 into 0.15 and 1.7 into
    // 1.0. Idle, ready and finished show a set value instead, such as 0.08 for idle despite a
    // fraction of 0.7.
    const struct {
        P phase;
        double fraction;
        ArcStyle style;
    } cases[] = {
        {P::idle, 0.7, {0.08, ArcColor::dimAccent, false, 0.55, 0.4}},
        {P::scanning, 0.01, {0.12, ArcColor::dimAccent, true, 0.95, 0.55}},
        {P::scanning, 0.5, {0.5, ArcColor::dimAccent, true, 0.95, 0.55}},
        {P::scanning, 1.0, {0.92, ArcColor::dimAccent, true, 0.95, 0.55}},
        {P::ready, 0.2, {1.0, ArcColor::accent, false, 0.35, 0.25}},
        {P::cleaning, 0.01, {0.15, ArcColor::dimAccent, false, 0.95, 0.55}},
        {P::cleaning, 1.7, {1.0, ArcColor::dimAccent, false, 0.95, 0.55}},
        {P::finished, 0.0, {1.0, ArcColor::accent, false, 0.35, 0.25}},
        {P::failed, 0.03, {0.08, ArcColor::orange, false, 0.55, 0.4}},
        {P::cancelled, 0.6, {0.6, ArcColor::secondary, false, 0.55, 0.4}},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(rawValue(entry.phase).toStdString() + " " + std::to_string(entry.fraction));
        EXPECT_EQ(arcStyle(progressOf(entry.phase, entry.fraction)), entry.style);
    }
}

TEST(OrbitProgress, CentreTextsPerPhase)
{
    using P = UtilityPhase;
    const QString found = platform::formatByteCount(5'000'000);
    const QString freed = platform::formatByteCount(2'000'000);
    // Missing access replaces the texts in the idle and ready rows only; a running scan and a
    // failure keep their own. Finished chooses by the bytes freed: with 0 it shows what was found,
    // otherwise what was freed.
    const struct {
        P phase;
        int64_t freedBytes;
        bool needsAccess;
        QString value;
        QString unit;
    } cases[] = {
        {P::idle, 0, false, QStringLiteral("Ready"), QString()},
        {P::idle, 0, true, QStringLiteral("Access"), QStringLiteral("needed")},
        {P::scanning, 0, true, found, QStringLiteral("found")},
        {P::ready, 0, false, found, QStringLiteral("ready")},
        {P::ready, 0, true, QStringLiteral("Access"), QStringLiteral("needed")},
        {P::cleaning, 2'000'000, false, freed, QStringLiteral("freed")},
        {P::finished, 0, false, found, QStringLiteral("done")},
        {P::finished, 2'000'000, false, freed, QStringLiteral("freed")},
        {P::failed, 0, true, QStringLiteral("Failed"), QStringLiteral("error")},
        {P::cancelled, 0, false, QStringLiteral("Stopped"), QStringLiteral("stopped")},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(rawValue(entry.phase).toStdString() + (entry.needsAccess ? " access" : ""));
        const UtilityProgress progress = progressOf(entry.phase, 0.5, 5'000'000, entry.freedBytes);
        EXPECT_EQ(valueText(progress, entry.needsAccess), entry.value);
        EXPECT_EQ(unitText(progress, entry.needsAccess), entry.unit);
    }
}

TEST(OrbitProgress, StatusTextFallsBackToTheWordOfThePhase)
{
    EXPECT_EQ(statusText(progressOf(UtilityPhase::idle)), QStringLiteral("Vell Orbit idle"));
    EXPECT_EQ(statusText(progressOf(UtilityPhase::failed)), QStringLiteral("Something went wrong"));
    EXPECT_EQ(statusText(progressOf(UtilityPhase::ready, 1, 0, 0, QStringLiteral("Scan complete · 1 kB"))),
              QStringLiteral("Scan complete · 1 kB"));
    // Joins the status text and the centre value with a comma.
    EXPECT_EQ(accessibleValue(progressOf(UtilityPhase::idle), false), QStringLiteral("Vell Orbit idle, Ready"));
    // The path shows only while work runs.
    EXPECT_TRUE(showsCurrentPath(progressOf(UtilityPhase::scanning, 0.3, 0, 0, {}, QStringLiteral("/x"))));
    EXPECT_FALSE(showsCurrentPath(progressOf(UtilityPhase::ready, 1, 0, 0, {}, QStringLiteral("/x"))));
}

TEST(OrbitProgress, OrbitsTurnOnlyWhileWorkRuns)
{
    // With no work running the result is one fixed pose, whatever time is passed in.
    EXPECT_EQ(motionAt(12.5, false), (Motion{1.0, 0.0, 20.0}));
    const Motion quarter = motionAt(0.25, true);
    EXPECT_DOUBLE_EQ(quarter.outerDegrees, 35.0);  // 140 degrees a second, clockwise
    EXPECT_DOUBLE_EQ(quarter.innerDegrees, -40.0); // 160 the other way
    // Samples three seconds in steps of 0.1. The 1e-12 absorbs rounding where the pulse reaches
    // its full swing of 0.03.
    for (double t = 0; t < 3; t += 0.1) {
        const double pulse = motionAt(t, true).pulse;
        EXPECT_LE(std::abs(pulse - 1.0), 0.03 + 1e-12);
    }
}

TEST(OrbitProgress, TheFrameTimerRunsOnlyWhileScanningOrCleaning)
{
    OrbitRing ring(220);
    EXPECT_FALSE(ring.isAnimating());
    ring.setProgress(progressOf(UtilityPhase::scanning), false);
    EXPECT_TRUE(ring.isAnimating());
    // Integer division makes 33 ms the shortest interval allowed.
    EXPECT_GE(ring.frameInterval(), 1000 / 30); // at most 30 frames a second
    // A resting phase follows each working one, so the same ring is seen to stop, start again and
    // stop once more.
    ring.setProgress(progressOf(UtilityPhase::ready), false);
    EXPECT_FALSE(ring.isAnimating());
    ring.setProgress(progressOf(UtilityPhase::cleaning), false);
    EXPECT_TRUE(ring.isAnimating());
    ring.setProgress(progressOf(UtilityPhase::cancelled), false);
    EXPECT_FALSE(ring.isAnimating());
}
