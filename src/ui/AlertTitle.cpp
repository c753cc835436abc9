#include "ui/AlertTitle.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

namespace vellomar::ui {
namespace {

// Title bars draw their text bold and a little larger than the body text, with the window's
// icon on one side and up to three buttons on the other.
constexpr int kTitleBarControls = 160;

} // namespace

int titleWidthNeeded(const QMessageBox &box)
{
    QFont titleFont = QApplication::font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.1);
    return QFontMetrics(titleFont).horizontalAdvance(box.windowTitle()) + kTitleBarControls;
}

void keepTitleWhole(QMessageBox &box)
{
    // QMessageBox fixes its own size from its grid when it is shown, so a minimum width set on
    // the box is overruled; a spacer across the grid's full width is what it keeps.
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    if (!grid || box.windowTitle().isEmpty())
        return;
    const int margins = grid->contentsMargins().left() + grid->contentsMargins().right();
    const int width = std::max(0, titleWidthNeeded(box) - margins);
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

} // namespace vellomar::ui
