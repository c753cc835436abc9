/*
 * Arranges an icon, two wrapping labels and a button in nested box layouts over a rounded, tinted
 * background painted by hand. The constructor creates the children and then passes the strings to
 * setTexts(), which also decides whether the button shows. Both setTexts() and resizeEvent()
 * finish in placeButton(), which picks the side-by-side or the stacked arrangement for the current
 * width.
 */
#include "ui/PermissionGuidanceBanner.h"

#include "ui/Accessibility.h"
#include "ui/SymbolIcons.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace vellomar::ui {
namespace {

// These sizes both build the layout and enter placeButton()'s sum, so a change here reaches the
// two together.
constexpr int kMargin = 12;
constexpr int kSpacing = 12;
constexpr int kIconSize = 18;
// Below this the title and message wrap into a narrow column of a few words a line.
constexpr int kReadableTextWidth = 220;

} // namespace

PermissionGuidanceBanner::PermissionGuidanceBanner(const QString &title, const QString &message,
                                                   const QString &primaryButtonTitle,
                                                   std::function<void()> primaryAction, Style style,
                                                   QColor accentColor,
                                                   const std::optional<QString> &accessibilityIdentifier,
                                                   QWidget *parent)
    : QWidget(parent), m_accent(accentColor)
{
    ui::setAccessibilityIdentifier(this, accessibilityIdentifier.value_or(QStringLiteral("permissionGuidanceBanner")));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    layout->setSpacing(kSpacing);
    auto *icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("permissionGuidanceIcon"));
    const QString symbol = style == Style::warning ? QStringLiteral("exclamationmark.triangle.fill")
                                                   : QStringLiteral("info.circle.fill");
    // A pixmap cannot say which symbol it shows; the property keeps the name readable on the
    // label.
    icon->setProperty("symbolName", symbol);
    icon->setPixmap(ui::symbolPixmap(symbol, kIconSize, accentColor, devicePixelRatioF()));
    // Aligned to the top so the icon stays beside the title's first line when the texts wrap to
    // several.
    layout->addWidget(icon, 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("permissionGuidanceTitle"));
    m_title->setFont(ui::textStyleFont(ui::TextStyle::subheadline, QFont::DemiBold));
    m_title->setWordWrap(true);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("permissionGuidanceMessage"));
    m_message->setFont(ui::textStyleFont(ui::TextStyle::caption));
    m_message->setWordWrap(true);
    ui::applySecondaryColor(m_message);
    texts->addWidget(m_title);
    texts->addWidget(m_message);
    m_body = new QBoxLayout(QBoxLayout::LeftToRight);
    // Has to equal the spacing placeButton() sets for LeftToRight, because that method returns
    // early while the direction is unchanged and would not correct it.
    m_body->setSpacing(kSpacing + 8);
    // The texts take all the spare width; the button, added without stretch, keeps its own.
    m_body->addLayout(texts, 1);
    layout->addLayout(m_body, 1);

    m_button = new QPushButton(this);
    m_button->setObjectName(QStringLiteral("permissionGuidanceButton"));
    // Filled with the accent; a white ring inside the fill shows keyboard focus (the border is
    // always there, in the fill's colour, so gaining focus moves nothing).
    m_button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: 2px solid %1; "
                                           "border-radius: 6px; padding: 3px 10px; font-weight: 600; }"
                                           "QPushButton:focus { border-color: white; }")
                                .arg(ui::cssColor(accentColor)));
    // The connection holds the action, so the caller's function object need not outlive this
    // constructor.
    connect(m_button, &QPushButton::clicked, this, [primaryAction = std::move(primaryAction)] { primaryAction(); });
    // Without the left alignment a stacked button would stretch across the whole width, and
    // without the top one it would be centred against tall texts.
    m_body->addWidget(m_button, 0, Qt::AlignTop | Qt::AlignLeft);
    // Comes last because it uses both labels, the button and m_body. The width at this point is
    // only Qt's default; resizeEvent() decides again once the real one is known.
    setTexts(title, message, primaryButtonTitle);
}

void PermissionGuidanceBanner::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeButton(width());
}

void PermissionGuidanceBanner::placeButton(int width)
{
    // Only the height depends on where the button goes, so this never changes the width it
    // was decided for.
    const int besideRoom = width - 2 * kMargin - kIconSize - kSpacing - m_body->spacing() - m_button->sizeHint().width();
    const auto direction = besideRoom >= kReadableTextWidth ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    // Runs on each resize, and a new direction or spacing invalidates the layout, so an unchanged
    // arrangement is left alone.
    if (m_body->direction() == direction)
        return;
    // Turns the existing layout: the texts and the button stay in it in the same order and only
    // the axis changes.
    m_body->setDirection(direction);
    m_body->setSpacing(direction == QBoxLayout::LeftToRight ? kSpacing + 8 : 8);
}

void PermissionGuidanceBanner::setTexts(const QString &title, const QString &message, const QString &primaryButtonTitle)
{
    m_title->setText(title);
    m_message->setText(message);
    m_button->setText(primaryButtonTitle);
    // No title means there is nothing the button could do here.
    m_button->setHidden(primaryButtonTitle.isEmpty());
    // The button's size hint follows its text, so a longer label can need the other arrangement
    // with no resize at all.
    placeButton(width());
}

void PermissionGuidanceBanner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // A 1-pixel pen is centred on its path; half a pixel in, a 300-wide box has its path from 0.5
    // to 299.5 and the stroke stays inside the widget.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    painter.fillPath(shape, ui::color::withOpacity(m_accent, 0.08));
    painter.setPen(QPen(ui::color::withOpacity(m_accent, 0.28), 1));
    // The painter has no brush set, so this adds only the outline and the tint is not laid on
    // twice.
    painter.drawPath(shape);
}

} // namespace vellomar::ui
