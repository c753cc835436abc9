#pragma once

#include "utilities/JunkCatalog.h"

#include "core/files/RemovalGate.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace vellomar::utilities {

// What a UtilityEngine is pointed at, fixed at construction. Every override is absent in the
// application; tests set them to point the tools at fixture folders.
struct UtilityEngineSettings {
    // An automated run: no access probes or panels (the fixture home is always readable), no
    // crash reports exported from the system's journal, and the tools leave out the places a
    // fixture home never has (iOS backups, the Library stand-ins and /Applications for Disk
    // Analysis). The owner that builds the screen passes the run's policy.
    bool automatedRun = false;
    // Junk Sweep scans exactly these roots, in this order, without its Library check.
    std::optional<QList<JunkCatalog::Root>> junkRootsOverride;
    // Downloads Dust scans this folder, without its access probe.
    std::optional<QString> downloadsDirectoryOverride;
    // Disk Analysis scans these roots.
    std::optional<QStringList> diskRootsOverride;
    // Disk Analysis keeps rows of at least this many bytes.
    std::optional<int64_t> diskMinBytesOverride;
    // The gate every move to the Trash passes; the engine makes one (on the default
    // Quarantine) when none is given.
    std::shared_ptr<const core::RemovalGate> removalGate;
    // Called on the worker each time it queues a progress value or an outcome for the
    // receiver's thread, before it is delivered there; tests use it to know a hand-over is
    // pending. Absent in the application.
    std::function<void()> handedOver;
};

} // namespace vellomar::utilities
