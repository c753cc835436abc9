/*
 * Gives the list screens their small buttons, row clean-up and scroll correction. Rows are hidden
 * at once and deleted later, so a button inside a row can trigger the rebuild that removes it. To
 * hold a control in place, a caller takes positionInScrollArea() before the move and hands the
 * result to keepUnderPointer() after it.
 */
#include "filerules/screens/ListRowParts.h"

#include "ui/Theme.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QScrollArea>
#include <QScrollBar>
#include <QLayout>
#include <QPushButton>

namespace vellomar::filerules::screens {

QString identifierSuffix(const QUuid &id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

QString displayName(const QString &path)
{
    // For "/data/Invoices" this is "Invoices"; a path ending in a slash, such as
    // "/data/Invoices/", has an empty file name and comes back whole.
    const QString name = QFileInfo(path).fileName();
    return name.isEmpty() ? path : name;
}

QPushButton *makeTextButton(const QString &text, const QString &id, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    if (!id.isEmpty())
        button->setObjectName(id);
    button->setAccessibleName(text);
    button->setAutoDefault(false);
    return button;
}

QPushButton *makeFlatButton(const QString &text, const QString &id, QWidget *parent, const QColor &textColor)
{
    QPushButton *button = makeTextButton(text, id, parent);
    const QString colour = textColor.isValid() ? QStringLiteral(" color: %1;").arg(ui::cssColor(textColor)) : QString();
    button->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: 2px solid transparent; "
                                         "border-radius: 5px; padding: 2px 8px;%1 }"
                                         "QPushButton:pressed { background: %2; }"
                                         "QPushButton:focus { border-color: %3; }")
                              .arg(colour, ui::cssColor(ui::color::subtleFill()), ui::cssColor(ui::color::focusRing())));
    return button;
}

void clearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        } else if (QLayout *child = item->layout()) {
            // A nested layout is itself the item, so it must be emptied before the delete below;
            // deleting a layout does not delete the widgets it manages.
            clearLayout(child);
        }
        delete item;
    }
}

void showRow(QLayout *layout, QWidget *row)
{
    layout->addWidget(row);
    row->show();
}

namespace {

QScrollArea *scrollAreaAround(const QWidget *widget)
{
    // The walk starts at the parent and stops at the nearest scroll area, so a control in nested
    // areas is measured against the inner one.
    for (QWidget *parent = widget ? widget->parentWidget() : nullptr; parent; parent = parent->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(parent))
            return area;
    return nullptr;
}

} // namespace

QPoint positionInScrollArea(const QWidget *control)
{
    QScrollArea *area = scrollAreaAround(control);
    return area ? control->mapTo(area->viewport(), QPoint(0, 0)) : QPoint(0, 0);
}

void keepUnderPointer(QWidget *control, const QPoint &before)
{
    QScrollArea *area = scrollAreaAround(control);
    if (!area)
        return;
    // The row's new place is known only once the pending layouts have run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // A control that was at y 120 and is now at 180 gives 60, and the bar moves down by 60;
    // setValue() keeps the result within the bar's range.
    const int travelled = positionInScrollArea(control).y() - before.y();
    QScrollBar *bar = area->verticalScrollBar();
    bar->setValue(bar->value() + travelled);
}

} // namespace vellomar::filerules::screens
