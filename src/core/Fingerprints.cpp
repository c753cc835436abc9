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
// sees the same structure as a full decode, small enough that JPEG decodes DCT-scaled. For a
// picture on a plain surround the decode ends on an averaging scale: one that picks pixels
// turns fine print into a moiré that differs between a page and its rescan at another size
// (their 32 × 32 bitmaps then correlated at 0.85, their hashes 6 to 18 bits apart; averaged,
// at 0.995 and above and 0 to 5 bits apart).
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

// Pictures on a plain bright surround: a page of print, a product shot, a print with a white
// border, a sticker. A cell is bare surround within this many levels of the brightest cell,
// when that one is at least this bright.
constexpr int kPaperLevels = 8;
constexpr int kPaperBrightness = 200;
// A picture with at least this many of 256 cells of bare surround counts as on a surround.
constexpr int kPageCells = 77;
// A slight crop of one takes some of its surround away (a print with a white border cropped by
// 2 % was found at 64 cells), and a print whose border is narrower than two cells has no more
// than that to begin with (64 to 66 cells for a darker photograph): from this many cells on, a
// picture keeps its finer look, so that it can still be told a copy of one on a surround.
constexpr int kLeastDetailCells = 48;
// The 9 × 8 hash compares cells of bare surround with one another, noise against noise, and
// where the picture meets the surround a slight crop or a move of a few pixels turns its
// comparisons round: two pictures that both keep their finer look are let through up to this
// many bits further apart, and the finer look decides. Slight crops of photos on white were
// found up to 12 bits apart, rescans of a page moved a few pixels up to 11.
constexpr int kSurroundExtraBits = 8;
// The finer look: the correlation of the two 32 × 32 grey bitmaps, mean and contrast left
// out, and again with each pixel's 5 × 5 neighbourhood mean taken away first, so that what
// two pages of one layout share (where the block of print sits) weighs less than their lines.
// Rescans of a page (moved, smaller, brighter, saved again at a low quality) were found at
// 0.996 and above, and at 0.98 and above without the neighbourhood; slight crops of photos on
// white at 0.984 and above, and at 0.909 and above without it; different pages of one layout
// at 0.988 and below, and at 0.919 and below without it; different stickers of one colour at
// 0.970 and below. Pages of print have no colour, photos on white have: two pictures without
// colour must keep their lines as a rescan does.
constexpr int kSurroundDetailSide = 32;
constexpr double kLeastSurroundCorrelation = 0.98;
constexpr int kNeighbourhoodReach = 2;
constexpr double kLeastLineCorrelation = 0.90;
constexpr double kLeastColourlessLineCorrelation = 0.95;
constexpr double kSurroundDetailScale = 32; // steps of a standard deviation per unit
// Every print with a white border of one size shares the border, and with it much of what the
// whole bitmaps correlate by: two different photographs printed alike were found at 0.981. So
// the bitmaps are also correlated over what lies within the surround alone, leaving out the
// pixels that are bare surround in both (within an eighth of a standard deviation of the
// level that most of the bitmap's outermost pixels have). Photos on white and their slight
// crops were found at 0.973 and above, rescans of a page at 0.982 and above; different prints
// alike at 0.934 and below.
constexpr int kSurroundLevelReach = 4; // units of the bitmap
constexpr double kLeastContentCorrelation = 0.955;
// Colour, which the grey bitmaps cannot see: stickers of other colours with the same label
// differ by 33 levels and more in some cell's Cb or Cr, a photo on white and its crop by 3 at
// most, a brightened copy by about a tenth. A picture whose every cell is within a few levels
// of grey (a page of print, a greyscale copy) has no colour to compare.
constexpr int kMostColourGap = 16;
constexpr int kGreyColourLevels = 4;
constexpr int kColourCellsSide = 4;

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

// Whether some pixel of the picture is not fully opaque: a format with an alpha channel says
// only that there may be one.
bool hasSeeThroughPixels(const QImage &image)
{
    if (!image.hasAlphaChannel())
        return false;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        if (std::any_of(line, line + argb.width(), [](QRgb pixel) { return qAlpha(pixel) < 255; }))
            return true;
    }
    return false;
}

// The picture in RGB32 without transparency, at its own size: what every bitmap of a print
// is made from.
QImage opaquePicture(const QImage &image)
{
    // Every decode becomes one pixel format first: the decoders hand back RGB32, ARGB32,
    // RGB888, Grayscale8 or indexed pictures, and Qt's grey conversion treats them differently
    // (some by colour-managed luminance, some by plain weights), so the same picture saved as
    // HEIC and as JPEG would otherwise differ in grey by tens of levels. A picture with
    // transparency counts as a viewer shows it, drawn onto white: a sticker or a logo cut out
    // is then judged as one on a white surround (its finer look and colours compared), where on
    // black it was a disc on a dark ground that any other of its shape matched. The colour kept
    // under a transparent pixel is never seen, so two copies that differ only there hash alike.
    QImage opaque = image;
    if (opaque.hasAlphaChannel()) {
        // Premultiplied colour is the picture drawn onto black; what white adds is its
        // complement of the opacity.
        opaque = opaque.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < opaque.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(opaque.scanLine(y));
            for (int x = 0; x < opaque.width(); ++x) {
                const int clear = 255 - qAlpha(line[x]);
                line[x] = qRgb(qRed(line[x]) + clear, qGreen(line[x]) + clear, qBlue(line[x]) + clear);
            }
        }
        opaque.reinterpretAsFormat(QImage::Format_RGB32);
    } else if (opaque.format() != QImage::Format_RGB32) {
        opaque = opaque.convertToFormat(QImage::Format_RGB32);
    }
    return opaque;
}

QImage greyPicture(const QImage &image)
{
    return toGrey(opaquePicture(image));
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

// Each cell's Cb and Cr, from a smooth scale of the opaque picture.
std::array<int8_t, 32> colourCellsOf(const QImage &opaque)
{
    std::array<int8_t, 32> cells{};
    const QImage scaled =
        opaque.scaled(kColourCellsSide, kColourCellsSide, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (scaled.isNull())
        return cells;
    size_t next = 0;
    for (int y = 0; y < kColourCellsSide; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(scaled.constScanLine(y));
        for (int x = 0; x < kColourCellsSide; ++x) {
            const double luma = 0.299 * qRed(line[x]) + 0.587 * qGreen(line[x]) + 0.114 * qBlue(line[x]);
            const auto level = [](double value) { return static_cast<int8_t>(std::clamp(std::lround(value), -127L, 127L)); };
            cells[next++] = level(0.564 * (qBlue(line[x]) - luma));
            cells[next++] = level(0.713 * (qRed(line[x]) - luma));
        }
    }
    return cells;
}

QByteArray surroundDetailOf(const std::vector<uint8_t> &bitmap)
{
    double mean = 0;
    for (const uint8_t pixel : bitmap)
        mean += pixel;
    mean /= static_cast<double>(bitmap.size());
    double spread = 0;
    for (const uint8_t pixel : bitmap)
        spread += (pixel - mean) * (pixel - mean);
    spread = std::sqrt(spread / static_cast<double>(bitmap.size()));
    QByteArray detail(static_cast<qsizetype>(bitmap.size()), '\0');
    if (spread > 0)
        for (size_t i = 0; i < bitmap.size(); ++i)
            detail[static_cast<qsizetype>(i)] = static_cast<char>(
                std::clamp(std::lround((bitmap[i] - mean) / spread * kSurroundDetailScale), -127L, 127L));
    return detail;
}

bool onSurround(const PictureTone &tone)
{
    return tone.paperCells >= kPageCells;
}

bool keepsDetail(const PictureTone &tone)
{
    return tone.paperCells >= kLeastDetailCells;
}

double correlation(const std::vector<double> &a, const std::vector<double> &b)
{
    double product = 0;
    double squaresA = 0;
    double squaresB = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        product += a[i] * b[i];
        squaresA += a[i] * a[i];
        squaresB += b[i] * b[i];
    }
    return squaresA > 0 && squaresB > 0 ? product / std::sqrt(squaresA * squaresB) : 0.0;
}

// Each pixel less the mean of its neighbourhood (as much of it as lies in the bitmap).
std::vector<double> lessNeighbourhood(const std::vector<double> &bitmap)
{
    std::vector<double> out(bitmap.size());
    for (int y = 0; y < kSurroundDetailSide; ++y)
        for (int x = 0; x < kSurroundDetailSide; ++x) {
            double sum = 0;
            int count = 0;
            for (int ny = std::max(0, y - kNeighbourhoodReach); ny <= std::min(kSurroundDetailSide - 1, y + kNeighbourhoodReach); ++ny)
                for (int nx = std::max(0, x - kNeighbourhoodReach); nx <= std::min(kSurroundDetailSide - 1, x + kNeighbourhoodReach); ++nx) {
                    sum += bitmap[static_cast<size_t>(ny * kSurroundDetailSide + nx)];
                    ++count;
                }
            const auto at = static_cast<size_t>(y * kSurroundDetailSide + x);
            out[at] = bitmap[at] - sum / count;
        }
    return out;
}

// The level of the bitmap's surround: the median of its outermost pixels.
double surroundLevel(const std::vector<double> &bitmap)
{
    std::vector<double> ring;
    constexpr int kLast = kSurroundDetailSide - 1;
    for (int i = 0; i < kLast; ++i) {
        // Top, right, bottom and left edges, each corner once.
        ring.push_back(bitmap[static_cast<size_t>(i)]);
        ring.push_back(bitmap[static_cast<size_t>(i * kSurroundDetailSide + kLast)]);
        ring.push_back(bitmap[static_cast<size_t>(kLast * kSurroundDetailSide + kLast - i)]);
        ring.push_back(bitmap[static_cast<size_t>((kLast - i) * kSurroundDetailSide)]);
    }
    const auto middle = ring.begin() + static_cast<ptrdiff_t>(ring.size() / 2);
    std::nth_element(ring.begin(), middle, ring.end());
    return *middle;
}

// The correlation of the pixels that are not bare surround in both bitmaps, each set's own
// mean left out.
double contentCorrelation(const std::vector<double> &a, const std::vector<double> &b)
{
    const double levelA = surroundLevel(a);
    const double levelB = surroundLevel(b);
    std::vector<double> contentA;
    std::vector<double> contentB;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::abs(a[i] - levelA) > kSurroundLevelReach || std::abs(b[i] - levelB) > kSurroundLevelReach) {
            contentA.push_back(a[i]);
            contentB.push_back(b[i]);
        }
    if (contentA.empty())
        return 0.0;
    const auto centre = [](std::vector<double> &values) {
        double mean = 0;
        for (const double value : values)
            mean += value;
        mean /= static_cast<double>(values.size());
        for (double &value : values)
            value -= mean;
    };
    centre(contentA);
    centre(contentB);
    return correlation(contentA, contentB);
}

// Every correlation reaches the least that copies were found at. A bitmap missing or of
// another size vouches for nothing.
bool surroundDetailsAgree(const QByteArray &a, const QByteArray &b, bool bothColourless)
{
    constexpr qsizetype kSize = kSurroundDetailSide * kSurroundDetailSide;
    if (a.size() != kSize || b.size() != kSize)
        return false;
    std::vector<double> bitmapA(kSize);
    std::vector<double> bitmapB(kSize);
    for (qsizetype i = 0; i < kSize; ++i) {
        bitmapA[static_cast<size_t>(i)] = static_cast<signed char>(a[i]);
        bitmapB[static_cast<size_t>(i)] = static_cast<signed char>(b[i]);
    }
    return correlation(bitmapA, bitmapB) >= kLeastSurroundCorrelation
        && correlation(lessNeighbourhood(bitmapA), lessNeighbourhood(bitmapB))
            >= (bothColourless ? kLeastColourlessLineCorrelation : kLeastLineCorrelation)
        && contentCorrelation(bitmapA, bitmapB) >= kLeastContentCorrelation;
}

bool colourless(const std::array<int8_t, 32> &cells)
{
    return std::all_of(cells.begin(), cells.end(), [](int8_t level) { return std::abs(int(level)) <= kGreyColourLevels; });
}

bool coloursAgree(const std::array<int8_t, 32> &a, const std::array<int8_t, 32> &b)
{
    if (colourless(a) || colourless(b))
        return true;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::abs(int(a[i]) - int(b[i])) > kMostColourGap)
            return false;
    return true;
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
    const QImage opaque = opaquePicture(image);
    const QImage grey = toGrey(opaque);
    const auto bitmap = scaledBytes(grey, 9, 8);
    const auto cells = scaledBytes(grey, 16, 16);
    if (!bitmap || !cells)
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
    print.tone.colourCells = colourCellsOf(opaque);
    print.tone.seeThrough = hasSeeThroughPixels(image);
    if (keepsDetail(print.tone)) {
        const auto detail = scaledBytes(grey, kSurroundDetailSide, kSurroundDetailSide);
        if (!detail)
            return std::nullopt;
        print.tone.surroundDetail = surroundDetailOf(*detail);
    }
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
    const QString suffix = QFileInfo(path).suffix();
    auto print = perceptualPrint(media::decodeImageAs(throughDescriptor, suffix, kHashDecodeSize));
    // A page of print, or another picture on a plain surround, is decoded again with an
    // averaging scale (see kHashDecodeSize); a photograph keeps the decode its copies were
    // measured with, as its hash barely moves either way.
    if (print && onSurround(print->tone)) {
        const QImage averaged =
            media::decodeImageAs(throughDescriptor, suffix, kHashDecodeSize, media::ScaledDecode::averaged);
        if (!averaged.isNull())
            print = perceptualPrint(averaged);
    }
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

bool onPlainSurround(const std::optional<PictureTone> &tone)
{
    return tone && keepsDetail(*tone);
}

bool nearDuplicates(uint64_t hashA, const std::optional<PictureTone> &toneA, uint64_t hashB,
                    const std::optional<PictureTone> &toneB, int maxDistance)
{
    if (!toneA || !toneB)
        return false;
    // Both on a surround: the finer look must agree. Both at least part of the way (a slight
    // crop of one, a print with a narrow border): the finer look may let the pair through with
    // hashes a few bits further apart than the maximum.
    const bool bothOnSurround = onSurround(*toneA) && onSurround(*toneB);
    const bool mayGoFurther = keepsDetail(*toneA) && keepsDetail(*toneB);
    const int distance = hammingDistance(hashA, hashB);
    if (distance > maxDistance + (mayGoFurther ? kSurroundExtraBits : 0))
        return false;
    // A flat hash says nothing, but of two pictures on a surround the finer look still does: a
    // pale page of print and its copy keep their lines (0.99 and above) with fewer clear steps
    // than a re-save or another decode may leave.
    if ((toneA->clearSteps < kFewestClearSteps || toneB->clearSteps < kFewestClearSteps) && !bothOnSurround)
        return false;
    if (std::abs(int(toneA->greyMean) - int(toneB->greyMean)) > kMostGreyMeanGap)
        return false;
    // A picture cut out is mostly its outline, which pictures cut out alike share: drawn onto
    // white, stickers of one shape in any colour have one grey bitmap, and those that fill
    // their square keep too little surround for the finer look. Their colours tell them apart.
    if ((toneA->seeThrough || toneB->seeThrough) && !coloursAgree(toneA->colourCells, toneB->colourCells))
        return false;
    if (!bothOnSurround && distance <= maxDistance)
        return true;
    return coloursAgree(toneA->colourCells, toneB->colourCells)
        && surroundDetailsAgree(toneA->surroundDetail, toneB->surroundDetail,
                                colourless(toneA->colourCells) && colourless(toneB->colourCells));
}

} // namespace vellomar::core
