/*
 * Turns a utility kind into its fixed English title, and forwards the home folder lookup to the
 * platform layer.
 */
#include "core/quarantine/UtilityKind.h"

#include "platform/AppPaths.h"
#include "core/quarantine/FolderChoosers.h"
#include "platform/FileOps.h"
#include "platform/HomeLayout.h"

#include <QDir>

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
    // A value with no case above ends here as a null string; without a default label, compilers
    // can warn of an unhandled enumerator.
    return {};
}

QString userHomeForLibrary() { return platform::HomeLayout::libraryHome(); }

} // namespace vellomar::core
