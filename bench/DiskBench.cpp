// Measures Disk Analysis on a large tree against gdu and du, and writes such a tree.
//
//   vellomar_bench_disk --generate DIR   writes a fixed tree of 400,000 sparse files in about
//                                        20,000 folders, 9 levels deep, with media-named
//                                        folders, busy folders and large files
//   vellomar_bench_disk DIR              warms the cache, then times 3 runs each of
//                                        analyzeDisk (DIR as its only root, default minimum),
//                                        `gdu -n -p -s DIR` and `du -s DIR`
#include "utilities/DiskAnalysis.h"
#include "utilities/DiskAnalysisRun.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace vellomar::utilities;

namespace {

// On average 20 files per folder, though busy folders make the spread uneven.
constexpr int kFolders = 20'000;
constexpr int kFiles = 400'000;
constexpr int kMaxDepth = 8; // below the root folder: 9 levels
const char *kTotalFile = ".vellomar-bench-bytes"; // hidden, so the walk never counts it

// splitmix64: a fixed sequence, so every generated tree is the same.
class Random {
public:
    explicit Random(uint64_t seed) : m_state(seed) {}
    uint64_t next()
    {
        uint64_t z = (m_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // The top 53 bits fill a double's precision exactly, giving values from 0 up to but not
    // including 1.
    double unit() { return double(next() >> 11) * 0x1.0p-53; }
    int64_t logUniform(int64_t low, int64_t high)
    {
        // Spreads sizes evenly by magnitude, so small files are far more common than large ones.
        // Between 200 and 3,000,000 a draw of 0.5 gives about 24,495, the geometric mean. The low
        // bound must be above 0.
        return int64_t(std::exp(std::log(double(low)) + unit() * (std::log(double(high)) - std::log(double(low)))));
    }

private:
    uint64_t m_state;
};

// Depth is 1 for folders directly below the root. A busy folder gets its own batch of files before
// the random spread.
struct Folder {
    QString path;
    int depth = 0;
    bool busy = false;
};

bool writeSparse(const QString &path, int64_t size)
{
    // Truncates an existing file, so generating again into the same folder rewrites it.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // Sets the length without writing data, so on a file system with sparse files even a 4 GB file
    // takes almost no space.
    const bool ok = ::ftruncate(fd, size) == 0;
    ::close(fd);
    return ok;
}

int generate(const QString &root)
{
    // Every draw below comes from this one sequence, so adding, removing or reordering a call
    // changes the rest of the tree.
    Random random(25);
    const QStringList top{QStringLiteral("Documents"), QStringLiteral("Projects"), QStringLiteral("Archive"),
                          QStringLiteral("Work"),      QStringLiteral("Data"),     QStringLiteral("Backups")};
    const QStringList media{QStringLiteral("Photos"), QStringLiteral("Music"), QStringLiteral("Movies"),
                            QStringLiteral("Podcasts")};
    std::vector<Folder> folders;
    for (const QString &name : top)
        folders.push_back({root + QLatin1Char('/') + name, 1});
    while (int(folders.size()) < kFolders) {
        // Half the new folders continue one of the newest ones, so chains reach the full depth.
        const size_t count = folders.size();
        // With 1000 folders the first branch picks from indices 950 to 999, the second from all.
        size_t parentIndex = random.unit() < 0.5 ? count - 1 - random.next() % std::min<size_t>(count, 50)
                                                 : random.next() % count;
        // Ends because the top folders, at depth 1, can always be drawn.
        while (folders[parentIndex].depth >= kMaxDepth)
            parentIndex = random.next() % count;
        // Refers into the vector, so it must not be used after the push_back below, which may move
        // the elements.
        const Folder &parent = folders[parentIndex];
        // Media folders go by their exact names, so the walk keeps each one whole.
        const bool isMedia = random.next() % 400 == 0;
        // The folder's index makes the ordinary names unique, as in folder00006 for the first one
        // added.
        const QString name = isMedia ? media.at(int(count % media.size()))
                                     : QStringLiteral("folder%1").arg(count, 5, 10, QLatin1Char('0'));
        folders.push_back({parent.path + QLatin1Char('/') + name, parent.depth + 1, random.next() % 25 == 0});
    }
    for (const Folder &folder : folders) {
        if (!QDir().mkpath(folder.path)) {
            std::fprintf(stderr, "cannot make %s\n", qPrintable(folder.path));
            return 1;
        }
    }
    int64_t total = 0;
    int written = 0;
    // Busy folders take 40 even files each; the rest spread over all folders.
    for (const Folder &folder : folders) {
        if (!folder.busy)
            continue;
        // About one folder in 25 is busy, so roughly 800 of them take some 32,000 files. The
        // shared counter stops at the overall limit.
        for (int i = 0; i < 40 && written < kFiles; ++i, ++written) {
            if (!writeSparse(folder.path + QStringLiteral("/part%1.bin").arg(i), 2'000'000))
                return 1;
            total += 2'000'000;
        }
    }
    while (written < kFiles) {
        const Folder &folder = folders[random.next() % folders.size()];
        // Roughly 90 of the remaining files turn out large, from 300 MB to 4 GB.
        const bool large = random.next() % 4000 == 0;
        const int64_t size = large ? random.logUniform(300'000'000, 4'000'000'000) : random.logUniform(200, 3'000'000);
        if (!writeSparse(folder.path + QStringLiteral("/file%1.dat").arg(written), size))
            return 1;
        total += size;
        ++written;
    }
    // Written last, so a first generation that stopped early leaves no total and measure() refuses
    // the tree.
    QFile totalFile(root + QLatin1Char('/') + QLatin1String(kTotalFile));
    if (!totalFile.open(QIODevice::WriteOnly))
        return 1;
    totalFile.write(QByteArray::number(total));
    std::printf("wrote %d files in %zu folders, %lld bytes\n", written, folders.size(), static_cast<long long>(total));
    return 0;
}

// Sorts its own copy and must not get an empty list. 2.1, 1.8 and 1.9 give 1.9, so one slow run
// does not shift the result.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Includes the program's start-up, as someone running it from a shell would see.
double timeProcess(const QString &program, const QStringList &arguments)
{
    QProcess process;
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    process.waitForFinished(-1);
    return double(timer.nsecsElapsed()) / 1e9;
}

int measure(const QString &root)
{
    QFile totalFile(root + QLatin1Char('/') + QLatin1String(kTotalFile));
    if (!totalFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "%s is not a generated tree (run --generate first)\n", qPrintable(root));
        return 1;
    }
    const int64_t generated = totalFile.readAll().toLongLong();
    const QString gdu = QStandardPaths::findExecutable(QStringLiteral("gdu"));
    const QString du = QStandardPaths::findExecutable(QStringLiteral("du"));
    timeProcess(du, {QStringLiteral("-s"), root}); // warms the cache

    // The walk's own running total, helpers and all, must reach every generated byte.
    QThreadPool pool;
    // Each progress report overwrites this, so it ends as the last running total.
    int64_t counted = 0;
    const auto rows = analyzeDiskRoots({root}, kDefaultDiskMinBytes,
                                       [&counted](const QString &, int64_t bytes, double) { counted = bytes; },
                                       [] { return false; }, DiskPlaces::current(), &pool);

    UtilityEngineSettings settings;
    // Limits the analysis to the same tree the peers are given.
    settings.diskRootsOverride = QStringList{root};
    std::vector<double> ours, gduTimes, duTimes;
    qsizetype rowCount = 0;
    // The tools take turns within each round, so a change in the machine's load tends to touch
    // them all.
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer timer;
        timer.start();
        const auto report = analyzeDisk(settings, pool, [](const UtilityProgress &) {}, [] { return false; });
        ours.push_back(double(timer.nsecsElapsed()) / 1e9);
        // -1 marks a run that gave no report.
        rowCount = report ? report->diskHogs.size() : -1;
        if (!gdu.isEmpty())
            gduTimes.push_back(timeProcess(gdu, {QStringLiteral("-n"), QStringLiteral("-p"), QStringLiteral("-s"), root}));
        duTimes.push_back(timeProcess(du, {QStringLiteral("-s"), root}));
    }
    const double oursMedian = median(ours);
    const double duMedian = median(duTimes);
    // The engine is held against the quicker peer, or du alone when gdu is not installed.
    const double fastest = gduTimes.empty() ? duMedian : std::min(median(gduTimes), duMedian);
    std::printf("files: %d\n", kFiles);
    std::printf("cores: %d\n", QThread::idealThreadCount());
    std::printf("analyzeDisk: %.3f s median, %lld rows\n", oursMedian, static_cast<long long>(rowCount));
    if (gduTimes.empty())
        std::printf("gdu: not installed\n");
    else
        std::printf("gdu -n -p -s: %.3f s median\n", median(gduTimes));
    std::printf("du -s: %.3f s median\n", duMedian);
    std::printf("bytes counted: %lld of %lld generated (%s)\n", static_cast<long long>(counted),
                static_cast<long long>(generated), rows && counted == generated ? "every byte" : "MISMATCH");
    // Below 1 the engine was faster: 0.6 s against 0.5 s prints 1.20.
    std::printf("ours/fastest: %.2f\n", oursMedian / fastest);
    // Only the byte count decides success; a slow run still returns 0.
    return rows && counted == generated ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    // The path is made absolute and cleaned, so "data/" and "data" name the same root in both
    // modes.
    if (args.size() == 2 && args.first() == QStringLiteral("--generate"))
        return generate(QDir::cleanPath(QDir::current().absoluteFilePath(args.at(1))));
    if (args.size() == 1)
        return measure(QDir::cleanPath(QDir::current().absoluteFilePath(args.first())));
    std::fprintf(stderr, "usage: vellomar_bench_disk [--generate] DIR\n");
    return 2;
}
