#pragma once

#include <QByteArrayView>
#include <QString>

namespace vellomar::platform {

// The text types an X11 text property (WM_NAME) may carry.
enum class X11TextType { string, utf8String, compoundText, other };

// A window title read from a text property, decoded by the property's own type: STRING is
// Latin-1, UTF8_STRING is UTF-8 and COMPOUND_TEXT is ISO 2022, segment by segment (xterm and
// other Xlib programs write non-Latin-1 titles as UTF-8 segments, ESC % G … ESC % @). Other
// types are taken as UTF-8, what every current toolkit writes.
[[nodiscard]] QString decodeX11Text(QByteArrayView bytes, X11TextType type);

} // namespace vellomar::platform
