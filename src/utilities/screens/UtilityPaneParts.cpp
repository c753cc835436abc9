/*
 * Builds the widgets that result panes share: themed labels, a padded card, a clickable row and a
 * selection mark. A row must be given its layout and labels before passClicksThroughChildren runs,
 * so that presses reach the button itself. From then on, enter and leave events flip one hover
 * flag and request a repaint, and paintEvent passes that flag to the virtual paintBackground
 * before drawing the focus ring on top.
 */
#include "utilities/screens/UtilityPaneParts.h"

#include "platform/ByteCountText.h"
#include "ui/Accessibility.h"
#include "ui/SymbolIcons.h"

#include <QEnterEvent>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QVBoxLayout>

namespace vellomar::utilities {

QLabel *makeText(const QString &text, ui::TextStyle style, Tone tone, bool wraps, QFont::Weight weight)
{
    auto *label = new QLabel(text);
    // Normal counts as "no weight asked for", so the style's own font is used unchanged; a caller
    // cannot force Normal through this argument.
    label->setFont(weight == QFont::Normal ? ui::textStyleFont(style) : ui::textStyleFont(style, weight));
    label->setWordWrap(wraps);
    // Without this, QLabel guesses the format, and text holding something like "<b>" could be
    // rendered as markup.
    label->setTextFormat(Qt::PlainText);
    if (tone == Tone::secondary) {
        ui::applySecondaryColor(label);
    } else if (tone == Tone::tertiary) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, ui::color::withOpacity(ui::color::primary(), 0.35));
        label->setPalette(palette);
    }
    // The label has no parent yet, so the caller owns it until a layout or parent widget takes it.
    return label;
}

QLabel *makeByteFigure(int64_t bytes, ui::TextStyle style)
{
    QLabel *label = makeText(platform::formatByteCount(bytes), style, Tone::secondary);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

UtilityCard::UtilityCard(const QString &identifier, int spacing, QWidget *parent)
    : ui::RoundedPanel(16, parent), m_column(new QVBoxLayout(this))
{
    if (!identifier.isEmpty())
        ui::setAccessibilityIdentifier(this, identifier);
    // Result cards carry no outline.
    setStrokeColor(Qt::transparent);
    m_column->setContentsMargins(16, 16, 16, 16);
    m_column->setSpacing(spacing);
    m_column->setAlignment(Qt::AlignTop);
}

RowButton::RowButton(QWidget *parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

void RowButton::passClicksThroughChildren()
{
    // The search is recursive but sees only widgets that exist now; a label added later would take
    // the mouse events itself.
    for (QWidget *child : findChildren<QWidget *>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize RowButton::sizeHint() const
{
    return layout() ? layout()->sizeHint() : QAbstractButton::sizeHint();
}

QSize RowButton::minimumSizeHint() const
{
    return layout() ? layout()->minimumSize() : QAbstractButton::minimumSizeHint();
}

void RowButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The flag survives disabling, so a row enabled again under the pointer regains its fill at
    // the next paint.
    paintBackground(painter, m_hovered && isEnabled());
    // The ring marks keyboard focus only, as the style does for its own buttons.
    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        painter.setPen(QPen(ui::color::withOpacity(ui::color::appAccent(), 0.8), 2));
        painter.setBrush(Qt::NoBrush);
        // A pen of width 2 straddles its path, so an inset of 1 keeps the whole stroke inside the
        // widget instead of clipping its outer half.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    }
}

void RowButton::paintBackground(QPainter &painter, bool hovered)
{
    if (!hovered)
        return;
    painter.setPen(Qt::NoPen);
    painter.setBrush(ui::color::subtleFill());
    painter.drawRoundedRect(QRectF(rect()), 6, 6);
}

void RowButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void RowButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

QPixmap selectionMark(bool selected, int size, qreal devicePixelRatio)
{
    return selected ? ui::symbolPixmap(QStringLiteral("checkmark.circle.fill"), size, ui::color::appAccent(),
                                       devicePixelRatio)
                    : ui::symbolPixmap(QStringLiteral("circle"), size, ui::color::secondary(), devicePixelRatio);
}

} // namespace vellomar::utilities
