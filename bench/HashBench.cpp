// Hashes a generated 1 GiB file with sha256File and with a bare EVP loop and prints both
// rates; the last line is their ratio.
#include "core/Fingerprints.h"
#include "platform/AppPaths.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <openssl/evp.h>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

// The writing loop fills the file in 1 MiB chunks, so this must stay a multiple of 1 MiB: both
// rates divide by this constant, not by the bytes read.
constexpr qint64 kFileSize = qint64{1} << 30;

// The baseline: one digest context fed from a 1 MiB buffer. Opening the file and allocating the
// buffer fall inside the timed span.
double bareEvpRate(const QString &path)
{
    QElapsedTimer timer;
    timer.start();
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    std::vector<unsigned char> buffer(1 << 20);
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    EVP_DigestInit_ex(context, EVP_sha256(), nullptr);
    // A read may return fewer bytes than the buffer holds, so only the n bytes received are
    // hashed.
    for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;)
        EVP_DigestUpdate(context, buffer.data(), static_cast<size_t>(n));
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context, digest, &length);
    EVP_MD_CTX_free(context);
    ::close(fd);
    // Decimal megabytes per second: 1 GiB is 1073.7 MB, so 0.5 s gives about 2147.
    return kFileSize / 1e6 / (timer.nsecsElapsed() / 1e9);
}

double sha256FileRate(const QString &path)
{
    QElapsedTimer timer;
    timer.start();
    const auto hash = vellomar::core::sha256File(path);
    if (!hash.ok())
        std::fprintf(stderr, "sha256File failed: %s\n", qPrintable(hash.error().message));
    return kFileSize / 1e6 / (timer.nsecsElapsed() / 1e9);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QTemporaryDir dir(argc > 1 ? QString::fromLocal8Bit(argv[1]) + QStringLiteral("/hash-XXXXXX")
                               : vellomar::platform::privateTempDirectory() + QStringLiteral("/vellomar-hash-XXXXXX"));
    const QString path = dir.filePath(QStringLiteral("data.bin"));
    {
        // The inner scope closes the file, flushing its last bytes before the first read.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        QByteArray chunk(1 << 20, Qt::Uninitialized);
        // The fixed seed gives every run the same data.
        QRandomGenerator random(42);
        for (qint64 written = 0; written < kFileSize; written += chunk.size()) {
            // fillRange counts 32-bit words, hence 262,144 for a 1 MiB chunk.
            random.fillRange(reinterpret_cast<quint32 *>(chunk.data()), chunk.size() / 4);
            file.write(chunk);
        }
    }
    // Warm the page cache so both loops measure hashing, not the disk.
    bareEvpRate(path);
    double bare = 0, ours = 0;
    // Each keeps its best of three alternating rounds, so one disturbed round doesn't set the
    // result.
    for (int round = 0; round < 3; ++round) {
        bare = std::max(bare, bareEvpRate(path));
        ours = std::max(ours, sha256FileRate(path));
    }
    std::printf("bare EVP loop: %.0f MB/s\n", bare);
    std::printf("sha256File:    %.0f MB/s\n", ours);
    // Below 1 means sha256File is slower: 1900 against 2000 MB/s prints 0.950.
    std::printf("ratio: %.3f\n", ours / bare);
    return 0;
}
