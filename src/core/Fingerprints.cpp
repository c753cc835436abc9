#include "core/Fingerprints.h"

#include "media/ImageDecoder.h"
#include "platform/FaultInjection.h"

#include <QFile>
#include <QFileInfo>

#include <openssl/evp.h>

#include <bit>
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

std::optional<std::vector<uint8_t>> grayBitmap(const QImage &image, int width, int height)
{
    if (image.isNull() || width <= 0 || height <= 0)
        return std::nullopt;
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
    // Grey first, then a smooth (area-averaging) scale that stretches to fill the box.
    const QImage grey = toGrey(opaque).scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (grey.isNull())
        return std::nullopt;
    std::vector<uint8_t> bytes(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int row = 0; row < height; ++row) {
        const uchar *line = grey.constScanLine(row);
        std::copy(line, line + width, bytes.begin() + static_cast<ptrdiff_t>(row) * width);
    }
    return bytes;
}

std::optional<PerceptualPrint> perceptualPrint(const QImage &image)
{
    const auto bitmap = grayBitmap(image, 9, 8);
    if (!bitmap)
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
    return std::abs(int(toneA->greyMean) - int(toneB->greyMean)) <= kMostGreyMeanGap;
}

} // namespace vellomar::core
