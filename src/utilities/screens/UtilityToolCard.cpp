/*
 * Lays out one tool as a symbol beside a title and subtitle, and paints the card behind them. The
 * texts and symbol are looked up once from the kind at construction, while the shown state can
 * change later and affects painting only. RowButton supplies the hover flag and draws the focus
 * ring after this background.
 */
#include "utilities/screens/UtilityToolCard.h"

#include "ui/Accessibility.h"
#include "ui/SymbolIcons.h"
#include "utilities/screens/UtilityToolPresentation.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace vellomar::utilities {

UtilityToolCard::UtilityToolCard(UtilityKind kind, QWidget *parent) : RowButton(parent), m_kind(kind)
{
    ui::setAccessibilityIdentifier(this, toolCardIdentifier(kind));
    setAccessibleDescription(toolTitle(kind));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(12);
    auto *symbol = new QLabel;
    symbol->setFixedWidth(28);
    symbol->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    symbol->setPixmap(ui::symbolPixmap(toolSymbol(kind), 20, ui::color::appAccent(), devicePixelRatioF()));
    layout->addWidget(symbol, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(makeText(toolTitle(kind), ui::TextStyle::headline));
    texts->addWidget(makeText(toolSubtitle(kind), ui::TextStyle::caption, Tone::secondary, true));
    layout->addLayout(texts, 1);
    // Must stay last, since it reaches only the labels already placed in the layout.
    passClicksThroughChildren();
}

void UtilityToolCard::setShown(bool shown)
{
    if (m_shown == shown)
        return;
    m_shown = shown;
    update();
}

void UtilityToolCard::paintBackground(QPainter &painter, bool hovered)
{
    const QColor accent = ui::color::appAccent();
    QColor fill = m_shown ? ui::color::withOpacity(accent, 0.12) : ui::color::panelBackground();
    // Being shown wins over hover: a shown card keeps its 0.12 tint under the pointer, and only
    // the others switch to 0.05.
    if (hovered && !m_shown)
        fill = ui::color::withOpacity(accent, 0.05);
    painter.setBrush(fill);
    painter.setPen(QPen(m_shown ? ui::color::withOpacity(accent, 0.45) : ui::color::subtleFill(), 1));
    // The half-pixel inset centres the 1-wide outline on whole pixels: a card 200 wide is stroked
    // along 0.5 and 199.5, covering 0 to 1 and 199 to 200.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}

} // namespace vellomar::utilities
