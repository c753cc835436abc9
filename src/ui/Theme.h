#pragma once

#include <QColor>
#include <QFont>

class QWidget;

namespace vellomar::ui {

// The application's colours and text styles, one table for every screen.
// Main thread (they read the application palette and font).

namespace color {
// sRGB 0.18, 0.45, 0.95: the accent of buttons, badges and symbols.
[[nodiscard]] QColor appAccent();
// Orange (255, 149, 0): warnings, failures and what cannot be undone.
[[nodiscard]] QColor orange();
// The palette's control background (QPalette::Base), following light and dark themes.
[[nodiscard]] QColor panelBackground();
// The palette's window background.
[[nodiscard]] QColor windowBackground();
// The primary text colour at 8 % opacity: light fills, tracks and 1-pixel outlines.
[[nodiscard]] QColor subtleFill();
// The primary text colour.
[[nodiscard]] QColor primary();
// The secondary text colour (placeholder text of the palette).
[[nodiscard]] QColor secondary();
// The tertiary text colour: the primary one at 35 % opacity, for the quietest captions
// (paths, destinations).
[[nodiscard]] QColor tertiary();
// The ring of the widget that has keyboard focus on the window background.
[[nodiscard]] QColor focusRing();
// `color` with its alpha multiplied by `opacity`.
[[nodiscard]] QColor withOpacity(const QColor &color, double opacity);
} // namespace color

// The text styles the screens name, sized in device-independent pixels.
enum class TextStyle { largeTitle, title, title2, title3, headline, body, callout, subheadline, footnote, caption, caption2 };

// The font of a text style at its usual weight (headline is semibold, the others regular).
[[nodiscard]] QFont textStyleFont(TextStyle style);
// The same font at another weight.
[[nodiscard]] QFont textStyleFont(TextStyle style, QFont::Weight weight);

// Gives a label or other widget the secondary text colour.
void applySecondaryColor(QWidget *widget);
// Gives a label or other widget the tertiary text colour.
void applyTertiaryColor(QWidget *widget);

// The style sheet of a push button filled with the accent colour: white semibold title,
// `padding` as a style sheet value ("5px 14px"), a faded fill while disabled, and a white
// ring inside the fill while it has keyboard focus (the usual focus frame would not show on
// the accent).
[[nodiscard]] QString prominentButtonStyleSheet(const QString &padding);

// The application's scroll bars: a dark thumb on a faint track, so where the thumb sits
// reads at a glance (the plain style draws a light thumb on a darker groove, which reads
// as the thumb standing at the other end).
[[nodiscard]] QString scrollBarStyleSheet();

// The style sheet fragment "rgba(r, g, b, a)" of a colour.
[[nodiscard]] QString cssColor(const QColor &color);

} // namespace vellomar::ui
