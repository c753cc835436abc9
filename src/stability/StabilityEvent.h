#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

// One line of the stability history and the snapshots a sample holds. Plain values: they may
// cross threads freely.
namespace vellomar::stability {

// Stored as the case name. The monitor writes the first five; "gap" is only ever read.
enum class StabilitySampleKind { sample, sleep, wake, start, stop, gap };

[[nodiscard]] QString rawValue(StabilitySampleKind kind);
[[nodiscard]] std::optional<StabilitySampleKind> sampleKindFromRaw(const QString &raw);

// One application as one sample saw it; identified in lists by `pid`.
struct StabilityProcessSnapshot {
    int32_t pid = 0;
    QString name;                    // "App" when the application has no name of its own
    std::optional<QString> bundleID; // the desktop entry's id on this system
    double cpuPercent = 0;           // of the whole machine: 0 … 100 × cores
    int64_t residentBytes = 0;

    friend bool operator==(const StabilityProcessSnapshot &, const StabilityProcessSnapshot &) = default;
};

struct StabilityEvent {
    QDateTime ts;
    StabilitySampleKind kind = StabilitySampleKind::sample;
    std::optional<int64_t> freeBytes;
    std::optional<int64_t> physicalBytes;
    std::optional<int> thermalRaw; // 0 nominal, 1 fair, 2 serious, 3 critical
    std::optional<QList<StabilityProcessSnapshot>> topCPU;
    std::optional<QList<StabilityProcessSnapshot>> topRAM;
    std::optional<QString> note;

    friend bool operator==(const StabilityEvent &, const StabilityEvent &) = default;
};

} // namespace vellomar::stability
