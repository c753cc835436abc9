#include "core/Fingerprints.h"

#include "media/ImageDecoder.h"
#include "platform/FaultInjection.h"

#include <QFile>
#include <QFileInfo>

#include <openssl/evp.h>

#include <bit>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace vellomar::core {
namespace {

// The decode size the perceptual hash asks for: large enough that the 9 × 8 smooth scale
// sees the same structure as a full decode, small enough that JPEG decodes DCT-scaled.
constexpr int kHashDecodeSize = 256;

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
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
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
    // A picture with transparency counts as drawn onto black: the colour kept under a
    // transparent pixel is never seen, so two copies that differ only there must hash alike.
    // Premultiplied colour is exactly that drawing.
    QImage opaque = image;
    if (opaque.hasAlphaChannel()) {
        opaque = opaque.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        opaque.reinterpretAsFormat(QImage::Format_RGB32);
    }
    // Grey first, then a smooth (area-averaging) scale that stretches to fill the box.
    const QImage grey = opaque.convertToFormat(QImage::Format_Grayscale8)
                            .scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (grey.isNull())
        return std::nullopt;
    std::vector<uint8_t> bytes(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int row = 0; row < height; ++row) {
        const uchar *line = grey.constScanLine(row);
        std::copy(line, line + width, bytes.begin() + static_cast<ptrdiff_t>(row) * width);
    }
    return bytes;
}

std::optional<uint64_t> perceptualHash(const QImage &image)
{
    const auto bitmap = grayBitmap(image, 9, 8);
    if (!bitmap)
        return std::nullopt;
    uint64_t hash = 0;
    for (int row = 0; row < 8; ++row) {
        for (int column = 0; column < 8; ++column) {
            const uint8_t left = (*bitmap)[static_cast<size_t>(row * 9 + column)];
            const uint8_t right = (*bitmap)[static_cast<size_t>(row * 9 + column + 1)];
            if (left > right)
                hash |= uint64_t{1} << (8 * row + column);
        }
    }
    return hash;
}

std::optional<uint64_t> perceptualHashOfFile(const QString &path, const ListedFile &listed)
{
    FileDescriptor file;
    if (!openListedFile(path, listed, file))
        return std::nullopt;
    // Decoded through the descriptor checked above, never through the name again: the name
    // may have been swapped meanwhile. The name's suffix still picks the decoder.
    const QString throughDescriptor = QStringLiteral("/proc/self/fd/%1").arg(file.fd);
    const auto hash = perceptualHash(media::decodeImageAs(throughDescriptor, QFileInfo(path).suffix(), kHashDecodeSize));
    if (!hash || !checkUnchanged(path, listed, file.fd))
        return std::nullopt;
    return hash;
}

int hammingDistance(uint64_t a, uint64_t b)
{
    return std::popcount(a ^ b);
}

} // namespace vellomar::core
