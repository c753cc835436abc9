#pragma once

#include "utilities/JunkCatalog.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace vellomar::utilities {

// What a UtilityEngine is pointed at, fixed at construction. Every override is absent in the
// application; tests set them to point the tools at fixture folders.
struct UtilityEngineSettings {
    // Junk Sweep scans exactly these roots, in this order, without its Library check.
    std::optional<QList<JunkCatalog::Root>> junkRootsOverride;
    // Downloads Dust scans this folder, without its access probe.
    std::optional<QString> downloadsDirectoryOverride;
    // Disk Analysis scans these roots.
    std::optional<QStringList> diskRootsOverride;
    // Disk Analysis keeps rows of at least this many bytes.
    std::optional<int64_t> diskMinBytesOverride;
};

} // namespace vellomar::utilities
