/*
 * Fills folders with synthetic data on disk for the stalls benchmark: downloads with library
 * copies, a trash, one large file, trees of many small files, a sample history and a quarantine
 * store with its manifest. The writers share no state and can run in any order, but within one the
 * folders come first, because the files are created by full path. Trees of many files are split
 * into numbered subfolders and created on several threads. Random content comes from fixed seeds,
 * so it repeats between runs, while dates are mostly counted back from the current clock. A failed
 * step ends the writer with false, -1 or an empty list, and files already written stay behind.
 */
#include "StallsBenchData.h"

#include "BenchSupport.h"
#include "core/files/FolderAccess.h"
#include "core/files/QuarantineManifest.h"
#include "core/quarantine/QuarantineStore.h"
#include "stability/StabilityJson.h"

#include <QDir>
#include <QFile>

#include <atomic>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vellomar::bench::stalls {
namespace {

constexpr int kPerFolder = 1000;

bool writeBytes(const QString &path, const char *data, qint64 size)
{
    QFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(data, size) == size;
}

// Runs `work(i)` for i in [0, count) on a few threads; false when any call failed.
template <typename Work>
bool onThreads(int64_t count, Work work)
{
    // hardware_concurrency() may return 0 when the count is unknown, so the outer max keeps at
    // least one worker; otherwise no index would run and the result would still be true.
    const unsigned threads = std::max(1u, std::min(6u, std::thread::hardware_concurrency()));
    std::atomic<bool> ok{true};
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            // Workers stride through the indices: with 6 threads, worker 1 takes 1, 7, 13 and so
            // on. No index is visited twice, but `work` itself is shared, so it must be callable
            // concurrently. The first failure makes the others stop at their next index.
            for (int64_t i = t; i < count && ok; i += threads)
                if (!work(i))
                    ok = false;
        });
    for (std::thread &thread : pool)
        thread.join();
    return ok;
}

// Creates d0, d1 and so on, enough for `count` files: 2500 files need d0 to d2. File writers must
// pick the folder as i / kPerFolder to match.
bool makeFolders(const QString &root, int64_t count)
{
    for (int64_t folder = 0; folder * kPerFolder < count; ++folder)
        if (!QDir().mkpath(QStringLiteral("%1/d%2").arg(root).arg(folder)))
            return false;
    return true;
}

} // namespace

// Returns how many files were also copied into the library, or -1 on failure. A count of 25 gives
// 3 copies, for i = 0, 10 and 20.
int writeDownloads(const QString &downloads, const QString &library, int count)
{
    struct Shape {
        const char *stem;
        const char *extension;
    };
    // Notes match no built-in rule, so they stay and every pass reads them again.
    static const Shape shapes[] = {{"document", "pdf"}, {"invoice", "pdf"}, {"Screenshot 2024-05-01 at 10.", "png"},
                                   {"IMG_", "jpg"},     {"notes ", "txt"},  {"notes ", "txt"},
                                   {"notes ", "txt"},   {"setup-", "dmg"}};
    if (!QDir().mkpath(downloads) || !QDir().mkpath(library))
        return -1;
    Random random(20260101);
    // Matches the upper bound of the random size below, so a file's content fits in the buffer.
    std::vector<char> buffer(32 << 10);
    const QDateTime old = QDateTime::currentDateTimeUtc().addDays(-60);
    int copies = 0;
    for (int i = 0; i < count; ++i) {
        const Shape &shape = shapes[random.next() % std::size(shapes)];
        const QString name = QStringLiteral("%1%2.%3").arg(QLatin1String(shape.stem)).arg(i, 5, 10, QLatin1Char('0')).arg(
            QLatin1String(shape.extension));
        const auto size = static_cast<qint64>(random.logUniform(2 << 10, 32 << 10));
        random.fill(buffer.data(), static_cast<size_t>(size));
        const QString path = downloads + QLatin1Char('/') + name;
        if (!writeBytes(path, buffer.data(), size))
            return -1;
        if (i % 2 == 0) {
            // Setting a file time needs an open file. ReadWrite keeps the bytes just written,
            // whereas WriteOnly alone would truncate them.
            QFile file(path);
            if (!file.open(QIODevice::ReadWrite) || !file.setFileTime(old, QFileDevice::FileModificationTime))
                return -1;
        }
        // Multiples of ten are even, so a download that has a library copy is also one of the aged
        // ones. The copy keeps its fresh modification time.
        if (i % 10 == 0) {
            if (!writeBytes(library + QLatin1Char('/') + name, buffer.data(), size))
                return -1;
            ++copies;
        }
    }
    return copies;
}

bool writeTrash(const QString &trashRoot, int count, const QDateTime &trashedAt)
{
    const QString files = trashRoot + QStringLiteral("/files");
    const QString info = trashRoot + QStringLiteral("/info");
    if (!QDir().mkpath(files) || !QDir().mkpath(info))
        return false;
    // Trash info files hold local time without an offset; formatting a UTC value here would append
    // a Z.
    const QByteArray date = trashedAt.toLocalTime().toString(Qt::ISODate).toUtf8();
    return onThreads(count, [&](int64_t i) {
        const QString name = QStringLiteral("trashed-%1.txt").arg(i);
        const QByteArray text = "[Trash Info]\nPath=/home/someone/Documents/" + name.toUtf8() + "\nDeletionDate=" + date
            + "\n";
        return writeBytes(files + QLatin1Char('/') + name, "x", 1)
            && writeBytes(info + QLatin1Char('/') + name + QStringLiteral(".trashinfo"), text.constData(), text.size());
    });
}

bool writeFilledFile(const QString &path, int64_t bytes)
{
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    std::vector<char> block(1 << 20);
    Random(7).fill(block.data(), block.size());
    // The last chunk is cut to fit: 2.5 MiB is written as 1, 1 and 0.5 MiB.
    for (int64_t written = 0; written < bytes; written += qint64(block.size())) {
        const qint64 chunk = std::min<qint64>(qint64(block.size()), bytes - written);
        // A different first word per block, so no two blocks are the same.
        std::memcpy(block.data(), &written, sizeof written);
        if (out.write(block.data(), chunk) != chunk)
            return false;
    }
    return true;
}

bool writeEmptyFiles(const QString &root, int64_t count, const QString &suffix)
{
    if (!makeFolders(root, count))
        return false;
    return onThreads(count, [&](int64_t i) {
        const QByteArray path = QFile::encodeName(QStringLiteral("%1/d%2/f%3%4").arg(root).arg(i / kPerFolder).arg(i).arg(suffix));
        // mknod creates the empty file in one call, with no descriptor to close. It fails if the
        // path exists, so the tree must not already hold these files.
        return ::mknod(path.constData(), S_IFREG | 0644, 0) == 0;
    });
}

bool writeSparsePhotos(const QString &root, int count)
{
    if (!makeFolders(root, count))
        return false;
    return onThreads(count, [&](int64_t i) {
        const QByteArray path = QFile::encodeName(QStringLiteral("%1/d%2/p%3.jpg").arg(root).arg(i / kPerFolder).arg(i));
        const int descriptor = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (descriptor < 0)
            return false;
        // Sets the length without writing data, so the file takes up almost no disk space. Adding
        // i gives every photo a different size, from 4096 bytes up.
        const bool sized = ::ftruncate(descriptor, 4096 + i) == 0;
        // close comes first in the condition so that the descriptor is released even when the
        // resize failed.
        return ::close(descriptor) == 0 && sized;
    });
}

bool writeStabilityHistory(const QString &samplesPath, int lines)
{
    QFile out(samplesPath);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Seconds between samples when `lines` of them span 14 days: 20160 lines are 60 seconds apart.
    const double step = 14.0 * 86400 / lines;
    const auto snapshot = [](int32_t pid, const char *name, double cpu, int64_t bytes) {
        return stability::StabilityProcessSnapshot{pid, QString::fromLatin1(name), std::nullopt, cpu, bytes};
    };
    stability::StabilityEvent event;
    event.freeBytes = 6'000'000'000;
    event.physicalBytes = 16'000'000'000;
    event.thermalRaw = 0;
    event.topCPU = QList{snapshot(311, "Browser", 23.5, 900'000'000), snapshot(42, "Editor", 4.1, 300'000'000),
                         snapshot(77, "Music", 1.2, 150'000'000)};
    event.topRAM = QList{snapshot(311, "Browser", 23.5, 900'000'000), snapshot(42, "Editor", 4.1, 300'000'000),
                         snapshot(99, "Mail", 0.3, 250'000'000)};
    QByteArray batch;
    for (int i = 0; i < lines; ++i) {
        event.ts = now.addMSecs(qint64(-(lines - i) * step * 1000));
        event.kind = i % 1000 == 999 ? stability::StabilitySampleKind::wake : stability::StabilitySampleKind::sample;
        event.freeBytes = 6'000'000'000 + (i % 97) * 1'000'000;
        const auto line = stability::StabilityJson::encodeEvent(event);
        if (!line)
            return false;
        batch += *line;
        batch += '\n';
        // Output is gathered into writes of about 4 MiB; the check for the last index flushes the
        // remainder.
        if (batch.size() > (4 << 20) || i == lines - 1) {
            if (out.write(batch) != batch.size())
                return false;
            batch.clear();
        }
    }
    return true;
}

// Returns the records as written to the manifest, or an empty list on failure. The original files
// are not created, only their folders.
QList<core::QuarantineRecord> writeQuarantine(const QString &storeHome, const QString &manifestPath,
                                              const QString &originsRoot, int count)
{
    constexpr int kOriginFolders = 97;
    if (!QDir().mkpath(storeHome))
        return {};
    QList<core::QuarantineRecord> records;
    records.reserve(count);
    const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-30);
    for (int i = 0; i < count; ++i) {
        core::QuarantineRecord record;
        record.fileName = QStringLiteral("IMG_%1.jpg").arg(i, 6, 10, QLatin1Char('0'));
        // Origins rotate over the folders, so records 0 and 97 both come from Trip 0.
        record.originalPath = QStringLiteral("%1/Trip %2/%3").arg(originsRoot).arg(i % kOriginFolders).arg(record.fileName);
        // The store name is built from the record's id, so the path must be taken from this same
        // record and saved with it.
        record.quarantinePath = storeHome + QLatin1Char('/') + core::QuarantineStore::defaultStoreName(record.id, record.fileName);
        record.kindRaw = QStringLiteral("photo");
        record.quarantinedAt = start.addSecs(i);
        record.reason = QStringLiteral("Exact duplicate");
        records.append(record);
    }
    const bool made = onThreads(count, [&records](int64_t i) {
        // at() only reads, so the threads can share the list without making it detach.
        return ::mknod(QFile::encodeName(records.at(i).quarantinePath).constData(), S_IFREG | 0644, 0) == 0;
    });
    if (!made || !core::QuarantineManifest::write(records, manifestPath).ok())
        return {};
    QStringList granted{storeHome};
    for (int folder = 0; folder < kOriginFolders; ++folder) {
        granted.append(QStringLiteral("%1/Trip %2").arg(originsRoot).arg(folder));
        QDir().mkpath(granted.last());
    }
    core::FolderAccess::remember(granted);
    return records;
}

} // namespace vellomar::bench::stalls
