#pragma once

#include <QString>

namespace vellomar::automation {

// The places an automated run owns: its fixture home and the seed folders it writes
// ("vellomar-ui-…" in the private temporary folder). A run may be pointed at a real folder
// (VELLOMAR_UI_FIXTURE_ROOT) to scan or copy from, but takes nothing away from it or from
// anywhere else. Paths are compared as written (standardized, no links followed): the scan
// never follows a link into a folder.
[[nodiscard]] bool isFixturePath(const QString &path);

// Whether an automatic clean-up may move `path`: always outside automated runs; in one, only
// a fixture file. The groups still show; a person decides about the rest.
[[nodiscard]] bool automaticCleanMayMove(const QString &path);

// Whether the Quarantine store at `storeRoot` holds nothing but fixtures, so an automated run
// may delete it with its suite: true when there is no store, or when every record of its
// manifest came from a fixture place. A store whose manifest cannot be read, or that holds
// files without one, may hold a user's file and is kept.
[[nodiscard]] bool storeHoldsOnlyFixtures(const QString &storeRoot);

} // namespace vellomar::automation
