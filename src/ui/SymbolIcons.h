#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace vellomar::ui {

// Symbols by the names the screens use ("eye", "archivebox", …). One table maps each
// name to a freedesktop theme icon; a bundled SVG (":/icons/<name>.svg") stands in when
// the desktop theme lacks it. Main thread.

// The theme icon name for a symbol; empty for a name the table does not know.
[[nodiscard]] QString themeIconName(const QString &symbolName);

// The symbol as an icon: the theme's, else the bundled one, else a null icon.
[[nodiscard]] QIcon symbolIcon(const QString &symbolName);

// The symbol drawn in one colour at `pixelSize` device-independent pixels for a screen
// of the given pixel ratio; a transparent pixmap for an unknown symbol.
[[nodiscard]] QPixmap symbolPixmap(const QString &symbolName, int pixelSize, const QColor &tint, qreal devicePixelRatio);

} // namespace vellomar::ui
