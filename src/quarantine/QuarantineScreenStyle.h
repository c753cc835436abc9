#pragma once

#include <QColor>
#include <QString>

class QAbstractButton;
class QLabel;
class QMenu;
class QToolButton;
class QWidget;

namespace vellomar::quarantine {

// Looks the Quarantine screen's pieces share. Main thread.

// The small control size: a smaller font, its natural width, never squeezed.
void makeSmallControl(QAbstractButton *button);
// Bordered-prominent in the accent colour ("Keep this instead").
void styleAccentButton(QAbstractButton *button);
// A borderless button with red text ("Delete").
void styleDestructiveBorderless(QAbstractButton *button);
// A bordered button whose text is red (the destructive header and bar buttons).
void styleDestructiveBordered(QAbstractButton *button);
// A plain label in a colour, font set by the caller.
void setTextColor(QWidget *widget, const QColor &color);
// The borderless "ellipsis.circle" button that opens `menu` (it takes the menu over), without
// the menu indicator, at its natural size.
[[nodiscard]] QToolButton *makeEllipsisMenuButton(const QString &helpText, const QString &identifier, QMenu *menu,
                                                  QWidget *parent);
// Fills a widget with a colour (banners and strips).
void fillBackground(QWidget *widget, const QColor &color);

} // namespace vellomar::quarantine
