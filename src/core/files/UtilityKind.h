#pragma once

#include <QString>

namespace vellomar::core {

// The six Maintain tools, in their order; their folder needs decide the access panels.
enum class UtilityKind { junkSweep, memoryRelief, stability, downloadsDust, diskAnalysis, storagePulse };

// The tool's name as the access panel shows it ("Junk Sweep", …).
[[nodiscard]] QString displayName(UtilityKind kind);

} // namespace vellomar::core
