#include "core/scan/ScanIndexFile.h"

#include "platform/AppPaths.h"
#include "platform/FaultInjection.h"
#include "platform/JsonFile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

#include <nlohmann/json.hpp>

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vellomar::core {
namespace {

constexpr int kMostPaperCells = 256;
constexpr size_t kColourCellsDigits = 64;
// A surround's 32 × 32 bitmap of signed bytes.
constexpr size_t kSurroundDetailDigits = 2048;

// Bytes as two lower-case hex digits each, in order.
std::string hexText(const char *bytes, size_t length)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text(length * 2, '0');
    for (size_t i = 0; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        text[2 * i] = digits[byte >> 4];
        text[2 * i + 1] = digits[byte & 0xf];
    }
    return text;
}

// Exactly `digits` lower-case hex digits, read back as bytes; none for anything else.
std::optional<QByteArray> parseHex(const char *text, size_t length, size_t digits)
{
    if (length != digits)
        return std::nullopt;
    const auto value = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    QByteArray bytes(static_cast<qsizetype>(length / 2), '\0');
    for (size_t i = 0; i < length; i += 2) {
        const int high = value(text[i]);
        const int low = value(text[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes[static_cast<qsizetype>(i / 2)] = static_cast<char>((high << 4) | low);
    }
    return bytes;
}

std::optional<std::array<int8_t, 32>> parseColourCells(const char *text, size_t length)
{
    const auto bytes = parseHex(text, length, kColourCellsDigits);
    if (!bytes)
        return std::nullopt;
    std::array<int8_t, 32> cells{};
    std::memcpy(cells.data(), bytes->constData(), cells.size());
    return cells;
}

ScanIndex::Stored stored(ScanIndex::Entry entry)
{
    ScanIndex::Stored value;
    value.byteSize = entry.byteSize;
    value.modifiedAt = entry.modifiedAt;
    value.hasContentHash = entry.contentHash.has_value();
    if (entry.contentHash)
        value.contentHash = std::move(*entry.contentHash);
    value.hasPerceptualHash = entry.perceptualHash.has_value();
    value.perceptualHash = entry.perceptualHash.value_or(0);
    value.hasPictureTone = entry.pictureTone.has_value();
    value.pictureTone = entry.pictureTone.value_or(PictureTone{});
    value.undecodable = entry.undecodable;
    value.hasTag = entry.tag.has_value();
    if (entry.tag) {
        value.inode = entry.tag->inode;
        value.changedAt = entry.tag->changedAt;
    }
    return value;
}

// Builds entries straight from the parser's events: a DOM of a large index would cost several
// times the memory of the entries themselves, at the moment a scan starts.
class EntryReader final : public nlohmann::json_sax<nlohmann::json> {
public:
    ScanIndex::StoredEntries entries;

    bool null() override
    {
        if (m_depth != 2)
            return m_depth > 2;
        // null means absent for the optional keys, and is no value for the required ones.
        return m_key == Key::contentHash || m_key == Key::perceptualHash || m_key == Key::inode
            || m_key == Key::changedAt || m_key == Key::greyMean || m_key == Key::clearSteps
            || m_key == Key::paperCells || m_key == Key::colourCells || m_key == Key::surroundDetail
            || m_key == Key::seeThrough || m_key == Key::undecodable;
    }
    bool boolean(bool value) override
    {
        if (m_depth != 2)
            return m_depth > 2;
        if (m_key == Key::undecodable)
            m_entry.undecodable = value;
        else if (m_key == Key::seeThrough)
            m_seeThrough = value;
        return m_key == Key::undecodable || m_key == Key::seeThrough || m_key == Key::other;
    }
    // A tone figure: a whole number of grey levels or steps, 0 to 255.
    bool toneFigure(uint64_t value)
    {
        if (value > 255)
            return false;
        (m_key == Key::greyMean ? m_greyMean : m_clearSteps) = static_cast<int>(value);
        return true;
    }
    // Cells of bare paper, 0 to 256.
    bool paperCells(uint64_t value)
    {
        if (value > kMostPaperCells)
            return false;
        m_paperCells = static_cast<int>(value);
        return true;
    }
    bool number_integer(number_integer_t value) override
    {
        if (m_depth != 2)
            return m_depth > 2;
        switch (m_key) {
        case Key::byteSize: m_entry.byteSize = value; m_has |= kByteSize; return true;
        case Key::modifiedAt: m_entry.modifiedAt = static_cast<double>(value); m_has |= kModifiedAt; return true;
        case Key::perceptualHash:
            if (value < 0)
                return false;
            m_entry.perceptualHash = static_cast<uint64_t>(value);
            return true;
        case Key::inode:
            if (value < 0)
                return false;
            m_inode = static_cast<uint64_t>(value);
            m_has |= kInode;
            return true;
        case Key::changedAt: m_changedAt = static_cast<double>(value); m_has |= kChangedAt; return true;
        case Key::greyMean:
        case Key::clearSteps: return value >= 0 && toneFigure(static_cast<uint64_t>(value));
        case Key::paperCells: return value >= 0 && paperCells(static_cast<uint64_t>(value));
        case Key::other: return true;
        default: return false;
        }
    }
    bool number_unsigned(number_unsigned_t value) override
    {
        if (m_depth != 2)
            return m_depth > 2;
        switch (m_key) {
        case Key::byteSize:
            if (value > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
                return false;
            m_entry.byteSize = static_cast<int64_t>(value);
            m_has |= kByteSize;
            return true;
        case Key::modifiedAt: m_entry.modifiedAt = static_cast<double>(value); m_has |= kModifiedAt; return true;
        // Kept as the unsigned 64-bit value it is: hashes at or above 2^63 survive exactly.
        case Key::perceptualHash: m_entry.perceptualHash = value; return true;
        case Key::inode: m_inode = value; m_has |= kInode; return true;
        case Key::changedAt: m_changedAt = static_cast<double>(value); m_has |= kChangedAt; return true;
        case Key::greyMean:
        case Key::clearSteps: return toneFigure(value);
        case Key::paperCells: return paperCells(value);
        case Key::other: return true;
        default: return false;
        }
    }
    bool number_float(number_float_t value, const string_t &) override
    {
        if (m_depth != 2)
            return m_depth > 2;
        switch (m_key) {
        case Key::modifiedAt: m_entry.modifiedAt = value; m_has |= kModifiedAt; return true;
        case Key::changedAt: m_changedAt = value; m_has |= kChangedAt; return true;
        case Key::byteSize:
            if (value != std::floor(value) || std::abs(value) > 9.0e15)
                return false;
            m_entry.byteSize = static_cast<int64_t>(value);
            m_has |= kByteSize;
            return true;
        case Key::other: return true;
        default: return false;
        }
    }
    bool string(string_t &value) override
    {
        if (m_depth != 2)
            return m_depth > 2;
        switch (m_key) {
        case Key::path:
            m_entry.path = QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
            m_has |= kPath;
            return true;
        case Key::contentHash:
            m_entry.contentHash = QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
            return true;
        case Key::colourCells:
            m_colourCells = parseColourCells(value.data(), value.size());
            return m_colourCells.has_value();
        case Key::surroundDetail:
            m_surroundDetail = parseHex(value.data(), value.size(), kSurroundDetailDigits);
            return m_surroundDetail.has_value();
        case Key::other: return true;
        default: return false;
        }
    }
    bool binary(binary_t &) override { return false; }
    bool start_object(std::size_t) override
    {
        ++m_depth;
        if (m_depth == 1)
            return false; // the top level must be an array
        if (m_depth == 2) {
            m_entry = {};
            m_has = 0;
            m_inode = 0;
            m_changedAt = 0;
            m_greyMean = -1;
            m_clearSteps = -1;
            m_paperCells = -1;
            m_colourCells.reset();
            m_surroundDetail.reset();
            m_seeThrough = false;
        }
        return m_depth != 2 || m_sawArray;
    }
    bool key(string_t &name) override
    {
        if (m_depth != 2)
            return true;
        if (name == "path") m_key = Key::path;
        else if (name == "byteSize") m_key = Key::byteSize;
        else if (name == "modifiedAt") m_key = Key::modifiedAt;
        else if (name == "contentHash") m_key = Key::contentHash;
        else if (name == "perceptualHash") m_key = Key::perceptualHash;
        else if (name == "inode") m_key = Key::inode;
        else if (name == "changedAt") m_key = Key::changedAt;
        else if (name == "greyMean") m_key = Key::greyMean;
        else if (name == "clearSteps") m_key = Key::clearSteps;
        else if (name == "paperCells") m_key = Key::paperCells;
        else if (name == "cellChroma") m_key = Key::colourCells;
        else if (name == "seeThrough") m_key = Key::seeThrough;
        else if (name == "surroundDetail") m_key = Key::surroundDetail;
        else if (name == "undecodable") m_key = Key::undecodable;
        else m_key = Key::other;
        return true;
    }
    bool end_object() override
    {
        if (m_depth == 2) {
            if ((m_has & kRequired) != kRequired)
                return false;
            // The tag counts only whole: half of it could match another version.
            if ((m_has & (kInode | kChangedAt)) == (kInode | kChangedAt) && m_inode != 0)
                m_entry.tag = ScanIndex::Tag{m_inode, m_changedAt};
            // Likewise the tone: part of it would let a pair through on the figures it has. An
            // entry written before colours were kept (its finer look was another), before
            // transparency was drawn onto white (its colour cells under the name "colourCells"),
            // or before see-through pictures were marked and JPEG decoded with an averaging
            // scale (under the name "cellColours"), has no colour cells, so its photo is decoded
            // once more.
            if (m_greyMean >= 0 && m_clearSteps >= 0 && m_paperCells >= 0 && m_colourCells)
                m_entry.pictureTone = PictureTone{static_cast<uint8_t>(m_greyMean), static_cast<uint8_t>(m_clearSteps),
                                                  static_cast<uint16_t>(m_paperCells), *m_colourCells,
                                                  m_surroundDetail.value_or(QByteArray()), m_seeThrough};
            // A path named twice keeps its last entry.
            QString path = m_entry.path;
            entries.insert(std::move(path), stored(std::move(m_entry)));
        }
        --m_depth;
        return true;
    }
    bool start_array(std::size_t) override
    {
        ++m_depth;
        if (m_depth == 1)
            m_sawArray = true;
        // An array where an entry belongs is no entry.
        return m_depth != 2;
    }
    bool end_array() override
    {
        --m_depth;
        return true;
    }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) override { return false; }

private:
    enum class Key {
        path, byteSize, modifiedAt, contentHash, perceptualHash, greyMean, clearSteps, paperCells, colourCells,
        surroundDetail, seeThrough,
        undecodable, inode, changedAt, other
    };
    static constexpr int kPath = 1, kByteSize = 2, kModifiedAt = 4, kInode = 8, kChangedAt = 16;
    static constexpr int kRequired = kPath | kByteSize | kModifiedAt;
    uint64_t m_inode = 0;
    double m_changedAt = 0;
    int m_greyMean = -1;
    int m_clearSteps = -1;
    int m_paperCells = -1;
    std::optional<std::array<int8_t, 32>> m_colourCells;
    std::optional<QByteArray> m_surroundDetail;
    bool m_seeThrough = false;
    int m_depth = 0;
    bool m_sawArray = false;
    Key m_key = Key::other;
    int m_has = 0;
    ScanIndex::Entry m_entry;
};

// How many entries the text holds, to size the table once: growing it entry by entry would
// rehash every path several times and briefly hold the table twice. The written form cannot
// hold the marker inside a string (its quote would be escaped), so the count is exact but for
// a path named twice.
qsizetype countEntries(const char *begin, const char *end)
{
    static constexpr char kMarker[] = "{\"path\":";
    constexpr size_t kLength = sizeof kMarker - 1;
    qsizetype count = 0;
    for (const char *at = begin;;) {
        const void *found = ::memmem(at, static_cast<size_t>(end - at), kMarker, kLength);
        if (!found)
            return count;
        ++count;
        at = static_cast<const char *>(found) + kLength;
    }
}

// Reads the file exactly as this index writes it (compact, keys in the written order, plain
// strings) many times faster than the general parser. It gives up, rather than guess, at
// anything else (whitespace, escapes, other keys or orders, nulls, fractions where integers
// belong, numbers near the limits); the general parser then reads the whole file, so what
// loads never depends on which reader took it.
class CompactReader final {
public:
    CompactReader(const char *begin, const char *end, qsizetype expected)
        : m_at(begin), m_end(end), m_expected(expected)
    {
    }

    std::optional<ScanIndex::StoredEntries> read()
    {
        ScanIndex::StoredEntries entries;
        entries.reserve(m_expected);
        if (!take('['))
            return std::nullopt;
        if (take(']'))
            return m_at == m_end ? std::optional(std::move(entries)) : std::nullopt;
        for (;;) {
            QString path;
            ScanIndex::Stored value;
            if (!takeText("{\"path\":") || !string(path) || !takeText(",\"byteSize\":") || !integer(value.byteSize)
                || !takeText(",\"modifiedAt\":") || !number(value.modifiedAt))
                return std::nullopt;
            if (takeText(",\"contentHash\":")) {
                if (!string(value.contentHash))
                    return std::nullopt;
                value.hasContentHash = true;
            }
            if (takeText(",\"perceptualHash\":")) {
                if (!unsignedInteger(value.perceptualHash))
                    return std::nullopt;
                value.hasPerceptualHash = true;
            }
            if (takeText(",\"greyMean\":")) {
                uint64_t mean = 0;
                uint64_t steps = 0;
                if (!unsignedInteger(mean) || mean > 255 || !takeText(",\"clearSteps\":") || !unsignedInteger(steps)
                    || steps > 255)
                    return std::nullopt;
                // Without the paper figures and colour cells (an entry from before they were
                // kept) the tone is dropped, as the general parser does; anything else after
                // the figures leaves the entry to it.
                if (takeText(",\"paperCells\":")) {
                    uint64_t cells = 0;
                    if (!unsignedInteger(cells) || cells > kMostPaperCells || !takeText(",\"cellChroma\":\""))
                        return std::nullopt;
                    const auto colours =
                        parseColourCells(m_at, std::min<size_t>(kColourCellsDigits, size_t(m_end - m_at)));
                    if (!colours)
                        return std::nullopt;
                    m_at += kColourCellsDigits;
                    if (!take('"'))
                        return std::nullopt;
                    QByteArray detail;
                    if (takeText(",\"surroundDetail\":\"")) {
                        auto bytes = parseHex(m_at, std::min<size_t>(kSurroundDetailDigits, size_t(m_end - m_at)),
                                              kSurroundDetailDigits);
                        if (!bytes)
                            return std::nullopt;
                        m_at += kSurroundDetailDigits;
                        if (!take('"'))
                            return std::nullopt;
                        detail = std::move(*bytes);
                    }
                    const bool seeThrough = takeText(",\"seeThrough\":true");
                    value.pictureTone = PictureTone{static_cast<uint8_t>(mean), static_cast<uint8_t>(steps),
                                                    static_cast<uint16_t>(cells), *colours, std::move(detail),
                                                    seeThrough};
                    value.hasPictureTone = true;
                }
            }
            if (takeText(",\"undecodable\":true"))
                value.undecodable = true;
            if (takeText(",\"inode\":")) {
                if (!unsignedInteger(value.inode) || value.inode == 0 || !takeText(",\"changedAt\":")
                    || !number(value.changedAt))
                    return std::nullopt;
                value.hasTag = true;
            }
            if (!take('}'))
                return std::nullopt;
            // A path named twice keeps its last entry, as with the general parser.
            entries.insert(std::move(path), std::move(value));
            if (take(']'))
                return m_at == m_end ? std::optional(std::move(entries)) : std::nullopt;
            if (!take(','))
                return std::nullopt;
        }
    }

private:
    bool take(char c)
    {
        if (m_at == m_end || *m_at != c)
            return false;
        ++m_at;
        return true;
    }

    template <size_t N>
    bool takeText(const char (&text)[N])
    {
        constexpr size_t length = N - 1;
        if (static_cast<size_t>(m_end - m_at) < length || std::memcmp(m_at, text, length) != 0)
            return false;
        m_at += length;
        return true;
    }

    // A string without escapes or control characters, in well-formed UTF-8.
    bool string(QString &out)
    {
        if (!take('"'))
            return false;
        const char *begin = m_at;
        bool ascii = true;
        while (m_at != m_end && *m_at != '"') {
            const auto byte = static_cast<unsigned char>(*m_at);
            if (byte < 0x20 || byte == '\\')
                return false;
            ascii = ascii && byte < 0x80;
            ++m_at;
        }
        if (m_at == m_end)
            return false;
        const auto length = static_cast<qsizetype>(m_at - begin);
        ++m_at;
        if (ascii) {
            out = QString::fromLatin1(begin, length);
            return true;
        }
        if (!isWellFormedUtf8(reinterpret_cast<const unsigned char *>(begin), static_cast<size_t>(length)))
            return false;
        out = QString::fromUtf8(begin, length);
        return true;
    }

    static bool isWellFormedUtf8(const unsigned char *text, size_t length)
    {
        for (size_t i = 0; i < length;) {
            const unsigned char lead = text[i];
            if (lead < 0x80) {
                ++i;
                continue;
            }
            size_t extra;
            unsigned char low = 0x80, high = 0xBF;
            if (lead >= 0xC2 && lead <= 0xDF) {
                extra = 1;
            } else if (lead >= 0xE0 && lead <= 0xEF) {
                extra = 2;
                if (lead == 0xE0)
                    low = 0xA0;
                else if (lead == 0xED)
                    high = 0x9F;
            } else if (lead >= 0xF0 && lead <= 0xF4) {
                extra = 3;
                if (lead == 0xF0)
                    low = 0x90;
                else if (lead == 0xF4)
                    high = 0x8F;
            } else {
                return false;
            }
            if (length - i <= extra)
                return false;
            if (text[i + 1] < low || text[i + 1] > high)
                return false;
            for (size_t k = 2; k <= extra; ++k)
                if (text[i + k] < 0x80 || text[i + k] > 0xBF)
                    return false;
            i += extra + 1;
        }
        return true;
    }

    // The digits of a JSON integer that fits in 64 bits unsigned.
    bool digits(uint64_t &value)
    {
        const char *begin = m_at;
        while (m_at != m_end && *m_at >= '0' && *m_at <= '9')
            ++m_at;
        const auto count = m_at - begin;
        if (count == 0 || count > 20 || (count > 1 && *begin == '0'))
            return false;
        value = 0;
        for (const char *c = begin; c != m_at; ++c)
            if (__builtin_mul_overflow(value, 10u, &value) || __builtin_add_overflow(value, unsigned(*c - '0'), &value))
                return false;
        // A fraction or exponent is left to the general parser.
        return m_at == m_end || (*m_at != '.' && *m_at != 'e' && *m_at != 'E');
    }

    bool integer(int64_t &out)
    {
        const bool negative = take('-');
        uint64_t value = 0;
        if (!digits(value) || value > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            return false;
        out = negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
        return true;
    }

    bool unsignedInteger(uint64_t &out) { return digits(out); }

    // A JSON number as the general parser reads it: integers converted, others correctly rounded.
    bool number(double &out)
    {
        const char *begin = m_at;
        int64_t whole = 0;
        if (integer(whole)) {
            out = static_cast<double>(whole);
            return true;
        }
        m_at = begin;
        // JSON's own grammar first: from_chars alone would take forms JSON refuses.
        const char *c = m_at;
        if (c != m_end && *c == '-')
            ++c;
        if (c == m_end || *c < '0' || *c > '9' || (*c == '0' && c + 1 != m_end && c[1] >= '0' && c[1] <= '9'))
            return false;
        while (c != m_end && *c >= '0' && *c <= '9')
            ++c;
        if (c != m_end && *c == '.') {
            ++c;
            if (c == m_end || *c < '0' || *c > '9')
                return false;
            while (c != m_end && *c >= '0' && *c <= '9')
                ++c;
        }
        if (c != m_end && (*c == 'e' || *c == 'E'))
            return false;
        if (c - m_at > 40)
            return false;
        const auto [end, error] = std::from_chars(m_at, c, out);
        if (error != std::errc() || end != c || !std::isfinite(out))
            return false;
        m_at = c;
        return true;
    }

    const char *m_at;
    const char *m_end;
    qsizetype m_expected;
};

// Collects the encoded text in one small buffer and hands it to the device whenever the buffer
// fills, so saving a large index never holds the whole file in memory. Text is put straight
// into the buffer's room: a large index writes hundreds of thousands of entries at the end of
// a scan, which then waits for them.
class Output final {
public:
    explicit Output(QIODevice &device, size_t chunkSize = kChunkSize) : m_device(device), m_buffer(chunkSize) {}

    // Room for `length` more bytes at the returned place, to be taken with commit().
    char *room(size_t length)
    {
        if (m_used + length > m_buffer.size()) {
            flush();
            if (length > m_buffer.size())
                m_buffer.resize(length);
        }
        return m_buffer.data() + m_used;
    }
    void commit(const char *end) { m_used = static_cast<size_t>(end - m_buffer.data()); }

    void append(const char *text, size_t length)
    {
        char *at = room(length);
        std::memcpy(at, text, length);
        commit(at + length);
    }
    void append(char c) { append(&c, 1); }
    template <size_t N>
    void appendText(const char (&text)[N]) { append(text, N - 1); }

    // False once text went out that does not read back as it was.
    [[nodiscard]] bool lossless() const { return m_lossless; }
    void markLossy() { m_lossless = false; }

    // Writes what is buffered; false once any write has failed.
    bool flush()
    {
        if (m_ok && m_used > 0)
            m_ok = m_device.write(m_buffer.data(), static_cast<qint64>(m_used)) == static_cast<qint64>(m_used);
        m_used = 0;
        return m_ok;
    }

private:
    static constexpr size_t kChunkSize = 1 << 20;
    QIODevice &m_device;
    std::vector<char> m_buffer;
    size_t m_used = 0;
    bool m_ok = true;
    bool m_lossless = true;
};

// Appends the text after `prefix` (a key and its colon, say) in one go.
template <size_t N>
void appendJsonString(Output &out, const char (&prefix)[N], const QString &text)
{
    // Printable ASCII without quotes or backslashes is its own JSON form; anything else goes
    // through the JSON library's encoder.
    const auto *chars = reinterpret_cast<const char16_t *>(text.utf16());
    const auto length = static_cast<size_t>(text.size());
    char *const begin = out.room(N - 1 + length + 2);
    char *at = begin;
    std::memcpy(at, prefix, N - 1);
    at += N - 1;
    *at++ = '"';
    char16_t seen = 0x20;
    for (size_t i = 0; i < length; ++i) {
        const char16_t c = chars[i];
        // One test for the whole text below: any unit outside 0x20…0x7E shows in the
        // smallest and largest seen, a quote or backslash as itself.
        seen = c < 0x20 || c > 0x7E || c == u'"' || c == u'\\' ? c : seen;
        *at++ = static_cast<char>(c);
    }
    *at++ = '"';
    if (seen == 0x20) {
        out.commit(at);
        return;
    }
    out.commit(begin + (N - 1));
    if (!text.isValidUtf16())
        out.markLossy();
    const std::string encoded =
        nlohmann::json(text.toStdString()).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    out.append(encoded.data(), encoded.size());
}

template <size_t N, typename Integer>
void appendInteger(Output &out, const char (&prefix)[N], Integer value)
{
    char *const begin = out.room(N - 1 + 24);
    std::memcpy(begin, prefix, N - 1);
    const auto result = std::to_chars(begin + (N - 1), begin + (N - 1) + 24, value);
    out.commit(result.ptr);
}

template <size_t N>
void appendDouble(Output &out, const char (&prefix)[N], double value)
{
    char *const begin = out.room(N - 1 + 64);
    std::memcpy(begin, prefix, N - 1);
    char *const digits = begin + (N - 1);
    // Exactly what the JSON library's own dump() writes for a double.
    if (!std::isfinite(value)) {
        std::memcpy(digits, "null", 4);
        out.commit(digits + 4);
        return;
    }
    out.commit(nlohmann::detail::to_chars(digits, digits + 64, value));
}

void encodeEntry(Output &out, const QString &path, const ScanIndex::Stored &entry)
{
    appendJsonString(out, "{\"path\":", path);
    appendInteger(out, ",\"byteSize\":", entry.byteSize);
    appendDouble(out, ",\"modifiedAt\":", entry.modifiedAt);
    if (entry.hasContentHash)
        appendJsonString(out, ",\"contentHash\":", entry.contentHash);
    if (entry.hasPerceptualHash)
        appendInteger(out, ",\"perceptualHash\":", entry.perceptualHash);
    if (entry.hasPictureTone) {
        appendInteger(out, ",\"greyMean\":", unsigned(entry.pictureTone.greyMean));
        appendInteger(out, ",\"clearSteps\":", unsigned(entry.pictureTone.clearSteps));
        appendInteger(out, ",\"paperCells\":", unsigned(entry.pictureTone.paperCells));
        const auto &colours = entry.pictureTone.colourCells;
        const std::string colourText = hexText(reinterpret_cast<const char *>(colours.data()), colours.size());
        out.appendText(",\"cellChroma\":\"");
        out.append(colourText.data(), colourText.size());
        out.append('"');
        const QByteArray &detail = entry.pictureTone.surroundDetail;
        if (!detail.isEmpty()) {
            const std::string detailText = hexText(detail.constData(), static_cast<size_t>(detail.size()));
            out.appendText(",\"surroundDetail\":\"");
            out.append(detailText.data(), detailText.size());
            out.append('"');
        }
        if (entry.pictureTone.seeThrough)
            out.appendText(",\"seeThrough\":true");
    }
    if (entry.undecodable)
        out.appendText(",\"undecodable\":true");
    if (entry.hasTag) {
        appendInteger(out, ",\"inode\":", entry.inode);
        appendDouble(out, ",\"changedAt\":", entry.changedAt);
    }
    out.append('}');
}

// Entries in runs encoded apart; a run after the first begins with its separator.
constexpr qsizetype kEntriesPerRun = 2048;
constexpr size_t kRunChunkSize = 64 << 10;

// Encodes the runs beginning at `starts` on the pool, a few at a time, and writes them in
// order: `width` runs in memory at most, about half a megabyte each.
bool encodeRunsOnPool(const ScanIndex::StoredEntries &entries, QIODevice &device, bool &lossless,
                      QThreadPool &pool, int width)
{
    using Iterator = ScanIndex::StoredEntries::const_iterator;
    std::vector<Iterator> starts;
    qsizetype position = 0;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it, ++position)
        if (position % kEntriesPerRun == 0)
            starts.push_back(it);
    struct Run {
        size_t index = 0;
        QByteArray text;
        bool lossless = true;
    };
    const auto encodeRun = [&starts, &entries](Run &run) {
        QBuffer buffer(&run.text);
        buffer.open(QIODevice::WriteOnly);
        Output out(buffer, kRunChunkSize);
        auto it = starts[run.index];
        const auto end = run.index + 1 < starts.size() ? starts[run.index + 1] : entries.cend();
        for (bool first = run.index == 0; it != end; ++it, first = false) {
            if (!first)
                out.append(',');
            encodeEntry(out, it.key(), it.value());
        }
        out.flush();
        run.lossless = out.lossless();
    };
    if (device.write("[", 1) != 1)
        return false;
    std::vector<Run> wave;
    for (size_t next = 0; next < starts.size();) {
        wave.clear();
        for (; next < starts.size() && wave.size() < static_cast<size_t>(width); ++next)
            wave.push_back(Run{next, {}, true});
        QtConcurrent::blockingMap(&pool, wave, encodeRun);
        for (const Run &run : wave) {
            lossless = lossless && run.lossless;
            if (device.write(run.text) != run.text.size())
                return false;
        }
    }
    return device.write("]", 1) == 1;
}

// Reads the compact form quickly, else the whole text with the general parser.
std::optional<ScanIndex::StoredEntries> readText(const char *begin, const char *end)
{
    const qsizetype expected = countEntries(begin, end);
    if (auto entries = CompactReader(begin, end, expected).read())
        return entries;
    EntryReader reader;
    reader.entries.reserve(expected);
    const bool parsed =
        nlohmann::json::sax_parse(begin, end, &reader, nlohmann::json::input_format_t::json, true);
    if (!parsed)
        return std::nullopt;
    return std::move(reader.entries);
}

// Pages taken straight from the system for the file's text: freed, they go back at once
// rather than staying with the allocator beside the entries built from them.
class TextBuffer final {
public:
    explicit TextBuffer(size_t size) : m_size(size)
    {
        void *pages = ::mmap(nullptr, std::max<size_t>(size, 1), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        m_data = pages == MAP_FAILED ? nullptr : static_cast<char *>(pages);
    }
    ~TextBuffer()
    {
        if (m_data)
            ::munmap(m_data, std::max<size_t>(m_size, 1));
    }
    Q_DISABLE_COPY_MOVE(TextBuffer)
    [[nodiscard]] char *data() const { return m_data; }

private:
    char *m_data = nullptr;
    size_t m_size = 0;
};

// Reads exactly `size` bytes of the open file into `text`. The file is read, not mapped: a
// mapped file cut short by another program (a sync tool, a restore, another machine on a
// shared home) kills the reader with SIGBUS, where a read simply ends early. A file that ends
// before `size` or goes on after it changed while it was read: false.
bool readWhole(int fd, const QString &filePath, char *text, size_t size)
{
    constexpr size_t kPiece = 4u << 20;
    size_t done = 0;
    for (;;) {
        if (platform::injectedFailure(platform::FileOperation::Read, filePath) != 0)
            return false;
        char probe;
        const size_t want = done < size ? std::min(kPiece, size - done) : 1;
        const ssize_t count = ::read(fd, done < size ? text + done : &probe, want);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (count == 0)
            return done == size;
        if (done == size)
            return false; // grown since its size was taken
        done += static_cast<size_t>(count);
    }
}

} // namespace

ScanIndexFileContent readScanIndexFile(const QString &filePath, const std::optional<platform::FileIdentity> &unlessStamp,
                                       const std::function<void()> &beforeReading)
{
    ScanIndexFileContent content;
    const auto unread = [&] {
        if (beforeReading)
            beforeReading();
        return content;
    };
    if (platform::injectedFailure(platform::FileOperation::Open, filePath) != 0)
        return unread();
    // Opened without blocking, so a FIFO put in its place is refused rather than waited on.
    const int fd = ::open(QFile::encodeName(filePath).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return unread();
    const auto closeFile = qScopeGuard([fd] { ::close(fd); });
    if (platform::injectedFailure(platform::FileOperation::Read, filePath) != 0)
        return unread();
    const std::optional<platform::FileIdentity> identity = platform::regularFileIdentity(fd);
    if (!identity)
        return unread();
    content.stamp = identity;
    if (unlessStamp && content.stamp == unlessStamp) {
        content.unchanged = true;
        return content;
    }
    if (beforeReading)
        beforeReading();
    const auto size = static_cast<size_t>(std::max<int64_t>(identity->byteSize, 0));
    TextBuffer text(size);
    if (!text.data() || !readWhole(fd, filePath, text.data(), size))
        return content;
    content.entries = readText(text.data(), text.data() + size);
    return content;
}

std::optional<platform::FileIdentity> scanIndexFileStamp(const QString &filePath)
{
    // Through a link, as the file is read; without blocking on a FIFO put in its place.
    const int fd = ::open(QFile::encodeName(filePath).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    const auto closeFile = qScopeGuard([fd] { ::close(fd); });
    return platform::fileIdentity(fd);
}

bool writeScanIndex(const ScanIndex::StoredEntries &entries, QIODevice &device, bool *lossless, QThreadPool *pool,
                    int width)
{
    if (pool && width > 1 && entries.size() > kEntriesPerRun) {
        bool allLossless = true;
        const bool written = encodeRunsOnPool(entries, device, allLossless, *pool, width);
        if (lossless)
            *lossless = allLossless;
        return written;
    }
    Output out(device);
    out.append('[');
    bool first = true;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it, first = false) {
        if (!first)
            out.append(',');
        encodeEntry(out, it.key(), it.value());
    }
    out.append(']');
    if (lossless)
        *lossless = out.lossless();
    return out.flush();
}

} // namespace vellomar::core
