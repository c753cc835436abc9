#pragma once

#include <QBoxLayout>
#include <QColor>
#include <QHash>
#include <QList>
#include <QPoint>
#include <QSet>
#include <QString>
#include <QUuid>

class QLayout;
class QPushButton;
class QWidget;

namespace vellomar::filerules::screens {

// The end of a row control's identifier: the item's id in upper-case canonical text.
[[nodiscard]] QString identifierSuffix(const QUuid &id);
// The last component of a path, or the whole path when that is empty ("/").
[[nodiscard]] QString displayName(const QString &path);
// A small text button that takes keyboard focus but never acts as the default button.
[[nodiscard]] QPushButton *makeTextButton(const QString &text, const QString &id, QWidget *parent);
// A borderless row button (Edit, Up, Down, Delete, remove); a ring in the focus colour shows
// keyboard focus, and the ring's place is kept when unfocused so nothing moves. `textColor`
// is the title's colour when given.
[[nodiscard]] QPushButton *makeFlatButton(const QString &text, const QString &id, QWidget *parent,
                                          const QColor &textColor = QColor());
// Removes and deletes later every item of a layout (rows that are rebuilt).
void clearLayout(QLayout *layout);
// Adds a row to a list and shows it at once (a layout would show it on the next event).
void showRow(QLayout *layout, QWidget *row);

// Brings a list of rows, one per item id, in step with `items`: a row that exists is kept
// and shown the item's new state (`show(row, item)`), a missing one is made by `make(item)`,
// rows are put in the items' order, and rows whose item is gone are deleted. Kept rows are
// never rebuilt, so the control in use keeps focus.
template <typename Row, typename Item, typename Make, typename Show>
void syncRows(QBoxLayout *layout, QHash<QUuid, Row *> &rows, const QList<Item> &items, Make make, Show show)
{
    QSet<QUuid> current;
    for (int index = 0; index < int(items.size()); ++index) {
        const Item &item = items.at(index);
        current.insert(item.id);
        Row *row = rows.value(item.id);
        if (!row) {
            row = make(item);
            rows.insert(item.id, row);
        }
        show(row, item);
        if (layout->indexOf(row) != index) {
            layout->removeWidget(row);
            layout->insertWidget(index, row);
        }
        row->show();
    }
    for (auto it = rows.begin(); it != rows.end();) {
        if (current.contains(it.key())) {
            ++it;
            continue;
        }
        layout->removeWidget(it.value());
        it.value()->hide();
        it.value()->deleteLater();
        it = rows.erase(it);
    }
}

// Keeps `control` where it was on screen when its row moved within a scroll area: the area
// scrolls by the distance the row travelled (as far as it can), so a second click lands on
// the same control. `before` is the control's position in the area's viewport before the move.
void keepUnderPointer(QWidget *control, const QPoint &before);
// The position of `control` in the viewport of the scroll area around it (itself when none).
[[nodiscard]] QPoint positionInScrollArea(const QWidget *control);

} // namespace vellomar::filerules::screens
