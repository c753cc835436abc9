#pragma once

#include <QString>

#include <cstdint>

class QWidget;

namespace vellomar::quarantine {

// "Delete 3 files permanently?" with their total size: asked once before several quarantined
// files are erased for good, since there is no way back. Cancel is the default button.
[[nodiscard]] QString deletionQuestion(qsizetype count);
[[nodiscard]] QString deletionDetail(int64_t bytes);
// Shows the question as a window-modal box; true when the user chose "Delete".
[[nodiscard]] bool askToDeletePermanently(QWidget *parent, qsizetype count, int64_t bytes);

} // namespace vellomar::quarantine
