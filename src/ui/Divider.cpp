#include "ui/Divider.h"

#include "ui/Theme.h"

#include <QFrame>

namespace vellomar::ui {

QFrame *makeDivider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(cssColor(color::subtleFill())));
    return line;
}

} // namespace vellomar::ui
