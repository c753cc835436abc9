// Measures a duplicate scan of a large tree, and writes such a tree.
//
//   vellomar_bench_scan --generate DIR   writes a deterministic photo-and-video-like library
//   vellomar_bench_scan --generate --files N DIR
//                                        the same with N files (smaller ones beyond 20,000)
//   vellomar_bench_scan --generate --small [--files N] DIR
//                                        writes N (200,000) small files of 1 to 20 KB, most
//                                        sizes shared by several files, 10 % exact copies
//   vellomar_bench_scan --generate --broken DIR
//                                        writes 4,000 files of which 1,000 are photos that do
//                                        not decode (15 MB of them)
//   vellomar_bench_scan --walk DIR       times the listing alone at widths 1 to 8
//   vellomar_bench_scan --rescans DIR    scans once, then five times more (for a profiler)
//   vellomar_bench_scan --first DIR      scans once with an empty index (for a profiler)
//   vellomar_bench_scan DIR              scans DIR twice at "fast" with every kind in scope,
//                                        the second time with the index the first one left,
//                                        times a bare listing of the same tree and jdupes -r
//                                        (bench/install-scan-peers.sh), in turn, best of three,
//                                        with CPU times and the load average; the figures
//                                        last, the headline the last line
#include "BenchSupport.h"
#include "core/scan/FileWalker.h"
#include "core/scan/MediaScanner.h"
#include "core/scan/ScanIndex.h"
#include "platform/DescriptorLimit.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vellomar::core;
using vellomar::bench::Random;
using vellomar::bench::procValue;

namespace {

struct PlannedFile {
    QString path;
    int64_t size = 0;
    uint64_t seed = 0;
    bool photo = false;
    int64_t flipAt = -1; // a same-size twin differs in this byte
};

QByteArray noiseJpeg(uint64_t seed)
{
    Random random(seed);
    QImage image(32, 32, QImage::Format_RGB32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            image.setPixel(x, y, static_cast<QRgb>(random.next()) | 0xFF000000u);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    writer.write(image);
    return bytes;
}

bool writePlanned(const PlannedFile &file, std::vector<char> &buffer)
{
    QDir().mkpath(QFileInfo(file.path).absolutePath());
    QFile out(file.path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    Random random(file.seed);
    int64_t written = 0;
    if (file.photo) {
        // A real picture first, so the perceptual pass has something to decode; JPEG readers
        // stop at the end-of-image marker and ignore the bytes after it.
        const QByteArray jpeg = noiseJpeg(file.seed);
        out.write(jpeg);
        written = jpeg.size();
    }
    while (written < file.size) {
        const size_t chunk = static_cast<size_t>(std::min<int64_t>(file.size - written, int64_t(buffer.size())));
        random.fill(buffer.data(), chunk);
        if (file.flipAt >= written && file.flipAt < written + int64_t(chunk))
            buffer[static_cast<size_t>(file.flipAt - written)] ^= 0x5A;
        if (out.write(buffer.data(), static_cast<qint64>(chunk)) != static_cast<qint64>(chunk))
            return false;
        written += static_cast<int64_t>(chunk);
    }
    return true;
}

// Writes every planned file; the bytes written, or -1 after the first that fails.
int64_t writeAll(const std::vector<PlannedFile> &plan)
{
    std::vector<char> buffer(1 << 20);
    int64_t total = 0;
    for (const PlannedFile &file : plan) {
        if (!writePlanned(file, buffer)) {
            std::fprintf(stderr, "could not write %s\n", qPrintable(file.path));
            return -1;
        }
        total += file.size;
    }
    return total;
}

int generate(const QString &root, int fileCount)
{
    // Beyond 20,000 files the sizes shrink in proportion, so a tree for a memory run stays
    // near 5 GB; the shape (folders, duplicates, twins) is the same.
    const double shrink = fileCount > 20000 ? 20000.0 / fileCount : 1.0;
    constexpr int kPhotos = 1600; // with their copies under the per-scan perceptual cap, so a rescan reads nothing
    Random random(20240601);
    std::vector<PlannedFile> originals;
    const int distinct = fileCount * 88 / 100;
    int photos = 0;
    for (int i = 0; i < distinct; ++i) {
        const double bucket = random.unit();
        int64_t size;
        QString extension;
        if (bucket < 0.557) {
            size = random.logUniform(4 << 10, 64 << 10);
            const char *small[] = {"pdf", "txt", "docx", "xml", "mp3"};
            extension = QString::fromLatin1(small[random.next() % 5]);
        } else if (bucket < 0.937) {
            size = random.logUniform(64 << 10, 512 << 10);
            extension = QStringLiteral("m4a");
        } else if (bucket < 0.998) {
            size = random.logUniform(512 << 10, 4 << 20);
            extension = QStringLiteral("heic");
        } else {
            size = random.logUniform(4 << 20, 50 << 20);
            extension = (random.next() & 1) ? QStringLiteral("mov") : QStringLiteral("mp4");
        }
        PlannedFile file;
        if (size >= (64 << 10) && size < (4 << 20) && photos < kPhotos && (random.next() % 3 == 0)) {
            file.photo = true;
            ++photos;
            extension = QStringLiteral("jpg");
        } else if (extension == QLatin1String("heic")) {
            extension = QStringLiteral("m4a");
        }
        file.size = std::max<int64_t>(1024, static_cast<int64_t>(double(size) * shrink));
        file.seed = random.next();
        file.path = QStringLiteral("%1/%2/%3/IMG_%4.%5")
                        .arg(root)
                        .arg(2015 + i % 9)
                        .arg(i / 9 % 12 + 1, 2, 10, QLatin1Char('0'))
                        .arg(i, 5, 10, QLatin1Char('0'))
                        .arg(extension);
        originals.push_back(file);
    }
    std::vector<PlannedFile> plan = originals;
    // About 10 % exact copies in other folders, 2 % same-size twins that differ near the end.
    for (int i = 0; i < fileCount * 10 / 100; ++i) {
        PlannedFile copy = originals[random.next() % originals.size()];
        copy.path = QStringLiteral("%1/Backup/%2/%3 copy.%4")
                        .arg(root)
                        .arg(i % 40)
                        .arg(QFileInfo(copy.path).completeBaseName())
                        .arg(QFileInfo(copy.path).suffix());
        plan.push_back(copy);
    }
    for (int i = 0; i < fileCount * 2 / 100; ++i) {
        PlannedFile twin = originals[random.next() % originals.size()];
        twin.flipAt = twin.size - 1 - static_cast<int64_t>(random.next() % 16);
        twin.path = QStringLiteral("%1/Edited/%2/%3-edit.%4")
                        .arg(root)
                        .arg(i % 10)
                        .arg(QFileInfo(twin.path).completeBaseName())
                        .arg(QFileInfo(twin.path).suffix());
        plan.push_back(twin);
    }
    const int64_t total = writeAll(plan);
    if (total < 0)
        return 1;
    std::printf("wrote %zu files, %.2f GB, %d photos\n", plan.size(), double(total) / 1e9, photos);
    return 0;
}

// Many small files: the cost of a scan is per file here, not per byte.
int generateSmall(const QString &root, int fileCount)
{
    Random random(20240602);
    std::vector<PlannedFile> plan;
    const int distinct = fileCount * 90 / 100;
    for (int i = 0; i < distinct; ++i) {
        PlannedFile file;
        file.size = 1024 + static_cast<int64_t>(random.next() % (19 * 1024 + 1));
        file.seed = random.next();
        file.path = QStringLiteral("%1/%2/%3/doc_%4.txt").arg(root).arg(i % 50).arg(i / 50 % 40).arg(i, 6, 10, QLatin1Char('0'));
        plan.push_back(file);
    }
    for (int i = distinct; i < fileCount; ++i) {
        PlannedFile copy = plan[random.next() % static_cast<uint64_t>(distinct)];
        copy.path = QStringLiteral("%1/Copies/%2/copy_%3.txt").arg(root).arg(i % 100).arg(i, 6, 10, QLatin1Char('0'));
        plan.push_back(copy);
    }
    const int64_t total = writeAll(plan);
    if (total < 0)
        return 1;
    std::printf("wrote %zu small files, %.2f GB\n", plan.size(), double(total) / 1e9);
    return 0;
}

// Photos that do not decode among documents: what a rescan reads of them is wasted.
int generateBroken(const QString &root)
{
    Random random(20240603);
    std::vector<PlannedFile> plan;
    for (int i = 0; i < 4000; ++i) {
        PlannedFile file;
        const bool photo = i % 4 == 0;
        file.size = photo ? 15000 : 1024 + static_cast<int64_t>(random.next() % (19 * 1024 + 1));
        file.seed = random.next();
        file.path = QStringLiteral("%1/%2/%3_%4.%5")
                        .arg(root)
                        .arg(i % 20)
                        .arg(photo ? QStringLiteral("IMG") : QStringLiteral("doc"))
                        .arg(i, 5, 10, QLatin1Char('0'))
                        .arg(photo ? QStringLiteral("jpg") : QStringLiteral("txt"));
        plan.push_back(file);
    }
    const int64_t total = writeAll(plan);
    if (total < 0)
        return 1;
    std::printf("wrote %zu files, %.1f MB, 1000 of them photos that do not decode\n", plan.size(), double(total) / 1e6);
    return 0;
}

// What a bare listing costs: every folder read and every entry's status taken, one thread,
// as `find DIR -printf '%s %T@\n'` does. The floor a rescan that reads no content can reach.
int64_t listBare(int folder, int64_t &bytes)
{
    DIR *entries = ::fdopendir(folder);
    if (!entries) {
        ::close(folder);
        return 0;
    }
    int64_t count = 0;
    while (const struct dirent *entry = ::readdir(entries)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        struct stat info;
        if (::fstatat(::dirfd(entries), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        ++count;
        bytes += info.st_size;
        if (S_ISDIR(info.st_mode)) {
            const int child = ::openat(::dirfd(entries), entry->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (child >= 0)
                count += listBare(child, bytes);
        }
    }
    ::closedir(entries);
    return count;
}

double timeBareListing(const QString &root)
{
    QElapsedTimer timer;
    timer.start();
    int64_t bytes = 0;
    const int folder = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int64_t entries = folder >= 0 ? listBare(folder, bytes) : 0;
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    std::printf("bare listing: %lld entries, %.2f GB, %.3f s\n", static_cast<long long>(entries), double(bytes) / 1e9,
                seconds);
    return seconds;
}

// What the allocator hands out now; the rest of the resident memory is code, stacks and
// freed memory the allocator still holds.
double heapInUseMB()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / 1048576.0;
}

// CPU seconds the whole process has spent so far, user and system: steadier than the wall
// clock on a loaded machine.
std::pair<double, double> cpuSeconds()
{
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return {seconds(usage.ru_utime), seconds(usage.ru_stime)};
}

struct ScanFigures {
    double seconds = 0;
    double cpuSeconds = 0; // user and system, every thread
    int64_t bytesRead = 0;
    qsizetype files = 0;
    double peakKiBPerFile = 0;
};

// The system's load average over the last minute: the figures of a loaded machine say less.
double loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readLine().split(' ').value(0).toDouble() : 0;
}

// One scan with the scanner's index as it is; prints where the time and memory go.
std::optional<ScanFigures> timedScan(MediaScanner &scanner, const QString &root, const char *label)
{
    ScanScope scope;
    scope.allFiles = true;
    const int64_t readBefore = procValue("/proc/self/io", "rchar:");
    {
        // The peak reset, so this scan's own peak shows.
        QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
        if (clearRefs.open(QIODevice::WriteOnly))
            clearRefs.write("5");
    }
    const auto [userBefore, systemBefore] = cpuSeconds();
    QElapsedTimer timer;
    timer.start();
    // When each phase began, with the resident memory and the heap in use then (MB).
    struct PhaseStart {
        ScanProgress::Phase phase;
        double at;
        double residentMB;
        double inUseMB;
    };
    std::vector<PhaseStart> phaseStarts;
    const auto progress = [&](const ScanProgress &report) {
        if (phaseStarts.empty() || phaseStarts.back().phase != report.phase)
            phaseStarts.push_back({report.phase, double(timer.nsecsElapsed()) / 1e9,
                                   double(procValue("/proc/self/status", "VmRSS:")) / 1024.0, heapInUseMB()});
    };
    const ScanOutcome outcome = scanner.scan({root}, ScanSpeed::fast, scope, {}, progress, [] { return false; }).result();
    ScanFigures figures;
    figures.seconds = double(timer.nsecsElapsed()) / 1e9;
    figures.bytesRead = procValue("/proc/self/io", "rchar:") - readBefore;
    const auto [userAfter, systemAfter] = cpuSeconds();
    figures.cpuSeconds = (userAfter - userBefore) + (systemAfter - systemBefore);
    if (!outcome.completed()) {
        std::fprintf(stderr, "scan did not complete\n");
        return std::nullopt;
    }
    figures.files = outcome.result.items.size();
    figures.peakKiBPerFile = double(procValue("/proc/self/status", "VmHWM:")) / double(std::max<qsizetype>(1, figures.files));
    std::printf("%s: %.3f s (CPU %.2f s user, %.2f s system), files %lld, bytes read %.1f MB, exact groups %lld, "
                "likely groups %lld, peak RSS %.2f KiB/file; phases:",
                label, figures.seconds, userAfter - userBefore, systemAfter - systemBefore,
                static_cast<long long>(figures.files), double(figures.bytesRead) / 1e6,
                static_cast<long long>(outcome.result.exactGroups.size()),
                static_cast<long long>(outcome.result.likelyGroups.size()), figures.peakKiBPerFile);
    for (const auto &[phase, at, residentMB, inUse] : phaseStarts)
        std::printf(" %s@%.3fs(RSS %.0f MB, heap %.0f MB)", qPrintable(rawValue(phase)), at, residentMB, inUse);
    std::printf("\n");
    return figures;
}

// `jdupes -r` over the tree, its output dropped; none when jdupes is not installed
// (bench/install-scan-peers.sh installs it).
std::optional<double> timeJdupes(const QString &root)
{
    const QString jdupes = QStandardPaths::findExecutable(QStringLiteral("jdupes"));
    if (jdupes.isEmpty())
        return std::nullopt;
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    struct rusage before {};
    ::getrusage(RUSAGE_CHILDREN, &before);
    QElapsedTimer timer;
    timer.start();
    process.start(jdupes, {QStringLiteral("-r"), QStringLiteral("-q"), root});
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit)
        return std::nullopt;
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    struct rusage after {};
    ::getrusage(RUSAGE_CHILDREN, &after);
    const auto cpu = [](const rusage &usage) {
        return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
            + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    };
    std::printf("jdupes -r: %.3f s (CPU %.2f s)\n", seconds, cpu(after) - cpu(before));
    return seconds;
}

// The walk alone at several widths, entries visited and nothing else done with them.
int measureWalk(const QString &root)
{
    QThreadPool helpers;
    helpers.setMaxThreadCount(8);
    for (const int width : {1, 2, 4, 8}) {
        double best = 0;
        qsizetype entries = 0;
        for (int run = 0; run < 3; ++run) {
            QElapsedTimer timer;
            timer.start();
            FileWalker walker(&helpers, width);
            entries = 0;
            walker.walk(root, [&entries](const WalkedEntry &) { return ++entries > 0; });
            const double seconds = double(timer.nsecsElapsed()) / 1e9;
            best = run == 0 ? seconds : std::min(best, seconds);
        }
        std::printf("walk at width %d: %lld entries, %.3f s\n", width, static_cast<long long>(entries), best);
    }
    timeBareListing(root);
    return 0;
}

// Rescans alone, for a profiler: one scan to fill the index, then five timed rescans.
int measureRescans(const QString &root)
{
    QTemporaryDir indexFolder;
    auto index = std::make_shared<ScanIndex>(indexFolder.filePath(QStringLiteral("scan-index.json")));
    MediaScanner scanner(index);
    if (!timedScan(scanner, root, "first scan"))
        return 1;
    for (int run = 0; run < 5; ++run)
        if (!timedScan(scanner, root, "rescan"))
            return 1;
    return 0;
}

// One scan with an empty index, for a profiler.
int measureFirstScan(const QString &root)
{
    QTemporaryDir indexFolder;
    auto index = std::make_shared<ScanIndex>(indexFolder.filePath(QStringLiteral("scan-index.json")));
    MediaScanner scanner(index);
    return timedScan(scanner, root, "first scan") ? 0 : 1;
}

// Best of three of each figure, taken apart: a first scan with an empty index and a second
// one with the index the first left, a bare listing of the tree, and jdupes -r when installed,
// one of each in turn. The peaks are the lowest of the runs (a later run starts with what the
// allocator kept of the one before). The figures last, the headline the last line.
int measure(const QString &root)
{
    constexpr int kRuns = 3;
    ScanFigures first;
    ScanFigures second;
    double bare = 0;
    std::optional<double> jdupes;
    const double loadBefore = loadAverage();
    for (int run = 1; run <= kRuns; ++run) {
        QTemporaryDir indexFolder;
        auto index = std::make_shared<ScanIndex>(indexFolder.filePath(QStringLiteral("scan-index.json")));
        MediaScanner scanner(index);
        const auto one = timedScan(scanner, root, "first scan");
        const auto two = timedScan(scanner, root, "second scan");
        if (!one || !two)
            return 1;
        const auto keepBest = [run](ScanFigures &best, const ScanFigures &now) {
            const double peak = run == 1 ? now.peakKiBPerFile : std::min(best.peakKiBPerFile, now.peakKiBPerFile);
            if (run == 1 || now.seconds < best.seconds)
                best = now;
            best.peakKiBPerFile = peak;
        };
        keepBest(first, *one);
        keepBest(second, *two);
        // Timed after the scans, with the tree's metadata as warm as the second scan found it.
        const double listing = timeBareListing(root);
        bare = run == 1 ? listing : std::min(bare, listing);
        if (const auto peer = timeJdupes(root))
            jdupes = jdupes ? std::min(*jdupes, *peer) : *peer;
    }
    const double loadAfter = loadAverage();
    const double peak = std::max(first.peakKiBPerFile, second.peakKiBPerFile);
    std::printf("\n%s (%lld files), best of %d, load average %.1f before, %.1f after:\n", qPrintable(root),
                static_cast<long long>(first.files), kRuns, loadBefore, loadAfter);
    std::printf("  first scan      %.3f s (CPU %.2f s)", first.seconds, first.cpuSeconds);
    if (jdupes)
        std::printf(" = %.2fx jdupes -r (%.3f s)", first.seconds / *jdupes, *jdupes);
    else
        std::printf(" (jdupes not installed: bench/install-scan-peers.sh)");
    std::printf(", %.1f MB read, peak RSS %.2f KiB/file\n", double(first.bytesRead) / 1e6, first.peakKiBPerFile);
    std::printf("  second scan     %.3f s (CPU %.2f s) = %.2fx a bare listing (%.3f s), %.1f MB read, peak RSS %.2f "
                "KiB/file\n",
                second.seconds, second.cpuSeconds, second.seconds / bare, bare, double(second.bytesRead) / 1e6,
                second.peakKiBPerFile);
    if (jdupes)
        std::printf("first scan %.2fx jdupes -r, second scan %.2fx bare listing, second scan read %.1f MB, peak %.2f "
                    "KiB/file\n",
                    first.seconds / *jdupes, second.seconds / bare, double(second.bytesRead) / 1e6, peak);
    else
        std::printf("first scan %.3f s, second scan %.2fx bare listing, second scan read %.1f MB, peak %.2f KiB/file\n",
                    first.seconds, second.seconds / bare, double(second.bytesRead) / 1e6, peak);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    vellomar::platform::raiseDescriptorLimit();
    const QStringList arguments = application.arguments();
    if (arguments.size() == 3 && arguments[1] == QLatin1String("--generate"))
        return generate(QDir(arguments[2]).absolutePath(), 20000);
    if (arguments.size() == 5 && arguments[1] == QLatin1String("--generate") && arguments[2] == QLatin1String("--files")
        && arguments[3].toInt() > 0)
        return generate(QDir(arguments[4]).absolutePath(), arguments[3].toInt());
    if (arguments.size() == 4 && arguments[1] == QLatin1String("--generate") && arguments[2] == QLatin1String("--broken"))
        return generateBroken(QDir(arguments[3]).absolutePath());
    if (arguments.size() == 4 && arguments[1] == QLatin1String("--generate") && arguments[2] == QLatin1String("--small"))
        return generateSmall(QDir(arguments[3]).absolutePath(), 200000);
    if (arguments.size() == 6 && arguments[1] == QLatin1String("--generate") && arguments[2] == QLatin1String("--small")
        && arguments[3] == QLatin1String("--files") && arguments[4].toInt() > 0)
        return generateSmall(QDir(arguments[5]).absolutePath(), arguments[4].toInt());
    if (arguments.size() == 3 && arguments[1] == QLatin1String("--rescans"))
        return measureRescans(QDir(arguments[2]).absolutePath());
    if (arguments.size() == 3 && arguments[1] == QLatin1String("--first"))
        return measureFirstScan(QDir(arguments[2]).absolutePath());
    if (arguments.size() == 3 && arguments[1] == QLatin1String("--walk"))
        return measureWalk(QDir(arguments[2]).absolutePath());
    if (arguments.size() == 2)
        return measure(QDir(arguments[1]).absolutePath());
    std::fprintf(stderr, "usage: vellomar_bench_scan [--generate [--small | --broken] [--files N]] DIR\n");
    return 2;
}
