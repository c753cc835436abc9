/*
 * Sets an icon label and a title label in a row and redraws the icon when its symbol, tint or size
 * changes. The setters store the new state before they call refreshIcon(), which reads it back
 * from the members and the title's font. setTitle() needs no redraw, as the text affects neither
 * tint nor height.
 */
#include "ui/SymbolLabel.h"

#include "ui/SymbolIcons.h"
#include "ui/Theme.h"


#include <QHBoxLayout>
#include <QLabel>

namespace vellomar::ui {

SymbolLabel::SymbolLabel(const QString &symbol, const QString &title, QWidget *parent)
    : QWidget(parent), m_symbol(symbol), m_color(palette().color(QPalette::WindowText))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    m_icon = new QLabel(this);
    m_title = new QLabel(title, this);
    // Markup in a title, such as "<b>", is shown literally.
    m_title->setTextFormat(Qt::PlainText);
    layout->addWidget(m_icon);
    layout->addWidget(m_title);
    refreshIcon();
}

void SymbolLabel::setSymbol(const QString &symbol)
{
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    refreshIcon();
}

void SymbolLabel::setTitle(const QString &title)
{
    m_title->setText(title);
}

QString SymbolLabel::title() const
{
    return m_title->text();
}

void SymbolLabel::setColor(const QColor &color)
{
    m_color = color;
    QPalette palette = m_title->palette();
    palette.setColor(QPalette::WindowText, color);
    m_title->setPalette(palette);
    refreshIcon();
}

void SymbolLabel::setTextFont(const QFont &font)
{
    m_title->setFont(font);
    refreshIcon();
}

void SymbolLabel::refreshIcon()
{
    // The font's height is ascent plus descent, so 10 and 3 give a 13-pixel icon.
    const int side = QFontMetrics(m_title->font()).height();
    m_icon->setPixmap(ui::symbolPixmap(m_symbol, side, m_color, devicePixelRatioF()));
}

} // namespace vellomar::ui
