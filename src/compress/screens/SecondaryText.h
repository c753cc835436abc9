#pragma once

#include "ui/Theme.h"

class QLabel;

namespace vellomar::compress::screens {

// A wrapping explanation in the secondary colour, at `opacity` of it (tertiary texts use 0.6).
[[nodiscard]] QLabel *makeSecondaryText(const QString &text, ui::TextStyle style, QWidget *parent,
                                        double opacity = 1.0);

} // namespace vellomar::compress::screens
