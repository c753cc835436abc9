#pragma once

#include <QString>

#include <cstdint>
#include <functional>

namespace vellomar::platform {

// How hot the machine runs, from cool to about to throttle hard.
enum class ThermalState { nominal, fair, serious, critical };

// The resident memory of this process in bytes, from /proc/self/statm; 0 when unreadable.
[[nodiscard]] uint64_t residentMemoryBytes();

// The hottest thermal zone under /sys/class/thermal measured against its own trip points:
// at or past a "critical" trip is critical, past a "hot" trip serious, past a "passive" trip
// fair. Nominal when no zone can be read.
[[nodiscard]] ThermalState currentThermalState();
// The same for the zones under another root (a prepared tree in tests).
[[nodiscard]] ThermalState thermalStateUnder(const QString &root);

// The two readings housekeeping takes each pass, replaceable so tests can pose any memory
// pressure or temperature. Default-made values read the real system.
struct SystemReadings {
    std::function<uint64_t()> residentMemory = residentMemoryBytes;
    std::function<ThermalState()> thermalState = currentThermalState;
};

} // namespace vellomar::platform
