/*
 * Looks up one tag in an in-memory Apple maker note and returns its text. The signature and
 * byte-order mark are checked first, and the mark decides how Reader assembles multi-byte numbers.
 * The directory is then walked entry by entry until the tag matches. Reader's number getters do no
 * bounds checks, so a range must be proven, by has() or by the size test at the start, before it
 * is read.
 */
#include "media/AppleMakerNote.h"

#include <cstring>

namespace vellomar::media {
namespace {

constexpr char kSignature[] = "Apple iOS"; // followed by a NUL
constexpr qsizetype kSignatureLength = 10;  // including the NUL
constexpr qsizetype kByteOrderOffset = 12;
constexpr qsizetype kDirectoryOffset = 14;
constexpr qsizetype kEntrySize = 12;
constexpr uint16_t kAsciiType = 2;
// A maker note holds a few dozen entries; more means the count is garbage.
constexpr uint16_t kMaxEntries = 512;

// Holds a view and not a copy, so the maker note's buffer must outlive the reader.
class Reader {
public:
    Reader(QByteArrayView bytes, bool bigEndian) : m_bytes(bytes), m_bigEndian(bigEndian) {}

    [[nodiscard]] bool has(qsizetype offset, qsizetype length) const
    {
        // Subtracting after the offset is known to fit avoids an overflowing sum: in 100 bytes,
        // offset 90 with length 20 fails because 20 exceeds the 10 left.
        return offset >= 0 && length >= 0 && offset <= m_bytes.size() && length <= m_bytes.size() - offset;
    }
    [[nodiscard]] uint16_t u16(qsizetype offset) const
    {
        const auto *p = reinterpret_cast<const unsigned char *>(m_bytes.data()) + offset;
        return m_bigEndian ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[1] << 8 | p[0]);
    }
    [[nodiscard]] uint32_t u32(qsizetype offset) const
    {
        const auto *p = reinterpret_cast<const unsigned char *>(m_bytes.data()) + offset;
        return m_bigEndian ? (uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3])
                           : (uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
    }

private:
    QByteArrayView m_bytes;
    bool m_bigEndian;
};

} // namespace

std::optional<QString> appleMakerNoteText(QByteArrayView makerNote, uint16_t tag)
{
    // Sixteen bytes cover the signature, the byte-order mark and the entry count, so these are
    // read below without another check.
    if (makerNote.size() < kDirectoryOffset + 2
        || std::memcmp(makerNote.data(), kSignature, kSignatureLength) != 0)
        return std::nullopt;
    const QByteArrayView order = makerNote.sliced(kByteOrderOffset, 2);
    bool bigEndian;
    if (order == "MM")
        bigEndian = true;
    else if (order == "II")
        bigEndian = false;
    else
        return std::nullopt;

    const Reader reader(makerNote, bigEndian);
    const uint16_t count = reader.u16(kDirectoryOffset);
    if (count > kMaxEntries)
        return std::nullopt;
    for (uint16_t i = 0; i < count; ++i) {
        // Entries follow the two count bytes, so entry 2 starts at 16 + 2 * 12 = 40.
        const qsizetype entry = kDirectoryOffset + 2 + qsizetype(i) * kEntrySize;
        if (!reader.has(entry, kEntrySize))
            return std::nullopt;
        if (reader.u16(entry) != tag)
            continue;
        // The first entry with the tag decides; one of another type ends the search.
        if (reader.u16(entry + 2) != kAsciiType)
            return std::nullopt;
        const uint32_t length = reader.u32(entry + 4);
        // Values of up to four bytes sit in the entry itself; longer ones at an offset.
        const qsizetype valueOffset = length <= 4 ? entry + 8 : qsizetype(reader.u32(entry + 8));
        if (!reader.has(valueOffset, qsizetype(length)))
            return std::nullopt;
        QByteArrayView value = makerNote.sliced(valueOffset, qsizetype(length));
        while (!value.isEmpty() && value.back() == '\0')
            value.chop(1);
        // Text ends at its first NUL, as C strings in Exif do.
        if (const qsizetype nul = value.indexOf('\0'); nul >= 0)
            value.truncate(nul);
        // A zero length or a value of NULs alone gives an empty string, not nullopt.
        return QString::fromUtf8(value);
    }
    return std::nullopt;
}

} // namespace vellomar::media
