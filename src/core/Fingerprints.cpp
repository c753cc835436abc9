#include "core/Fingerprints.h"

#include "media/ImageDecoder.h"
#include "platform/FaultInjection.h"

#include <QFile>
#include <QFileInfo>

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace vellomar::core {
namespace {

// The decode size the perceptual hash asks for: large enough that the 9 × 8 smooth scale
// sees the same structure as a full decode, small enough that JPEG decodes DCT-scaled.
constexpr int kHashDecodeSize = 256;

// A left–right step of the 9 × 8 bitmap is clear when its pixels differ by at least this many
// grey levels: below it, re-saving or resizing the picture can turn the comparison around.
constexpr int kClearStepLevels = 3;
// Fewer clear steps than this and the hash is mostly noise (a near-white page, a dusk sky).
constexpr int kFewestClearSteps = 16;
// Copies of one picture differ this much in mean grey at most: a copy brightened by about a
// fifth moves it by up to 37 levels, while different pictures whose hashes agree by chance
// were found a hundred levels and more apart.
constexpr int kMostGreyMeanGap = 40;

// Pages of print on paper: a short letter, a form, a page of text. Their 9 × 8 hash sees little
// more than where the block of print sits, so two different pages often agree in it; such a
// pair must also agree in the finer cosine hash. A cell is bare paper within this many levels
// of the brightest cell, when that one is at least this bright.
constexpr int kPaperLevels = 8;
constexpr int kPaperBrightness = 200;
// A picture with at least this many of 256 cells of bare paper counts as a page.
constexpr int kPageCells = 77;
// Different scanned pages were found 26 bits apart and more in the cosine hash, while the same
// page resized or saved again at a low quality stayed within 20.
constexpr int kMostPageDetailBits = 20;
constexpr int kDetailSize = 64; // the cosine hash's bitmap, a side
constexpr int kDetailKept = 16; // its lowest coefficients kept, a side

// Grey by the plain luma weights (11, 16, 5 of 32, as qGray), the same for every picture:
// input is RGB32.
QImage toGrey(const QImage &rgb)
{
    QImage grey(rgb.size(), QImage::Format_Grayscale8);
    if (grey.isNull())
        return grey;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto *in = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        uchar *out = grey.scanLine(y);
        for (int x = 0; x < rgb.width(); ++x)
            out[x] = static_cast<uchar>(qGray(in[x]));
    }
    return grey;
}

struct FileDescriptor {
    int fd = -1;
    ~FileDescriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

struct DigestContextDeleter {
    void operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }
};

QString toLowerHex(const unsigned char *bytes, unsigned int length)
{
    static constexpr char digits[] = "0123456789abcdef";
    QString text(static_cast<qsizetype>(length) * 2, Qt::Uninitialized);
    QChar *out = text.data();
    for (unsigned int i = 0; i < length; ++i) {
        *out++ = QLatin1Char(digits[bytes[i] >> 4]);
        *out++ = QLatin1Char(digits[bytes[i] & 0x0f]);
    }
    return text;
}

// Opens the file for reading as `listed` asks. Never blocks: a FIFO without a writer opens at
// once and is then refused, as is anything else that is not a regular file. A listed file is
// opened without following a link, so a name swapped for a link since the listing reads as
// gone rather than as the file the link points to.
platform::Result<int> openListedFile(const QString &path, const ListedFile &listed, FileDescriptor &file)
{
    using platform::Error;
    if (const int fault = platform::injectedFailure(platform::FileOperation::Open, path))
        return Error::fromErrno(fault, path);
    const int noFollow = listed.identity.known() ? O_NOFOLLOW : 0;
    file.fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | noFollow);
    if (file.fd < 0)
        return Error::fromErrno(errno, path);
    const auto now = platform::regularFileIdentity(file.fd);
    if (!now)
        return Error{EINVAL, QStringLiteral("Not a regular file: %1").arg(path)};
    if (listed.identity.known() && !now->isSameFile(listed.identity))
        return Error{ESTALE, QStringLiteral("Replaced since it was listed: %1").arg(path)};
    return file.fd;
}

// After the read: the file still is the version the listing saw, so what was read belongs to
// the size and times the index will key it by.
platform::Status checkUnchanged(const QString &path, const ListedFile &listed, int fd)
{
    if (!listed.identity.known())
        return {};
    const auto now = platform::regularFileIdentity(fd);
    if (!now || *now != listed.identity || now->byteSize != listed.byteSize)
        return platform::Error{ESTALE, QStringLiteral("Changed since it was listed: %1").arg(path)};
    return {};
}

} // namespace

platform::Result<QString> sha256File(const QString &path, int64_t chunkSize, const ListedFile &listed)
{
    using platform::Error;
    FileDescriptor file;
    if (auto opened = openListedFile(path, listed, file); !opened)
        return opened.error();
    const size_t bufferSize = static_cast<size_t>(chunkSize > 0 ? chunkSize : kHashChunkSize);
    const bool sizeKnown = listed.identity.known();
    if (!sizeKnown || listed.byteSize > static_cast<int64_t>(bufferSize))
        ::posix_fadvise(file.fd, 0, 0, POSIX_FADV_SEQUENTIAL);

    // One digest context and one chunk buffer per thread, kept from file to file: a scan hashes
    // up to hundreds of thousands of small files, where making them anew costs more than the
    // hashing itself.
    thread_local std::unique_ptr<EVP_MD_CTX, DigestContextDeleter> context(EVP_MD_CTX_new());
    // The implementation fetched once: naming EVP_sha256() looks it up again at every file,
    // under a lock every hashing thread shares.
    static EVP_MD *const sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    if (!context || !sha256 || EVP_DigestInit_ex2(context.get(), sha256, nullptr) != 1)
        return Error{ENOMEM, QStringLiteral("SHA-256 is not available")};
    thread_local std::vector<unsigned char> buffer;
    if (buffer.size() != bufferSize) {
        buffer.resize(bufferSize);
        buffer.shrink_to_fit();
    }
    int64_t total = 0;
    for (;;) {
        if (listed.stop && listed.stop->load(std::memory_order_relaxed))
            return Error{ECANCELED, QStringLiteral("Stopped")};
        if (const int fault = platform::injectedFailure(platform::FileOperation::Read, path))
            return Error::fromErrno(fault, path);
        const ssize_t count = ::read(file.fd, buffer.data(), bufferSize);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return Error::fromErrno(errno, path);
        }
        if (count == 0)
            break;
        EVP_DigestUpdate(context.get(), buffer.data(), static_cast<size_t>(count));
        total += count;
        // The listed size read: a file that grew since fails the check below anyway, so the
        // read that would only find the end is spared.
        if (sizeKnown && total == listed.byteSize)
            break;
    }
    if (auto unchanged = checkUnchanged(path, listed, file.fd); !unchanged)
        return unchanged.error();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), digest, &length);
    return toLowerHex(digest, length);
}

namespace {

// The picture in grey, at its own size: what every bitmap of a print is scaled from.
QImage greyPicture(const QImage &image)
{
    // Every decode becomes one pixel format first: the decoders hand back RGB32, ARGB32,
    // RGB888, Grayscale8 or indexed pictures, and Qt's grey conversion treats them differently
    // (some by colour-managed luminance, some by plain weights), so the same picture saved as
    // HEIC and as JPEG would otherwise differ in grey by tens of levels. A picture with
    // transparency counts as drawn onto black: the colour kept under a transparent pixel is
    // never seen, so two copies that differ only there must hash alike. Premultiplied colour is
    // exactly that drawing.
    QImage opaque = image;
    if (opaque.hasAlphaChannel()) {
        opaque = opaque.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        opaque.reinterpretAsFormat(QImage::Format_RGB32);
    } else if (opaque.format() != QImage::Format_RGB32) {
        opaque = opaque.convertToFormat(QImage::Format_RGB32);
    }
    return toGrey(opaque);
}

// A smooth (area-averaging) scale of the grey picture that stretches to fill the box.
std::optional<std::vector<uint8_t>> scaledBytes(const QImage &grey, int width, int height)
{
    if (grey.isNull() || width <= 0 || height <= 0)
        return std::nullopt;
    const QImage scaled = grey.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (scaled.isNull())
        return std::nullopt;
    std::vector<uint8_t> bytes(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int row = 0; row < height; ++row) {
        const uchar *line = scaled.constScanLine(row);
        std::copy(line, line + width, bytes.begin() + static_cast<ptrdiff_t>(row) * width);
    }
    return bytes;
}

int paperCellsOf(const std::vector<uint8_t> &cells)
{
    const int brightest = *std::max_element(cells.begin(), cells.end());
    if (brightest < kPaperBrightness)
        return 0;
    return static_cast<int>(std::count_if(cells.begin(), cells.end(),
                                          [brightest](uint8_t cell) { return cell + kPaperLevels >= brightest; }));
}

// The cosine coefficients (u, v) for u, v below kDetailKept of the square bitmap, by rows then
// columns, each bit set when its coefficient is above the median of all but the mean's.
std::array<uint64_t, 4> detailHashOf(const std::vector<uint8_t> &bitmap)
{
    static const std::vector<double> basis = [] {
        std::vector<double> values(static_cast<size_t>(kDetailKept * kDetailSize));
        for (int u = 0; u < kDetailKept; ++u)
            for (int x = 0; x < kDetailSize; ++x)
                values[static_cast<size_t>(u * kDetailSize + x)] = std::cos((2 * x + 1) * u * M_PI / (2.0 * kDetailSize));
        return values;
    }();
    std::array<double, kDetailSize * kDetailKept> alongRows{};
    for (int y = 0; y < kDetailSize; ++y)
        for (int u = 0; u < kDetailKept; ++u) {
            double sum = 0;
            for (int x = 0; x < kDetailSize; ++x)
                sum += bitmap[static_cast<size_t>(y * kDetailSize + x)] * basis[static_cast<size_t>(u * kDetailSize + x)];
            alongRows[static_cast<size_t>(y * kDetailKept + u)] = sum;
        }
    std::array<double, kDetailKept * kDetailKept - 1> coefficients{};
    size_t next = 0;
    for (int v = 0; v < kDetailKept; ++v)
        for (int u = 0; u < kDetailKept; ++u) {
            if (u == 0 && v == 0)
                continue;
            double sum = 0;
            for (int y = 0; y < kDetailSize; ++y)
                sum += alongRows[static_cast<size_t>(y * kDetailKept + u)] * basis[static_cast<size_t>(v * kDetailSize + y)];
            coefficients[next++] = sum;
        }
    auto sorted = coefficients;
    const auto middle = sorted.begin() + static_cast<ptrdiff_t>(sorted.size() / 2);
    std::nth_element(sorted.begin(), middle, sorted.end());
    std::array<uint64_t, 4> hash{};
    for (size_t i = 0; i < coefficients.size(); ++i)
        if (coefficients[i] > *middle)
            hash[i / 64] |= uint64_t{1} << (i % 64);
    return hash;
}

int detailDistance(const std::array<uint64_t, 4> &a, const std::array<uint64_t, 4> &b)
{
    int distance = 0;
    for (size_t i = 0; i < a.size(); ++i)
        distance += std::popcount(a[i] ^ b[i]);
    return distance;
}

} // namespace

std::optional<std::vector<uint8_t>> grayBitmap(const QImage &image, int width, int height)
{
    if (image.isNull() || width <= 0 || height <= 0)
        return std::nullopt;
    return scaledBytes(greyPicture(image), width, height);
}

std::optional<PerceptualPrint> perceptualPrint(const QImage &image)
{
    if (image.isNull())
        return std::nullopt;
    const QImage grey = greyPicture(image);
    const auto bitmap = scaledBytes(grey, 9, 8);
    const auto cells = scaledBytes(grey, 16, 16);
    const auto detail = scaledBytes(grey, kDetailSize, kDetailSize);
    if (!bitmap || !cells || !detail)
        return std::nullopt;
    PerceptualPrint print;
    int sum = 0;
    int clearSteps = 0;
    for (int row = 0; row < 8; ++row) {
        for (int column = 0; column < 8; ++column) {
            const uint8_t left = (*bitmap)[static_cast<size_t>(row * 9 + column)];
            const uint8_t right = (*bitmap)[static_cast<size_t>(row * 9 + column + 1)];
            if (left > right)
                print.hash |= uint64_t{1} << (8 * row + column);
            if (std::abs(int(left) - int(right)) >= kClearStepLevels)
                ++clearSteps;
        }
    }
    for (const uint8_t pixel : *bitmap)
        sum += pixel;
    print.tone.greyMean = static_cast<uint8_t>((sum + 36) / 72);
    print.tone.clearSteps = static_cast<uint8_t>(clearSteps);
    print.tone.paperCells = static_cast<uint16_t>(paperCellsOf(*cells));
    print.tone.detailHash = detailHashOf(*detail);
    return print;
}

std::optional<uint64_t> perceptualHash(const QImage &image)
{
    const auto print = perceptualPrint(image);
    return print ? std::optional(print->hash) : std::nullopt;
}

PhotoReading readPerceptualPrint(const QString &path, const ListedFile &listed)
{
    PhotoReading reading;
    FileDescriptor file;
    if (!openListedFile(path, listed, file))
        return reading;
    // Decoded through the descriptor checked above, never through the name again: the name
    // may have been swapped meanwhile. The name's suffix still picks the decoder.
    const QString throughDescriptor = QStringLiteral("/proc/self/fd/%1").arg(file.fd);
    auto print = perceptualPrint(media::decodeImageAs(throughDescriptor, QFileInfo(path).suffix(), kHashDecodeSize));
    // What was decoded, or found not to decode, is only this version's when the file is still
    // as listed; a failed injected read says the bytes were never all seen.
    if (!checkUnchanged(path, listed, file.fd) || platform::injectedFailure(platform::FileOperation::Read, path) != 0)
        return reading;
    if (listed.stop && listed.stop->load(std::memory_order_relaxed))
        return reading;
    reading.outcome = print ? PhotoReading::Outcome::printed : PhotoReading::Outcome::undecodable;
    reading.print = print;
    return reading;
}

std::optional<uint64_t> perceptualHashOfFile(const QString &path, const ListedFile &listed)
{
    const PhotoReading reading = readPerceptualPrint(path, listed);
    return reading.print ? std::optional(reading.print->hash) : std::nullopt;
}

int hammingDistance(uint64_t a, uint64_t b)
{
    return std::popcount(a ^ b);
}

bool nearDuplicates(uint64_t hashA, const std::optional<PictureTone> &toneA, uint64_t hashB,
                    const std::optional<PictureTone> &toneB, int maxDistance)
{
    if (hammingDistance(hashA, hashB) > maxDistance || !toneA || !toneB)
        return false;
    if (toneA->clearSteps < kFewestClearSteps || toneB->clearSteps < kFewestClearSteps)
        return false;
    if (std::abs(int(toneA->greyMean) - int(toneB->greyMean)) > kMostGreyMeanGap)
        return false;
    const bool pages = toneA->paperCells >= kPageCells && toneB->paperCells >= kPageCells;
    return !pages || detailDistance(toneA->detailHash, toneB->detailHash) <= kMostPageDetailBits;
}

} // namespace vellomar::core
