/*
 * Maps each tool kind to its fixed English name in a switch without a default label, so compilers
 * that check enum switches can flag a kind left out.
 */
#include "core/files/UtilityKind.h"

namespace vellomar::core {

QString displayName(UtilityKind kind)
{
    switch (kind) {
    case UtilityKind::junkSweep: return QStringLiteral("Junk Sweep");
    case UtilityKind::memoryRelief: return QStringLiteral("Memory Relief");
    case UtilityKind::stability: return QStringLiteral("Stability");
    case UtilityKind::downloadsDust: return QStringLiteral("Downloads Dust");
    case UtilityKind::diskAnalysis: return QStringLiteral("Disk Analysis");
    case UtilityKind::storagePulse: return QStringLiteral("Storage Pulse");
    }
    return {};
}

} // namespace vellomar::core
