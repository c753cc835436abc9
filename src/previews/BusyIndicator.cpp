/*
 * Builds the loading bar as a child of `parent`, which then owns it.
 */
#include "previews/BusyIndicator.h"

#include "ui/Accessibility.h"

#include <QProgressBar>

namespace vellomar::previews {

QProgressBar *makeBusyIndicator(QWidget *parent)
{
    auto *bar = new QProgressBar(parent);
    // Equal bounds switch Qt to the busy look.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedWidth(120);
    ui::setAccessibilityLabel(bar, QObject::tr("Loading"));
    return bar;
}

} // namespace vellomar::previews
