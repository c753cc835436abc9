#pragma once

class QProgressBar;
class QWidget;

namespace vellomar::previews {

// An indeterminate bar, the busy indicator that Qt's styles draw, labelled "Loading".
[[nodiscard]] QProgressBar *makeBusyIndicator(QWidget *parent);

} // namespace vellomar::previews
