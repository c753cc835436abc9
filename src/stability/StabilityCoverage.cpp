/*
 * Measures how much of the monitored time the samples cover and puts the result into words.
 * `compute` sorts the events, takes the window from the samples alone, adds up the short steps
 * between them, and then weighs the uncovered rest against the time that stop, start, sleep and
 * wake events report as offline. `describe` works only on the finished numbers and formats both
 * durations through `durationText`.
 */
#include "stability/StabilityCoverage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace vellomar::stability {
namespace {

// Neighbouring samples further apart than this did not watch the time between them.
constexpr double kMaximumStepSeconds = 180;

double secondsBetween(const QDateTime &from, const QDateTime &to)
{
    return static_cast<double>(from.msecsTo(to)) / 1000.0;
}

// Takes its own copy, so the caller's list keeps its order. Events with equal times stay as they
// came, which keeps a sleep and wake of the same moment in sequence.
QList<StabilityEvent> sortedByTime(QList<StabilityEvent> events)
{
    std::stable_sort(events.begin(), events.end(),
                     [](const StabilityEvent &a, const StabilityEvent &b) { return a.ts < b.ts; });
    return events;
}

// Time between a stop and the next start, and between a sleep and the next wake.
double offlineSeconds(const QList<StabilityEvent> &sortedEvents)
{
    // Each mark is an open interval waiting for its partner. A second sleep before a wake moves
    // the mark, so time counts from the latest one; a wake without a sleep, or a sleep never
    // followed by a wake, adds nothing. Stop and start work the same way.
    std::optional<QDateTime> sleepMark;
    std::optional<QDateTime> stopMark;
    double offline = 0;
    for (const StabilityEvent &event : sortedEvents) {
        switch (event.kind) {
        case StabilitySampleKind::sleep:
            sleepMark = event.ts;
            break;
        case StabilitySampleKind::wake:
            if (sleepMark) {
                offline += std::max(0.0, secondsBetween(*sleepMark, event.ts));
                sleepMark.reset();
            }
            break;
        case StabilitySampleKind::stop:
            stopMark = event.ts;
            break;
        case StabilitySampleKind::start:
            if (stopMark) {
                offline += std::max(0.0, secondsBetween(*stopMark, event.ts));
                stopMark.reset();
            }
            break;
        case StabilitySampleKind::sample:
        case StabilitySampleKind::gap:
            break;
        }
    }
    return offline;
}

} // namespace

StabilityCoverage StabilityCoverage::compute(const QList<StabilityEvent> &events, const QDateTime &now,
                                             bool monitorEnabled, bool monitorPaused)
{
    StabilityCoverage coverage;
    coverage.monitorEnabled = monitorEnabled;
    coverage.monitorPaused = monitorPaused;

    const QList<StabilityEvent> sorted = sortedByTime(events);
    QList<QDateTime> samples;
    for (const StabilityEvent &event : sorted) {
        if (event.kind == StabilitySampleKind::sample)
            samples.append(event.ts);
    }
    // Without samples there is no window: only the two flags are set, and the zero count makes
    // `describe` show its invitation.
    if (samples.isEmpty())
        return coverage;

    const QDateTime &first = samples.first();
    const QDateTime &last = samples.last();
    const QDateTime end = monitorEnabled ? now : last;
    // Clamped because `now` may lie before the first sample, for example after the clock was set
    // back.
    coverage.wallSeconds = std::max(0.0, secondsBetween(first, end));
    for (qsizetype i = 1; i < samples.size(); ++i) {
        const double step = secondsBetween(samples.at(i - 1), samples.at(i));
        // A step counts whole or not at all: 180 s adds 180, 181 s adds nothing. With samples at
        // 0, 60 and 400 s and the monitor off, the window is 400 s, of which 60 are recorded and
        // 340 are not.
        if (step > 0 && step <= kMaximumStepSeconds)
            coverage.recordedSeconds += step;
    }
    const double unrecorded = std::max(0.0, coverage.wallSeconds - coverage.recordedSeconds);
    // Takes the larger of the two figures, since they may describe the same time and a sum would
    // count it twice. Samples at 0 and 120 s with a sleep from 10 to 110 s leave nothing
    // unrecorded, yet give a gap of 100 s; recorded and gap time can therefore exceed the window
    // together. The cap is needed because offline time may lie before the first sample.
    coverage.gapSeconds = std::min(coverage.wallSeconds, std::max(unrecorded, offlineSeconds(sorted)));
    coverage.sampleCount = static_cast<int>(samples.size());
    coverage.firstSampleAt = first;
    coverage.lastSampleAt = last;
    return coverage;
}

QString StabilityCoverage::describe() const
{
    if (sampleCount == 0)
        return QStringLiteral("No samples yet — start the background monitor and leave it running.");
    return durationText(recordedSeconds) + QStringLiteral(" recorded · ") + durationText(gapSeconds)
        + QStringLiteral(" gaps · ") + QString::number(sampleCount)
        + (sampleCount == 1 ? QStringLiteral(" sample") : QStringLiteral(" samples"));
}

QString StabilityCoverage::durationText(double seconds)
{
    // std::round rounds halves away from zero. Anything that is not a sensible duration
    // (not finite, beyond 64 bits) reads as nothing rather than overflowing.
    const double rounded = std::round(seconds);
    // The int64_t maximum becomes 2^63 as a double, so the strict comparison keeps the cast below
    // in range.
    const bool usable = std::isfinite(rounded) && rounded > 0
        && rounded < static_cast<double>(std::numeric_limits<int64_t>::max());
    const int64_t s = usable ? static_cast<int64_t>(rounded) : 0;
    // Shows at most two units and drops the rest without rounding: 93599 s gives "1d 1h", although
    // 59 minutes remain. Rounding to whole seconds came first, so 59.5 s reads "1m", not "60s".
    if (s >= 86400)
        return QStringLiteral("%1d %2h").arg(s / 86400).arg((s % 86400) / 3600);
    if (s >= 3600)
        return QStringLiteral("%1h %2m").arg(s / 3600).arg((s % 3600) / 60);
    if (s >= 60)
        return QStringLiteral("%1m").arg(s / 60);
    return QStringLiteral("%1s").arg(s);
}

} // namespace vellomar::stability
