// Measures planning the rules over a Downloads-like folder, and writes such a folder.
//
//   vellomar_bench_rules --generate DIR   writes 20,000 files (PDFs, screenshots, photos,
//                                         installers; a few KB to 50 MB, about 5 GB) into DIR
//                                         and copies of 10 % of them into DIR/library
//   vellomar_bench_rules DIR              plans DIR with the built-in rules beside a bare
//                                         readdir + statx + getxattr loop, then with
//                                         exactDuplicate and isUnique rules (context from
//                                         DIR/library) beside a duplicate scan of DIR
//
//   vellomar_bench_rules --apply-onto-tmpfs [TMPFS]
//                                         applies a pass of one rule moving 2,000 files of 16 KB
//                                         from a folder on this disk onto a tmpfs (default
//                                         /dev/shm), each move a copy and a removal through the
//                                         removal gate; the best of 2, in a private home
//
// The last line is planning time with the built-in rules divided by the bare loop's, or the
// applied pass's milliseconds.
#include "BenchSupport.h"
#include "core/Fingerprints.h"
#include "core/scan/MediaScanner.h"
#include "core/scan/ScanIndex.h"
#include "filerules/FileRuleEngine.h"
#include "filerules/FileRulePaths.h"
#include "filerules/FileRulesApply.h"
#include "core/files/RemovalGate.h"
#include "support/PrivateHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <optional>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <vector>

using namespace vellomar;
using bench::procValue;
using bench::Random;

namespace {

// The index of each file is padded to five digits in its name, and every tenth file gets a library
// copy, so 20,000 files bring 2,000 copies.
constexpr int kFiles = 20000;
constexpr int kRuns = 9;

// One kind of generated file: the start of its name, its extension and the bounds in bytes between
// which its size is drawn.
struct Shape {
    const char *stem;
    const char *extension;
    int64_t smallest;
    int64_t largest;
};

// Shares chosen so the folder comes to about 5 GB: many small documents and pictures, a few
// large installers.
const Shape &shapeFor(double bucket)
{
    // Static because the function returns a reference: the chosen shape has to outlive the call.
    static const Shape pdf{"document", "pdf", 4 << 10, 512 << 10};
    static const Shape invoice{"invoice", "pdf", 4 << 10, 512 << 10};
    static const Shape screenshot{"Screenshot 2024-05-01 at 10.11", "png", 40 << 10, 800 << 10};
    static const Shape photo{"IMG_", "jpg", 30 << 10, 500 << 10};
    static const Shape installer{"setup-", "dmg", 1 << 20, 50 << 20};
    // The limits are cumulative, so their order matters: 34 % document, 6 % invoice, 25 %
    // screenshot, 34 % photo and the last 1 % installer. A bucket of 0.36 fails this test and
    // passes the next, which makes it an invoice.
    if (bucket < 0.34)
        return pdf;
    if (bucket < 0.40)
        return invoice;
    if (bucket < 0.65)
        return screenshot;
    if (bucket < 0.99)
        return photo;
    return installer;
}

// The bytes come from the seed alone, so a second call with the same size, seed and buffer writes
// an exact copy without reading the first file back. The buffer is scratch space and must not be
// empty, or the loop would never advance.
bool writeFile(const QString &path, int64_t size, uint64_t seed, std::vector<char> &buffer)
{
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    Random random(seed);
    for (int64_t written = 0; written < size;) {
        // The last chunk is cut to what remains: 2.5 MiB through a buffer of 1 MiB goes out as 1,
        // 1 and 0.5 MiB.
        const size_t chunk = static_cast<size_t>(std::min<int64_t>(size - written, int64_t(buffer.size())));
        random.fill(buffer.data(), chunk);
        if (out.write(buffer.data(), static_cast<qint64>(chunk)) != static_cast<qint64>(chunk))
            return false;
        written += static_cast<int64_t>(chunk);
    }
    return true;
}

int generate(const QString &root)
{
    if (!QDir().mkpath(root + QStringLiteral("/library"))) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(root));
        return 1;
    }
    // A fixed seed repeats the same names, sizes and contents on every run. The draws share this
    // one sequence, so adding, dropping or reordering one changes every file after it.
    Random random(20251216);
    std::vector<char> buffer(1 << 20);
    int64_t total = 0;
    int copies = 0;
    const QDateTime old = QDateTime::currentDateTimeUtc().addDays(-60);
    for (int i = 0; i < kFiles; ++i) {
        const Shape &shape = shapeFor(random.unit());
        const int64_t size = random.logUniform(shape.smallest, shape.largest);
        // The index keeps names apart when files share a stem: index 42 as a PDF of the first
        // shape becomes "document 00042.pdf".
        const QString name = QStringLiteral("%1 %2.%3").arg(QLatin1String(shape.stem)).arg(i, 5, 10, QLatin1Char('0')).arg(
            QLatin1String(shape.extension));
        const QString path = root + QLatin1Char('/') + name;
        const uint64_t seed = random.next();
        if (!writeFile(path, size, seed, buffer)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        // About half the files are dated 60 days back, so that rules looking at age find both old
        // and new ones. This comes after writeFile has closed the file, since writing would set
        // the time anew, and ReadWrite opens it without truncating. A failure here only leaves the
        // file with its present time.
        if (random.unit() < 0.5) {
            QFile file(path);
            if (file.open(QIODevice::ReadWrite))
                (void)file.setFileTime(old, QFileDevice::FileModificationTime);
        }
        total += size;
        // The copy gets the same size and seed, hence the same bytes and hash, and keeps its
        // present modification time. It is not added to the total, which covers the main folder
        // only.
        if (i % 10 == 0) {
            if (!writeFile(root + QStringLiteral("/library/") + name, size, seed, buffer))
                return 1;
            ++copies;
        }
    }
    std::printf("wrote %d files, %.2f GB, and %d library copies\n", kFiles, double(total) / 1e9, copies);
    return 0;
}

// What the planner cannot avoid: list the folder, one statx and one tag read per entry.
int bareLoop(const QString &root)
{
    const QByteArray folder = QFile::encodeName(root);
    DIR *stream = ::opendir(folder.constData());
    if (!stream)
        return 0;
    int files = 0;
    char value[256];
    while (const dirent *entry = ::readdir(stream)) {
        // Leaves out hidden entries along with "." and "..".
        if (entry->d_name[0] == '.')
            continue;
        const QByteArray path = folder + '/' + entry->d_name;
        // One call asks for type, size and both times together. Links are followed, and an entry
        // whose status can't be read is skipped before its tag read. The result of that tag read
        // is dropped, because only the cost of asking matters.
        struct statx info {};
        if (::statx(AT_FDCWD, path.constData(), AT_STATX_SYNC_AS_STAT, STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_BTIME,
                    &info)
            != 0)
            continue;
        (void)::getxattr(path.constData(), "user.xdg.tags", value, sizeof value);
        // Folders such as DIR/library cost their two calls but are not counted, so a freshly
        // generated folder gives 20,000.
        files += S_ISREG(info.stx_mode) ? 1 : 0;
    }
    ::closedir(stream);
    return files;
}

struct Timed {
    double seconds = 0;
    int64_t bytesRead = 0;
    qsizetype count = 0;
};

// Runs the work and keeps the time, bytes and count of the quickest run together, rather than the
// least of each. The bytes are the growth of rchar, which counts what the whole process got from
// read calls, worker threads and cached pages included.
template <typename Work>
Timed bestOf(int runs, Work work)
{
    Timed best;
    for (int run = 0; run < runs; ++run) {
        // Read before the timer starts, and again after the time is taken, so that reading /proc
        // is not part of the measured time.
        const int64_t readBefore = procValue("/proc/self/io", "rchar:");
        QElapsedTimer timer;
        timer.start();
        const qsizetype count = work();
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        const int64_t bytesRead = procValue("/proc/self/io", "rchar:") - readBefore;
        // The first run has to be taken whatever its time: best starts at 0 seconds, which no run
        // could beat.
        if (run == 0 || seconds < best.seconds)
            best = Timed{seconds, bytesRead, count};
    }
    return best;
}

// Does the choosing of bestOf across rounds, for callers that alternate several kinds of work. The
// index must be 0 in the first round, so that the empty starting value is replaced.
void keepBest(Timed &best, const Timed &run, int index)
{
    if (index == 0 || run.seconds < best.seconds)
        best = run;
}

// Hashes every file of the library in full, one after another. A missing or empty library gives a
// context made from no items.
filerules::FileDuplicateContext libraryContext(const QString &library)
{
    QList<core::MediaItem> items;
    for (const QString &name : QDir(library).entryList(QDir::Files, QDir::Name)) {
        core::MediaItem item;
        item.path = library + QLatin1Char('/') + name;
        item.kind = core::classify(item.path);
        // A file that can't be hashed stays in the list without a content hash.
        if (auto hash = core::sha256File(item.path); hash.ok())
            item.contentHash = hash.value();
        items.append(item);
    }
    return filerules::FileDuplicateContext::make(items, std::nullopt, 5);
}

filerules::FileRule duplicateRule(const QString &name, filerules::FileRuleConditionKind kind, filerules::FileRuleAction action)
{
    filerules::FileRule rule;
    rule.id = QUuid::createUuid();
    rule.name = name;
    rule.conditions = {filerules::FileRuleCondition::bare(kind)};
    rule.action = std::move(action);
    return rule;
}

int measure(const QString &root)
{
    using namespace filerules;
    const QList<WatchedFolder> folders{WatchedFolder{kDownloadsFolderID, root, true, false, false}};
    PlanSettings settings;
    // Taken once, so every planning run judges the age of files against the same moment.
    settings.now = QDateTime::currentDateTimeUtc();
    settings.walk = WalkPermission::standard(root);
    settings.speed = core::ScanSpeed::fast;
    const QList<FileRule> builtIn = defaultRules(root, 30);

    // Interleaved, so that both see the same load on a shared machine; the best run of each.
    Timed bare, listed, planned;
    for (int run = 0; run < kRuns; ++run) {
        keepBest(bare, bestOf(1, [&] { return qsizetype(bareLoop(root)); }), run);
        // The listing step of planning on its own, to show how much of the planning time goes into
        // it.
        keepBest(listed, bestOf(1, [&] { return candidates(root, false).size(); }), run);
        keepBest(planned, bestOf(1, [&] { return plan(folders, builtIn, settings).size(); }), run);
    }
    std::printf("bare loop (readdir + statx + getxattr): %lld files, %.1f ms\n", static_cast<long long>(bare.count),
                bare.seconds * 1e3);
    std::printf("listing and candidates: %lld candidates, %.1f ms\n", static_cast<long long>(listed.count),
                listed.seconds * 1e3);
    // The bare loop reads no file content, so its byte count shows what the measuring itself adds;
    // only what the planner reads beyond that is its own.
    std::printf("plan, built-in rules: %lld items, %.1f ms, content bytes read %lld (rchar delta; the bare loop's %lld)\n",
                static_cast<long long>(planned.count), planned.seconds * 1e3, static_cast<long long>(planned.bytesRead),
                static_cast<long long>(bare.bytesRead));

    // A new folder means the scan starts with an empty index and has to read contents itself. It
    // is declared before the scanner so that it is removed after the scanner is gone.
    QTemporaryDir indexFolder;
    core::MediaScanner scanner(std::make_shared<core::ScanIndex>(indexFolder.filePath(QStringLiteral("scan-index.json"))));
    core::ScanScope everything;
    everything.allFiles = true;
    // Run once only, since a second scan would find the index the first one filled and read far
    // less.
    const Timed scanned = bestOf(1, [&] {
        const core::ScanOutcome outcome = scanner.scan({root}, core::ScanSpeed::fast, everything, {}, [](const core::ScanProgress &) {}, [] { return false; }).result();
        return outcome.result.items.size();
    });
    // Megabytes of a million bytes per second: 500,000,000 bytes in 2 s come to 250 MB/s.
    const double scanRate = double(scanned.bytesRead) / 1e6 / scanned.seconds;
    std::printf("duplicate scan of DIR (fast): %lld files, %.1f MB read, %.1f ms, %.1f MB/s\n",
                static_cast<long long>(scanned.count), double(scanned.bytesRead) / 1e6, scanned.seconds * 1e3, scanRate);

    // Set only now, so the built-in runs above plan without it, and before the timer below, so
    // hashing the library counts neither in the time nor in the bytes of that plan.
    settings.context = libraryContext(root + QStringLiteral("/library"));
    QList<FileRule> withDuplicates{duplicateRule(QStringLiteral("Duplicates"), FileRuleConditionKind::exactDuplicate,
                                                 FileRuleAction::quarantine()),
                                   duplicateRule(QStringLiteral("New"), FileRuleConditionKind::isUnique,
                                                 FileRuleAction::sendToReview())};
    const Timed hashed = bestOf(1, [&] { return plan(folders, withDuplicates, settings).size(); });
    const double planRate = double(hashed.bytesRead) / 1e6 / hashed.seconds;
    std::printf("plan, exactDuplicate + isUnique (%lld library hashes): %lld items, %.1f MB read, %.1f ms, %.1f MB/s "
                "(%.2fx the scan's MB/s)\n",
                static_cast<long long>(settings.context.exactKeeperByHash.size()), static_cast<long long>(hashed.count),
                double(hashed.bytesRead) / 1e6, hashed.seconds * 1e3, planRate, planRate / scanRate);
    // Planning in 60 ms beside a bare loop of 40 ms prints 1.50.
    std::printf("%.2f\n", planned.seconds / bare.seconds);
    return 0;
}

// One applied pass of 2,000 moves onto a tmpfs: what a rules pass filing a day's downloads to
// another drive costs, the copies, the checks of the gate and of the platform, and the notes.
int applyOntoTmpfs(const QString &tmpfs)
{
    using namespace filerules;
    constexpr int kMoves = 2000;
    constexpr int kApplyRuns = 2;
    // The sources go to the default temporary folder. A move is a copy and a removal only while
    // that folder and the drive are on different file systems; within one, a rename would do.
    QTemporaryDir sources;
    QTemporaryDir drive(tmpfs + QStringLiteral("/vellomar-bench-XXXXXX"));
    if (!sources.isValid() || !drive.isValid()) {
        std::fprintf(stderr, "cannot make the folders (is %s a tmpfs?)\n", qPrintable(tmpfs));
        return 1;
    }
    const QByteArray contents(16 << 10, 'r');
    FileRule rule;
    rule.id = QUuid::createUuid();
    rule.name = QStringLiteral("To the drive");
    rule.conditions = {FileRuleCondition::extensionIn({QStringLiteral("pdf")})};
    rule.action = FileRuleAction::moveToFolder(drive.path() + QStringLiteral("/Filed"));
    PlanSettings settings;
    settings.now = QDateTime::currentDateTime();
    // The drive is a folder the user granted, as a rule's folder on another drive is.
    const QString granted = drive.path();
    // The lambda holds its own copy of the path, so it does not depend on the local variable. It
    // grants whatever starts with the drive's path, which covers the Filed folder the rule moves
    // into.
    settings.walk.isGranted = [granted](const QString &path) { return path.startsWith(granted); };
    settings.walk.freelyWalked = QStringList{sources.path()};
    settings.home = sources.path();
    const core::RemovalGate gate;
    double best = 0;
    for (int run = 0; run < kApplyRuns; ++run) {
        // Clears what the run before filed, so each run meets free names at the destination. The
        // sources are written again below because that run moved them away.
        QDir(drive.path() + QStringLiteral("/Filed")).removeRecursively();
        for (int index = 0; index < kMoves; ++index) {
            QFile file(sources.filePath(QStringLiteral("document %1.pdf").arg(index)));
            if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size()) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
                return 1;
            }
        }
        // Planned before the timer starts: the figure covers applying alone.
        const auto items = plan({WatchedFolder{QUuid::createUuid(), sources.path(), true, false, false}}, {rule}, settings);
        QElapsedTimer timer;
        timer.start();
        const FileRuleApplyOutcome outcome = applyPlan(items, gate, {.stop = {}, .quietAcrossFileSystems = {}});
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        // A pass that moved fewer files did less work and its time could not be compared, so it
        // ends the benchmark. With no error recorded, value(0) gives an empty text.
        if (outcome.moved.size() != kMoves) {
            std::fprintf(stderr, "moved %lld of %d: %s\n", static_cast<long long>(outcome.moved.size()), kMoves,
                         qPrintable(outcome.errors.value(0)));
            return 1;
        }
        if (run == 0 || seconds < best)
            best = seconds;
    }
    // A best time of 0.1 s prints as 100.0 ms and 50.0 us a move.
    std::printf("applied pass, %d moves of 16 KB onto a tmpfs: %.1f ms, %.1f us a move\n", kMoves, best * 1e3,
                best * 1e6 / kMoves);
    std::printf("%.1f\n", best * 1e3);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // The applied pass moves files through the gate, whose journal lives in the support folder.
    std::optional<QTemporaryDir> home;
    // The private home has to be in place before the application object and anything that looks up
    // the support folder, hence the look at the raw argv. The optional lives until main returns,
    // so the folder outlasts the whole pass.
    if (argc >= 2 && QByteArray(argv[1]) == "--apply-onto-tmpfs") {
        home.emplace();
        vellomar::testing::pointHomeFoldersAt(home->path());
    }
    QCoreApplication application(argc, argv);
    if (home) {
        // Sends each line out as it ends, even when the output goes to a pipe or a file.
        std::setvbuf(stdout, nullptr, _IOLBF, 0);
        return applyOntoTmpfs(argc >= 3 ? QDir(QString::fromLocal8Bit(argv[2])).absolutePath() : QStringLiteral("/dev/shm"));
    }
    const QStringList arguments = application.arguments();
    if (arguments.size() == 3 && arguments[1] == QLatin1String("--generate"))
        return generate(QDir(arguments[2]).absolutePath());
    if (arguments.size() == 2)
        return measure(QDir(arguments[1]).absolutePath());
    // Exit code 2 marks a wrong call, apart from the 1 of a run that failed.
    std::fprintf(stderr, "usage: vellomar_bench_rules --generate DIR | vellomar_bench_rules DIR | "
                         "vellomar_bench_rules --apply-onto-tmpfs [TMPFS]\n");
    return 2;
}
