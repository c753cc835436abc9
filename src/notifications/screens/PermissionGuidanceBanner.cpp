/*
 * Lays out an icon, a title above a message and an action button in one row, and paints a rounded,
 * accent-tinted panel behind them. The style picks the icon only; the accent colours the icon,
 * button and panel and is fixed at construction. setTexts can replace the wording later, while a
 * click keeps running the action given to the constructor.
 */
#include "notifications/screens/PermissionGuidanceBanner.h"

#include "ui/Accessibility.h"
#include "ui/SymbolIcons.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace vellomar::notifications {

PermissionGuidanceBanner::PermissionGuidanceBanner(const QString &title, const QString &message,
                                                   const QString &primaryButtonTitle,
                                                   std::function<void()> primaryAction, Style style,
                                                   QColor accentColor,
                                                   const std::optional<QString> &accessibilityIdentifier,
                                                   QWidget *parent)
    : QWidget(parent), m_accent(accentColor)
{
    // An identifier that is present but empty is passed on as it is; the default applies only to
    // an absent one.
    ui::setAccessibilityIdentifier(this, accessibilityIdentifier.value_or(QStringLiteral("permissionGuidanceBanner")));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(12);
    auto *icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("permissionGuidanceIcon"));
    const QString symbol = style == Style::warning ? QStringLiteral("exclamationmark.triangle.fill")
                                                   : QStringLiteral("info.circle.fill");
    // The pixmap does not carry its symbol's name, so the property keeps it readable from outside.
    icon->setProperty("symbolName", symbol);
    icon->setPixmap(ui::symbolPixmap(symbol, 18, accentColor, devicePixelRatioF()));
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
    // The stretch of 1 gives the texts the spare width, while the icon and button, with stretch 0,
    // stay at their own size.
    layout->addLayout(texts, 1);
    layout->addSpacing(8);

    // Both %1 marks in the style sheet below are filled by the single arg call, which keeps border
    // and background the same colour.
    m_button = new QPushButton(this);
    m_button->setObjectName(QStringLiteral("permissionGuidanceButton"));
    // Filled with the accent; a white ring inside the fill shows keyboard focus (the border is
    // always there, in the fill's colour, so gaining focus moves nothing).
    m_button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: 2px solid %1; "
                                           "border-radius: 6px; padding: 3px 10px; font-weight: 600; }"
                                           "QPushButton:focus { border-color: white; }")
                                .arg(ui::cssColor(accentColor)));
    // The action is moved into the connection and lives as long as it does. It must not be empty,
    // because calling an empty std::function throws.
    connect(m_button, &QPushButton::clicked, this, [primaryAction = std::move(primaryAction)] { primaryAction(); });
    layout->addWidget(m_button, 0, Qt::AlignTop);
    // Comes last because setTexts writes to the two labels and the button without checking that
    // they exist.
    setTexts(title, message, primaryButtonTitle);
}

void PermissionGuidanceBanner::setTexts(const QString &title, const QString &message, const QString &primaryButtonTitle)
{
    m_title->setText(title);
    m_message->setText(message);
    m_button->setText(primaryButtonTitle);
}

void PermissionGuidanceBanner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // A pen 1 wide is centred on the path, so the half-pixel inset keeps the outline inside the
    // widget. At a width of 300 the path runs from 0.5 to 299.5 and the stroke covers 0 to 300;
    // without the inset its outer half would be clipped.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    // Filled before the outline is drawn, so the stroke lies on top of the fill's edge.
    painter.fillPath(shape, ui::color::withOpacity(m_accent, 0.08));
    painter.setPen(QPen(ui::color::withOpacity(m_accent, 0.28), 1));
    // The painter has no brush set, so this draws the outline alone.
    painter.drawPath(shape);
}

} // namespace vellomar::notifications
