#pragma once

#include "core/files/RemovalGate.h"
#include "utilities/ApplicationPlaces.h"
#include "utilities/UtilityEngineSettings.h"
#include "utilities/UtilityOperation.h"

#include <QString>
#include <QStringList>

// The clean of Junk Sweep and Downloads Dust: the selected items of a report go to the Trash
// one by one, and a report of what is left comes back. Synchronous; runs on the engine's worker.
namespace vellomar::utilities {

// Where a clean of one tool may act, worked out afresh from the folders the tool lists. A
// report handed back by a caller is never trusted to name only such places.
class CleanableScope final {
public:
    // The scope of `tool` under `settings`: the junk roots or the Downloads folder. Every other
    // tool lists nothing that can be moved.
    [[nodiscard]] static CleanableScope forTool(UtilityKind tool, const UtilityEngineSettings &settings);

    // True only for a direct entry of a listed root (or a junk root that a sweep may list
    // whole) that is not a link, not hidden, not protected and neither is nor holds one of
    // the application's folders.
    [[nodiscard]] bool allows(const QString &path) const;

private:
    QStringList m_entryParents;   // folders whose direct entries may move
    QStringList m_wholeRoots;     // folders that may move whole
    QString m_cachesRoot;         // whose system cache names stay
    bool m_junk = false;
    ApplicationPlaces m_places;
};

// Moves the selected items of `report` to the utilities' Trash through `gate`, each only as
// the scan listed it: an item that cannot be moved, that `scope` does not allow, that the gate
// refuses (protected, or changed since the scan) stays in the result, still selected. The
// bytes reported are those the gate measured as each item left, never the report's figures;
// they were moved to the Trash, not freed. Items moved before a cancel stay in the Trash; a
// cancel during an item's copy across file systems ends that copy and leaves the item where
// it was; a cancel returns none. The note names the first refusal ("… changed since the scan — scan
// again").
[[nodiscard]] Cancellable<UtilityReport> moveToTrash(const UtilityReport &report, UtilityKind kind,
                                                     const CleanableScope &scope, const core::RemovalGate &gate,
                                                     const ProgressSink &progress, const CancelTest &isCancelled);

} // namespace vellomar::utilities
