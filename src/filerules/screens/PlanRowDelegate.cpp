#include "filerules/screens/PlanRowDelegate.h"

#include "ui/Theme.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

namespace vellomar::filerules::screens {
namespace {

constexpr int kHorizontalPadding = 16;
constexpr int kVerticalPadding = 4;
constexpr int kSpacing = 4;
constexpr int kNameLines = 2;

QFont nameFont() { return ui::textStyleFont(ui::TextStyle::body, QFont::Medium); }
QFont reasonFont() { return ui::textStyleFont(ui::TextStyle::caption); }

// `text` wrapped at `width`; with `maxLines` above 0, the last line allowed is cut short
// with an ellipsis when text remains.
QStringList wrappedLines(const QString &text, const QFont &font, int width, int maxLines)
{
    QStringList lines;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    const QFontMetrics metrics(font);
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (maxLines > 0 && lines.size() + 1 == maxLines) {
            lines.append(metrics.elidedText(text.mid(line.textStart()).simplified(), Qt::ElideRight, width));
            break;
        }
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

struct RowText {
    QStringList name;
    QStringList reason;
};

RowText rowText(const QModelIndex &index, int width)
{
    return {wrappedLines(index.data(Qt::AccessibleTextRole).toString(), nameFont(), width, kNameLines),
            wrappedLines(index.data(Qt::ToolTipRole).toString(), reasonFont(), width, 0)};
}

// The width the row's text wraps at: the list's, less the padding on both sides.
int textWidth(const QStyleOptionViewItem &option)
{
    int width = option.rect.width();
    if (const auto *view = qobject_cast<const QAbstractItemView *>(option.widget))
        width = view->viewport()->width();
    return qMax(1, width - 2 * kHorizontalPadding);
}

} // namespace

QSize PlanRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const RowText text = rowText(index, textWidth(option));
    const int nameHeight = int(qMax<qsizetype>(1, text.name.size())) * QFontMetrics(nameFont()).lineSpacing();
    const int reasonHeight = int(qMax<qsizetype>(1, text.reason.size())) * QFontMetrics(reasonFont()).lineSpacing();
    // Padding above and below each row's text, doubled: once for the row, once for the list's
    // inset between rows.
    return {option.rect.width(), nameHeight + kSpacing + reasonHeight + 4 * kVerticalPadding};
}

// An underscore lies below the font's descent at small sizes; a line clipped to its own height
// would drop it and "Invoice_2025.pdf" would read "Invoice 2025.pdf". The padding below the
// text leaves it room.
constexpr int kLineFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip;

void PlanRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    if (option.state & QStyle::State_Selected)
        painter->fillRect(option.rect, ui::color::withOpacity(ui::color::appAccent(), 0.15));
    const QRect content = option.rect.adjusted(kHorizontalPadding, 2 * kVerticalPadding, -kHorizontalPadding, 0);
    const int width = qMax(1, content.width());
    const RowText text = rowText(index, width);

    int top = content.top();
    painter->setFont(nameFont());
    painter->setPen(option.palette.color(QPalette::Text));
    const QFontMetrics nameMetrics(nameFont());
    for (const QString &line : text.name) {
        painter->drawText(QRect(content.left(), top, width, nameMetrics.height()), kLineFlags, line);
        top += nameMetrics.lineSpacing();
    }

    painter->setFont(reasonFont());
    painter->setPen(ui::color::secondary());
    const QFontMetrics reasonMetrics(reasonFont());
    top += kSpacing;
    for (const QString &line : text.reason) {
        painter->drawText(QRect(content.left(), top, width, reasonMetrics.height()), kLineFlags, line);
        top += reasonMetrics.lineSpacing();
    }

    // A hairline between rows, inset like the text.
    painter->setPen(ui::color::subtleFill());
    painter->drawLine(option.rect.left() + kHorizontalPadding, option.rect.bottom(), option.rect.right() - kHorizontalPadding,
                      option.rect.bottom());
    if (option.state & QStyle::State_HasFocus) {
        painter->setPen(QPen(ui::color::focusRing(), 2));
        painter->drawRect(option.rect.adjusted(1, 1, -1, -1));
    }
    painter->restore();
}

} // namespace vellomar::filerules::screens
