#pragma once

#include "core/QuarantineRecord.h"

#include <QDateTime>
#include <QString>

namespace vellomar::quarantine {

// Texts the rows and the detail pane show for a record.

// A date with an abbreviated month and a short time in the user's locale.
[[nodiscard]] QString formatRecordDate(const QDateTime &date);
// "Photos · 1.2 MB · Dec 16, 2026, 13:05": kind, size and time of quarantining.
[[nodiscard]] QString infoLine(const core::QuarantineRecord &record);
// "Missing — no longer in <folder>" (the user's folder with a tilde, or Vellomar's folder).
[[nodiscard]] QString missingLine(const core::QuarantineRecord &record);

} // namespace vellomar::quarantine
