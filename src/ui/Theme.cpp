/*
 * Supplies the colours, fonts and style sheets of the screens, mostly derived from the
 * application's palette and font. These are read at each call, but a string, font or widget
 * palette already handed out keeps its values, so callers must ask again after a theme change.
 * withOpacity() makes the faded shades, and cssColor() writes colours into the style sheets.
 */
#include "ui/Theme.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

namespace vellomar::ui {

namespace color {

QColor appAccent()
{
    static const QColor accent = QColor::fromRgbF(0.18f, 0.45f, 0.95f, 1.0f);
    return accent;
}

QColor panelBackground()
{
    return QApplication::palette().color(QPalette::Base);
}

QColor windowBackground()
{
    return QApplication::palette().color(QPalette::Window);
}

QColor subtleFill()
{
    // Fading the text colour instead of using a fixed grey gives a slight darkening on a light
    // theme and a slight lightening on a dark one.
    return withOpacity(primary(), 0.08);
}

QColor primary()
{
    return QApplication::palette().color(QPalette::WindowText);
}

QColor orange()
{
    return QColor(255, 149, 0);
}

QColor secondary()
{
    return QApplication::palette().color(QPalette::PlaceholderText);
}

QColor tertiary()
{
    return withOpacity(primary(), 0.35);
}

QColor focusRing()
{
    return withOpacity(appAccent(), 0.85);
}

QColor withOpacity(const QColor &color, double opacity)
{
    QColor result = color;
    // Multiplying makes repeated fades add up: 0.5 faded by 0.35 gives 0.175. The product must
    // stay within 0 to 1, the range setAlphaF() accepts.
    result.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return result;
}

} // namespace color

namespace {

// The weight is only the style's default; a caller of the two-argument textStyleFont() replaces it
// and takes just the size from here.
struct TextStyleSpec {
    int pixelSize;
    QFont::Weight weight;
};

// Sizes follow the usual desktop type ramp with a 13-pixel body.
TextStyleSpec specOf(TextStyle style)
{
    switch (style) {
    case TextStyle::largeTitle: return {26, QFont::Normal};
    case TextStyle::title: return {22, QFont::Normal};
    case TextStyle::title2: return {17, QFont::Normal};
    case TextStyle::title3: return {15, QFont::Normal};
    case TextStyle::headline: return {13, QFont::DemiBold};
    case TextStyle::body: return {13, QFont::Normal};
    case TextStyle::callout: return {12, QFont::Normal};
    case TextStyle::subheadline: return {11, QFont::Normal};
    case TextStyle::footnote: return {10, QFont::Normal};
    case TextStyle::caption: return {10, QFont::Normal};
    case TextStyle::caption2: return {10, QFont::Normal};
    }
    // Reached only by a value outside the enumerators, which gets the body style.
    return {13, QFont::Normal};
}

} // namespace

QFont textStyleFont(TextStyle style)
{
    return textStyleFont(style, specOf(style).weight);
}

QFont textStyleFont(TextStyle style, QFont::Weight weight)
{
    // Family and other traits come from the application font; the pixel size replaces its point
    // size.
    QFont result = QApplication::font();
    result.setPixelSize(specOf(style).pixelSize);
    result.setWeight(weight);
    return result;
}

void applySecondaryColor(QWidget *widget)
{
    // Starting from the widget's own palette keeps its other roles. Labels draw with WindowText,
    // entry fields and item views with Text, so both are set.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color::secondary());
    palette.setColor(QPalette::Text, color::secondary());
    widget->setPalette(palette);
}

void applyTertiaryColor(QWidget *widget)
{
    // Calling this after applySecondaryColor() replaces that colour and does not fade it further,
    // since tertiary() starts from the application palette.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color::tertiary());
    palette.setColor(QPalette::Text, color::tertiary());
    widget->setPalette(palette);
}

QString prominentButtonStyleSheet(const QString &padding)
{
    // The border is always there, in the fill's colour, so gaining focus does not shift the title.
    return QStringLiteral("QPushButton { background: %1; color: white; border: 2px solid %1; border-radius: 6px;"
                          " padding: %2; font-weight: 600; }"
                          "QPushButton:focus { border-color: white; }"
                          "QPushButton:disabled { background: %3; border-color: %3; color: %4; }")
        .arg(cssColor(color::appAccent()), padding, cssColor(color::withOpacity(color::appAccent(), 0.35)),
             cssColor(color::withOpacity(QColor(Qt::white), 0.8)));
}

QString scrollBarStyleSheet()
{
    // The 12-pixel bar less a 2-pixel margin on both sides leaves an 8-pixel thumb, whose ends the
    // 4-pixel radius rounds fully. The minimum length keeps the thumb easy to grab in long lists.
    return QStringLiteral(
               "QScrollBar:vertical { background: %1; width: 12px; margin: 0; border: none; }"
               "QScrollBar:horizontal { background: %1; height: 12px; margin: 0; border: none; }"
               "QScrollBar::handle { background: %2; border-radius: 4px; }"
               "QScrollBar::handle:hover, QScrollBar::handle:pressed { background: %3; }"
               "QScrollBar::handle:vertical { min-height: 28px; margin: 2px 2px; }"
               "QScrollBar::handle:horizontal { min-width: 28px; margin: 2px 2px; }"
               "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }"
               "QScrollBar::add-page, QScrollBar::sub-page { background: none; }")
        .arg(cssColor(color::subtleFill()), cssColor(color::withOpacity(color::primary(), 0.4)),
             cssColor(color::withOpacity(color::primary(), 0.6)));
}

QString cssColor(const QColor &color)
{
    // Alpha is written from 0 to 255, which Qt style sheets accept, not as a web-style fraction:
    // opaque orange becomes "rgba(255, 149, 0, 255)".
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

} // namespace vellomar::ui
