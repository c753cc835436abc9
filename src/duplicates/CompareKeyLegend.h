#pragma once

class QWidget;

namespace vellomar::duplicates {

// The row of key caps under the comparison's buttons: 1 Keep A, 2 Keep B, S Skip, ←→
// Candidate, Alt+←→ Group, Z Zoom, Q Quarantine rest.
[[nodiscard]] QWidget *makeCompareKeyLegend(QWidget *parent);

} // namespace vellomar::duplicates
