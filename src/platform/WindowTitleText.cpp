#include "platform/WindowTitleText.h"

#include <unicode/ucnv.h>

#include <algorithm>
#include <array>

namespace vellomar::platform {
namespace {

constexpr char kEscape = '\x1b';

// The ISO 8859 parts that compound text may designate to its right half (ESC - F), by their
// final byte.
const char *rightHalfCharset(char final)
{
    struct Designation {
        char final;
        const char *charset;
    };
    static constexpr std::array<Designation, 14> designations {{
        {'A', "ISO-8859-1"}, {'B', "ISO-8859-2"}, {'C', "ISO-8859-3"}, {'D', "ISO-8859-4"},
        {'F', "ISO-8859-7"}, {'G', "ISO-8859-6"}, {'H', "ISO-8859-8"}, {'L', "ISO-8859-5"},
        {'M', "ISO-8859-9"}, {'V', "ISO-8859-10"}, {'Y', "ISO-8859-13"}, {'_', "ISO-8859-14"},
        {'b', "ISO-8859-15"}, {'f', "ISO-8859-16"},
    }};
    for (const Designation &designation : designations) {
        if (designation.final == final)
            return designation.charset;
    }
    return nullptr;
}

QString decodeCharset(QByteArrayView bytes, const char *charset)
{
    if (bytes.isEmpty())
        return {};
    UErrorCode status = U_ZERO_ERROR;
    UConverter *converter = ucnv_open(charset, &status);
    if (U_FAILURE(status))
        return QString::fromLatin1(bytes);
    QString text(bytes.size() * 2, Qt::Uninitialized);
    const int32_t length = ucnv_toUChars(converter, reinterpret_cast<UChar *>(text.data()), int32_t(text.size()),
                                         bytes.data(), int32_t(bytes.size()), &status);
    ucnv_close(converter);
    if (U_FAILURE(status))
        return QString::fromLatin1(bytes);
    text.truncate(length);
    return text;
}

// Compound text starts with ASCII on the left half and Latin-1 on the right; escape sequences
// change either, and ESC % G … ESC % @ encloses UTF-8. Sequences this reader does not know
// leave their bytes to the current right half, so the text stays readable where it can.
QString decodeCompoundText(QByteArrayView bytes)
{
    QString text;
    const char *rightHalf = "ISO-8859-1";
    qsizetype runStart = 0;
    auto flush = [&](qsizetype end) {
        text += decodeCharset(bytes.sliced(runStart, end - runStart), rightHalf);
    };
    qsizetype at = 0;
    while (at < bytes.size()) {
        if (bytes[at] != kEscape) {
            ++at;
            continue;
        }
        flush(at);
        // An escape sequence: ESC, intermediate bytes (0x20–0x2F), one final byte.
        qsizetype final = at + 1;
        while (final < bytes.size() && bytes[final] >= 0x20 && bytes[final] <= 0x2f)
            ++final;
        const QByteArrayView intermediates = bytes.sliced(at + 1, final - at - 1);
        const char finalByte = final < bytes.size() ? bytes[final] : '\0';
        at = std::min(bytes.size(), final + 1);
        if (intermediates == "%" && finalByte == 'G') {
            qsizetype utf8End = at;
            while (utf8End < bytes.size() && !bytes.sliced(utf8End).startsWith("\x1b%@"))
                ++utf8End;
            text += QString::fromUtf8(bytes.sliced(at, utf8End - at));
            at = std::min(bytes.size(), utf8End + 3);
        } else if (intermediates == "-") {
            if (const char *charset = rightHalfCharset(finalByte))
                rightHalf = charset;
        }
        runStart = at;
    }
    flush(bytes.size());
    return text;
}

} // namespace

QString decodeX11Text(QByteArrayView bytes, X11TextType type)
{
    switch (type) {
    case X11TextType::string:
        return QString::fromLatin1(bytes);
    case X11TextType::compoundText:
        return decodeCompoundText(bytes);
    case X11TextType::utf8String:
    case X11TextType::other:
        break;
    }
    return QString::fromUtf8(bytes);
}

} // namespace vellomar::platform
