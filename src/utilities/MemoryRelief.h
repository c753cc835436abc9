#pragma once

#include "platform/RunningApplications.h"
#include "platform/SystemReadings.h"
#include "utilities/UtilityOperation.h"

#include <QList>
#include <QSet>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

// Memory Relief: the user's running applications with the memory each holds, and asking the
// chosen ones to quit. An application is only ever asked (its windows get the window manager's
// close request), never forced, so one with unsaved work shows its save prompt or stays open,
// and is then not counted.
namespace vellomar::utilities {

// What Memory Relief reads, replaceable so tests can pose any desktop. Default-made values read
// the real system.
struct MemorySources {
    std::shared_ptr<const platform::RunningApplications> applications;
    std::function<int64_t(int32_t pid)> residentBytes;     // 0 when it cannot be read
    std::function<platform::ThermalState()> thermalState;
    int32_t ownPid = 0;
    // Sleeps between the polls of a quit; returns false when the run must stop waiting.
    std::function<bool(std::chrono::milliseconds)> sleep;

    [[nodiscard]] static MemorySources system();
};

inline constexpr int kMemoryAppLimit = 40;
inline constexpr std::chrono::milliseconds kQuitTimeout{2500};
inline constexpr std::chrono::milliseconds kQuitPollInterval{100};

// "Cool", "Warm", "Hot", "Critical".
[[nodiscard]] QString thermalStateText(platform::ThermalState state);

struct MemorySnapshot {
    platform::ThermalState thermal = platform::ThermalState::nominal;
    QList<MemoryAppEntry> apps; // largest resident memory first, ties in listing order, at most 40
};

// The applications other than this process and the excluded identifiers, each with a name,
// unselected. Rows that would share a name carry their window's title after it ("XTerm —
// notes") when no other of them has that title, else their pid ("XTerm (1234)").
[[nodiscard]] MemorySnapshot memorySnapshot(const MemorySources &sources,
                                            const QSet<QString> &excluded = platform::ownApplicationIdentifiers());

struct QuitOutcome {
    int asked = 0;
    int closed = 0;
    int64_t freedBytes = 0; // resident bytes of the closed ones, read just before asking

    friend bool operator==(const QuitOutcome &, const QuitOutcome &) = default;
};

// Asks each of `apps` that is still running as the same process (pid and start time; never
// this process) to quit, then polls every 100 ms until all asked have gone or `timeout` has
// passed. An application counts as closed when its process is gone, a zombie, or its pid now
// belongs to another process.
[[nodiscard]] QuitOutcome quitAndWait(const QList<MemoryAppEntry> &apps, std::chrono::milliseconds timeout,
                                      const MemorySources &sources);

// The Memory Relief scan: "Reading memory…", then "Thermal state: <text>" and the report.
[[nodiscard]] UtilityReport scanMemory(const MemorySources &sources, const ProgressSink &progress);

// Asks the report's selected applications to quit: "Asking apps to quit…", then the short text
// ("Quit <k> app(s)" or "Quit <k> of <n> — <n-k> still open") with the freed bytes, and the
// report with a fresh unselected list, bytesFreed and the long note; bytesFound stays.
[[nodiscard]] UtilityReport quitApps(const UtilityReport &report, const MemorySources &sources,
                                     const ProgressSink &progress);

} // namespace vellomar::utilities
