#include "core/Fingerprints.h"

#include "media/ImageDecoder.h"
#include "platform/FaultInjection.h"

#include <QFile>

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

} // namespace

platform::Result<QString> sha256File(const QString &path, int64_t chunkSize)
{
    using platform::Error;
    if (const int fault = platform::injectedFailure(platform::FileOperation::Open, path))
        return Error::fromErrno(fault, path);
    FileDescriptor file{::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0)
        return Error::fromErrno(errno, path);
    ::posix_fadvise(file.fd, 0, 0, POSIX_FADV_SEQUENTIAL);

    std::unique_ptr<EVP_MD_CTX, DigestContextDeleter> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        return Error{ENOMEM, QStringLiteral("SHA-256 is not available")};

    const size_t bufferSize = static_cast<size_t>(chunkSize > 0 ? chunkSize : kHashChunkSize);
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[bufferSize]);
    for (;;) {
        if (const int fault = platform::injectedFailure(platform::FileOperation::Read, path))
            return Error::fromErrno(fault, path);
        const ssize_t count = ::read(file.fd, buffer.get(), bufferSize);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return Error::fromErrno(errno, path);
        }
        if (count == 0)
            break;
        EVP_DigestUpdate(context.get(), buffer.get(), static_cast<size_t>(count));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), digest, &length);
    return toLowerHex(digest, length);
}

std::optional<std::vector<uint8_t>> grayBitmap(const QImage &image, int width, int height)
{
    if (image.isNull() || width <= 0 || height <= 0)
        return std::nullopt;
    // Grey first, then a smooth (area-averaging) scale that stretches to fill the box.
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8)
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

std::optional<uint64_t> perceptualHashOfFile(const QString &path)
{
    return perceptualHash(media::decodeImage(path, kHashDecodeSize));
}

int hammingDistance(uint64_t a, uint64_t b)
{
    return std::popcount(a ^ b);
}

} // namespace vellomar::core
