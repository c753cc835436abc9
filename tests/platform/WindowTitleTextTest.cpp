/*
 * Checks how the raw bytes of an X11 window title become text, depending on the type the property
 * carries. Each table row gives bytes, a type and the expected string, and a single loop decodes
 * them all.
 */
#include "platform/WindowTitleText.h"

#include <gtest/gtest.h>

using vellomar::platform::decodeX11Text;
using vellomar::platform::X11TextType;

namespace {

struct TitleCase {
    const char *name;
    QByteArray bytes;
    X11TextType type;
    QString expected;
};

} // namespace

// What xterm and other programs write into WM_NAME when they set no _NET_WM_NAME: one row per
// text type, the title "notes — vim" (an em dash outside Latin-1) among them.
TEST(WindowTitleText, AWindowNameIsDecodedByItsOwnType)
{
    const QString notes = QStringLiteral("notes \u2014 vim");
    // In compound text, ESC % G starts UTF-8 and ESC % @ ends it, while ESC - L puts Cyrillic (ISO
    // 8859-5) in the upper half, where 0xBF is U+041F. ESC ( B selects ASCII for the lower half.
    const std::vector<TitleCase> cases {
        {"STRING is Latin-1", QByteArray("caf\xe9 \xab menu \xbb"), X11TextType::string, QStringLiteral("caf\u00e9 \u00ab menu \u00bb")},
        {"UTF8_STRING", notes.toUtf8(), X11TextType::utf8String, notes},
        {"COMPOUND_TEXT, plain ASCII", QByteArray("xterm"), X11TextType::compoundText, QStringLiteral("xterm")},
        {"COMPOUND_TEXT, Latin-1 right half", QByteArray("caf\xe9"), X11TextType::compoundText, QStringLiteral("caf\u00e9")},
        {"COMPOUND_TEXT, a UTF-8 segment", QByteArray("notes \x1b%G\xe2\x80\x94\x1b%@ vim"), X11TextType::compoundText, notes},
        {"COMPOUND_TEXT, a UTF-8 segment to the end", QByteArray("\x1b%G") + notes.toUtf8(), X11TextType::compoundText, notes},
        {"COMPOUND_TEXT, Cyrillic right half", QByteArray("\x1b-L\xbf\xe0\xd8\xd2\xd5\xe2"), X11TextType::compoundText,
         QStringLiteral("\u041f\u0440\u0438\u0432\u0435\u0442")},
        {"COMPOUND_TEXT, back to ASCII", QByteArray("\x1b(Bplain"), X11TextType::compoundText, QStringLiteral("plain")},
        {"another type is taken as UTF-8", notes.toUtf8(), X11TextType::other, notes},
    };
    // A failing row prints its name and the loop goes on, so one run shows every broken type.
    for (const TitleCase &row : cases)
        EXPECT_EQ(decodeX11Text(row.bytes, row.type), row.expected) << row.name;
}
