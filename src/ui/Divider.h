#pragma once

#include <QColor>

class QFrame;
class QWidget;

namespace vellomar::ui {

// A 1-point horizontal line between the rows of a list or sections of a card or sheet, in the
// subtle fill unless `colour` is given. The one divider every screen draws.
[[nodiscard]] QFrame *makeDivider(QWidget *parent, const QColor &colour = QColor());

} // namespace vellomar::ui
