#pragma once

#include "platform/SystemReadings.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace vellomar::platform {

// One process's cumulative CPU time and resident memory.
struct ProcessUsage {
    uint64_t cpuNanoseconds = 0; // user + system time since the process started
    int64_t residentBytes = 0;
};

// Readings of processes and of the machine from /proc and /sys/class/thermal. The roots can
// point at prepared trees so tests pose any machine. Any thread; every call reads afresh.
class ProcessProbes final {
public:
    explicit ProcessProbes(QString procRoot = QStringLiteral("/proc"),
                           QString thermalRoot = QStringLiteral("/sys/class/thermal"));

    // From <proc>/<pid>/stat (utime + stime, clock ticks) and statm (resident pages); none
    // when the process is gone or its files do not read as expected.
    [[nodiscard]] std::optional<ProcessUsage> usage(int32_t pid) const;
    // "MemFree" and "MemTotal" of <proc>/meminfo, in bytes.
    [[nodiscard]] std::optional<int64_t> freeMemoryBytes() const;
    [[nodiscard]] std::optional<int64_t> physicalMemoryBytes() const;
    [[nodiscard]] ThermalState thermalState() const;

    // The processors this process may run on (sched_getaffinity), at least 1.
    [[nodiscard]] static int processorCount();

    // Clock ticks to nanoseconds without overflowing for any tick count.
    [[nodiscard]] static uint64_t ticksToNanoseconds(uint64_t ticks, uint64_t ticksPerSecond);

private:
    [[nodiscard]] std::optional<int64_t> memInfoBytes(const char *key) const;

    QString m_procRoot;
    QString m_thermalRoot;
};

} // namespace vellomar::platform
