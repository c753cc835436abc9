/*
 * Builds the line as a plain frame with a style sheet background; an invalid colour selects the
 * subtle fill.
 */
#include "ui/Divider.h"

#include "ui/Theme.h"

#include <QFrame>

namespace vellomar::ui {

QFrame *makeDivider(QWidget *parent, const QColor &colour)
{
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(cssColor(colour.isValid() ? colour : color::subtleFill())));
    return line;
}

} // namespace vellomar::ui
