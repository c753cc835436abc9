#include "duplicates/CompareDifferenceStrip.h"

#include "ui/ElidedLabel.h"
#include "ui/RoundedPanel.h"
#include "ui/Theme.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace vellomar::duplicates {
namespace {

constexpr int kLabelWidth = 104;

bool digitsShareOneWidth(const QFont &font)
{
    const QFontMetricsF metrics(font);
    const qreal width = metrics.horizontalAdvance(QLatin1Char('0'));
    for (char digit = '1'; digit <= '9'; ++digit)
        if (metrics.horizontalAdvance(QLatin1Char(digit)) != width)
            return false;
    return true;
}

// The font with digits of one width, so the figures of A and B line up row under row: the
// font itself when its digits already are, else the fixed-width face at the same size.
QFont withEqualWidthDigits(const QFont &font)
{
    if (digitsShareOneWidth(font))
        return font;
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPointSizeF(font.pointSizeF());
    fixed.setWeight(font.weight());
    return fixed;
}

QLabel *makeSideText(const CompareRow &row, CompareSide side, QWidget *parent)
{
    const bool wins = row.winner == side;
    auto *label = new ui::ElidedLabel(parent);
    label->setObjectName(side == CompareSide::a ? QStringLiteral("compareRowA") : QStringLiteral("compareRowB"));
    label->setFullText(side == CompareSide::a ? row.a : row.b);
    const QFont font = ui::textStyleFont(ui::TextStyle::caption, wins ? QFont::DemiBold : QFont::Normal);
    label->setFont(withEqualWidthDigits(font));
    const QColor colour = wins ? ui::color::appAccent() : row.a == row.b ? ui::color::secondary() : ui::color::primary();
    label->setStyleSheet(QStringLiteral("color: %1;").arg(ui::cssColor(colour)));
    label->setAlignment((side == CompareSide::a ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

} // namespace

CompareDifferenceStrip::CompareDifferenceStrip(QWidget *parent)
    : QScrollArea(parent), m_panel(new ui::RoundedPanel(14)), m_layout(new QVBoxLayout(m_panel))
{
    setObjectName(QStringLiteral("compareDifferenceStrip"));
    auto *panel = static_cast<ui::RoundedPanel *>(m_panel);
    panel->setFillColor(ui::color::panelBackground());
    panel->setStrokeColor(ui::color::subtleFill());
    m_layout->setContentsMargins(1, 1, 1, 1);
    m_layout->setSpacing(0);
    setWidget(m_panel);
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    setMaximumHeight(kMaxHeight);
    viewport()->setAutoFillBackground(false);
}

QSize CompareDifferenceStrip::sizeHint() const
{
    // As tall as the rows, up to the cap; beyond it the strip scrolls.
    const QSize content = m_panel->sizeHint();
    return {content.width(), std::min(content.height(), kMaxHeight)};
}

QSize CompareDifferenceStrip::minimumSizeHint() const
{
    // The rows show whole while they fit the cap, even when the panes would like the room;
    // only above it does the strip scroll.
    return {QScrollArea::minimumSizeHint().width(), sizeHint().height()};
}

void CompareDifferenceStrip::setRows(const QList<CompareRow> &rows)
{
    if (rows == m_rows)
        return;
    m_rows = rows;
    while (QLayoutItem *item = m_layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (qsizetype i = 0; i < rows.size(); ++i) {
        QWidget *row = makeRow(i, rows[i]);
        m_layout->addWidget(row);
        row->show(); // counted by the size hints at once, not after the next event loop pass
    }
    updateGeometry();
}

QWidget *CompareDifferenceStrip::makeRow(qsizetype position, const CompareRow &row)
{
    auto *widget = new QWidget(m_panel);
    widget->setObjectName(QStringLiteral("compareRow_") + row.id);
    // Odd rows are tinted so the eye can follow a row across the strip.
    if (position % 2 == 1) {
        widget->setAutoFillBackground(true);
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Window, ui::color::withOpacity(ui::color::appAccent(), 0.04));
        widget->setPalette(palette);
    }
    auto *layout = new QHBoxLayout(widget);
    layout->setContentsMargins(12, 6, 12, 6);
    layout->setSpacing(12);
    layout->addWidget(makeSideText(row, CompareSide::a, widget), 1);
    auto *label = new QLabel(row.label, widget);
    label->setObjectName(QStringLiteral("compareRowLabel"));
    label->setFont(ui::textStyleFont(ui::TextStyle::caption));
    ui::applySecondaryColor(label);
    label->setFixedWidth(kLabelWidth);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    layout->addWidget(makeSideText(row, CompareSide::b, widget), 1);
    return widget;
}

} // namespace vellomar::duplicates
