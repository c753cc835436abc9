/*
 * Changes the look of widgets through fonts, size policies, palettes and style sheets, and keeps
 * no state. Palette changes start from a copy of the widget's own palette, so roles that are not
 * named keep their colours. Only makeEllipsisMenuButton creates a widget, which its parent owns.
 */
#include "quarantine/QuarantineScreenStyle.h"

#include "ui/Accessibility.h"
#include "ui/SymbolIcons.h"
#include "ui/Theme.h"

#include <QAbstractButton>
#include <QMenu>
#include <QToolButton>
#include <QPalette>
#include <QWidget>

namespace vellomar::quarantine {

void makeSmallControl(QAbstractButton *button)
{
    button->setFont(ui::textStyleFont(ui::TextStyle::callout));
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    button->setFocusPolicy(Qt::StrongFocus);
}

void styleAccentButton(QAbstractButton *button)
{
    // The colours are written into the sheet as text when this runs, so a later change of accent
    // shows only after another call. Setting the sheet replaces one the button already had.
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 5px;"
                                         " padding: 3px 10px; font-weight: 600; }"
                                         "QPushButton:focus { border: 2px solid %2; }")
                              .arg(ui::cssColor(ui::color::appAccent()),
                                   ui::cssColor(ui::color::withOpacity(ui::color::primary(), 0.6))));
}

void styleDestructiveBorderless(QAbstractButton *button)
{
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; color: #d93025; padding: 3px 6px; }"
                                         "QPushButton:focus { border: 1px solid #d93025; border-radius: 4px; }"));
}

void styleDestructiveBordered(QAbstractButton *button)
{
    // Red only while it can be pressed: disabled, it keeps the style's greyed text, or it would
    // look as ready as ever while a bulk run holds it off.
    QPalette palette = button->palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        palette.setColor(group, QPalette::ButtonText, QColor(0xd9, 0x30, 0x25));
    button->setPalette(palette);
}

void setTextColor(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    // Labels draw with WindowText, item and edit widgets with Text and buttons with ButtonText, so
    // setting all three makes one call work for each kind.
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

QToolButton *makeEllipsisMenuButton(const QString &helpText, const QString &identifier, QMenu *menu, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setIcon(ui::symbolIcon(QStringLiteral("ellipsis.circle")));
    button->setAutoRaise(true);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    button->setToolTip(helpText);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    ui::setAccessibilityIdentifier(button, identifier);
    // setMenu() does not take ownership, so the button is made the parent. The flags are passed
    // along because setParent() without them would strip the popup type from the menu.
    menu->setParent(button, menu->windowFlags());
    button->setMenu(menu);
    return button;
}

void fillBackground(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
    // A plain child widget does not paint its Window colour unless this is on.
    widget->setAutoFillBackground(true);
}

} // namespace vellomar::quarantine
