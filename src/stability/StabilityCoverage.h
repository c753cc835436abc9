#pragma once

#include "stability/StabilityEvent.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace vellomar::stability {

// How much monitoring time the history really holds. Computed fresh, never stored.
struct StabilityCoverage {
    double recordedSeconds = 0; // covered by neighbouring samples at most 180 s apart
    double wallSeconds = 0;     // first sample to the end of the window
    double gapSeconds = 0;      // the part of the window without usable samples
    int sampleCount = 0;
    std::optional<QDateTime> firstSampleAt;
    std::optional<QDateTime> lastSampleAt;
    bool monitorEnabled = false;
    bool monitorPaused = false;

    friend bool operator==(const StabilityCoverage &, const StabilityCoverage &) = default;

    // Every number 0, no dates, both flags false.
    [[nodiscard]] static StabilityCoverage empty() { return {}; }

    // Pure. The window ends at `now` while the monitor is on, else at the latest sample;
    // events may come in any order.
    [[nodiscard]] static StabilityCoverage compute(const QList<StabilityEvent> &events, const QDateTime &now,
                                                   bool monitorEnabled, bool monitorPaused);

    // "3h 12m recorded · 41m gaps · 190 samples", or the invitation to start the monitor.
    [[nodiscard]] QString describe() const;

    // "2d 3h", "5h 0m", "12m", "59s": seconds rounded half away from zero, negative as 0.
    [[nodiscard]] static QString durationText(double seconds);
};

} // namespace vellomar::stability
