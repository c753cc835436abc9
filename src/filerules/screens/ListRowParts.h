#pragma once

#include <QColor>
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

} // namespace vellomar::filerules::screens
