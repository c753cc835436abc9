#include "filerules/screens/PlanRowDelegate.h"

#include "ui/Theme.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

namespace vellomar::filerules::screens {
namespace {

constexpr int kHorizontalPadding = 16;
constexpr int kVerticalPadding = 4;
constexpr int kSpacing = 4;
constexpr int kReasonLines = 2;

QFont nameFont() { return ui::textStyleFont(ui::TextStyle::body, QFont::Medium); }
QFont reasonFont() { return ui::textStyleFont(ui::TextStyle::caption); }

// The first `maxLines` lines of `text` wrapped at `width`, the last one cut short with an
// ellipsis when text remains.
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
        if (lines.size() + 1 == maxLines) {
            lines.append(metrics.elidedText(text.mid(line.textStart()).simplified(), Qt::ElideRight, width));
            break;
        }
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

} // namespace

QSize PlanRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // Padding above and below each row's text, doubled: once for the row, once for the list's
    // inset between rows.
    const int text = QFontMetrics(nameFont()).height() + kSpacing + kReasonLines * QFontMetrics(reasonFont()).lineSpacing();
    return {option.rect.width(), text + 4 * kVerticalPadding};
}

void PlanRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    if (option.state & QStyle::State_Selected)
        painter->fillRect(option.rect, ui::color::withOpacity(ui::color::appAccent(), 0.15));
    const QRect content = option.rect.adjusted(kHorizontalPadding, 2 * kVerticalPadding, -kHorizontalPadding, 0);
    const int width = qMax(1, content.width());

    painter->setFont(nameFont());
    painter->setPen(option.palette.color(QPalette::Text));
    const QFontMetrics nameMetrics(nameFont());
    const QString name = nameMetrics.elidedText(index.data(Qt::AccessibleTextRole).toString(), Qt::ElideMiddle, width);
    painter->drawText(QRect(content.left(), content.top(), width, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      name);

    painter->setFont(reasonFont());
    painter->setPen(ui::color::secondary());
    const QFontMetrics reasonMetrics(reasonFont());
    int top = content.top() + nameMetrics.height() + kSpacing;
    for (const QString &line : wrappedLines(index.data(Qt::ToolTipRole).toString(), reasonFont(), width, kReasonLines)) {
        painter->drawText(QRect(content.left(), top, width, reasonMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, line);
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
