#include "quarantine/QuarantineScreenStyle.h"

#include "ui/Theme.h"

#include <QAbstractButton>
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
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, QColor(0xd9, 0x30, 0x25));
    button->setPalette(palette);
}

void setTextColor(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

void fillBackground(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

} // namespace vellomar::quarantine
