// Measures the resident memory of an afternoon's use of the application.
//
//   vellomar_bench_memory [--files N] [--data FOLDER]
//       writes a library of N photos and videos (default 5,000; kept in FOLDER when given, so
//       a later run reuses it), then in a process of its own, offscreen, with HOME, the XDG
//       folders and TMPDIR in a fresh temporary folder: scans it, browses the exact copies,
//       opens Review's comparison on 20 groups, quarantines 500 exact copies, compresses 50
//       files and shows the Quarantine with a video selected
//   vellomar_bench_memory --run ROOT LIBRARY N
//       that process alone (to run it under a heap profiler)
//
// Prints the resident size after each step and the most it reached during it (sampled every
// 10 ms), then the process's peak (VmHWM) and final resident size against the goal, and last
// what remains once the Quarantine and its player have gone.
#include "BenchApp.h"
#include "BenchSupport.h"
#include "MemoryBenchData.h"
#include "app/AppWorkers.h"
#include "compress/CompressionController.h"
#include "duplicates/ABCompareView.h"
#include "duplicates/ComparePhotoLoader.h"
#include "duplicates/ComparePhotoStage.h"
#include "platform/MemoryReturn.h"
#include "previews/FirstFramePoster.h"
#include "previews/InlineMediaPreview.h"
#include "previews/MediaPlayerModel.h"
#include "quarantine/QuarantineView.h"
#include "state/AppState.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

using namespace vellomar;
using namespace vellomar::bench;

namespace {

constexpr double kGoalMiB = 300;
constexpr int kComparedGroups = 20;
constexpr int kQuarantined = 500;

double mebibytes(int64_t kib) { return double(kib) / 1024.0; }
int64_t residentKiB() { return procValue("/proc/self/status", "VmRSS:"); }

// The most the resident size reached since the last take(), read every 10 ms on a thread of
// its own, so a peak inside a long main-thread step is seen too.
class ResidentSampler final {
public:
    ResidentSampler()
        : m_thread([this] {
              while (!m_stop) {
                  const int64_t now = residentKiB();
                  int64_t seen = m_most.load();
                  while (now > seen && !m_most.compare_exchange_weak(seen, now)) {
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(10));
              }
          })
    {
    }
    ~ResidentSampler()
    {
        m_stop = true;
        m_thread.join();
    }
    Q_DISABLE_COPY_MOVE(ResidentSampler)
    int64_t take() { return m_most.exchange(residentKiB()); }

private:
    std::atomic<bool> m_stop = false;
    std::atomic<int64_t> m_most = 0;
    std::thread m_thread;
};

// "anonymous 120.3 MiB (of it the main heap 40.1 MiB), files 60.2 MiB": where the resident
// memory lies, so a figure can be put down to the heap and its arenas or to mapped libraries.
QString residentByKind()
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    int64_t anonymous = 0, heap = 0, files = 0;
    QByteArray mapping;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.first().endsWith(':')) {
            if (fields.first() != "Rss:" || fields.size() < 2)
                continue;
            const int64_t kib = fields.at(1).toLongLong();
            (mapping.startsWith('/') ? files : anonymous) += kib;
            if (mapping == "[heap]")
                heap += kib;
        } else {
            // A mapping's first line: range, permissions, offset, device, inode and its name.
            mapping = fields.size() >= 6 ? fields.at(5) : QByteArray();
        }
    }
    return QStringLiteral("anonymous %1 MiB (of it the main heap %2 MiB), files %3 MiB")
        .arg(mebibytes(anonymous), 0, 'f', 1)
        .arg(mebibytes(heap), 0, 'f', 1)
        .arg(mebibytes(files), 0, 'f', 1);
}

class Steps final {
public:
    void begin() { (void)m_sampler.take(); }
    void end(const char *name, const QString &what)
    {
        const int64_t most = std::max(m_sampler.take(), residentKiB());
        std::printf("%-11s resident %6.1f MiB, at most %6.1f MiB  |  %s\n", name, mebibytes(residentKiB()),
                    mebibytes(most), qPrintable(what));
        std::fflush(stdout);
    }

private:
    ResidentSampler m_sampler;
};

bool fail(const char *why)
{
    std::printf("not measured: %s\n", why);
    return false;
}

// Scrolls a list from top to bottom a page at a time, as a person browsing it does, letting
// each page paint and its thumbnails come.
void browse(QAbstractScrollArea *list)
{
    QScrollBar *bar = list ? list->verticalScrollBar() : nullptr;
    if (!bar)
        return;
    for (int value = bar->minimum(); value <= bar->maximum(); value += std::max(1, bar->pageStep())) {
        bar->setValue(value);
        serveFor(60);
    }
}

bool comparisonLoaded(const QWidget &view)
{
    const QList<duplicates::ComparePhotoStage *> stages = view.findChildren<duplicates::ComparePhotoStage *>();
    return !stages.isEmpty() && std::all_of(stages.cbegin(), stages.cend(), [](const duplicates::ComparePhotoStage *stage) {
        return !stage->isVisible() || (!stage->loader().isLoading() && !stage->loader().image().isNull());
    });
}

int runFlow(int argc, char **argv, const QString &root, const QString &pristine, int files)
{
    // As the application's start does.
    platform::returnLargeBlocksWhenFreed();
    const QString home = isolateHome(root);
    QApplication application(argc, argv);
    const memory::Library written = memory::writeLibrary(pristine, files);
    const QString libraryRoot = home + QStringLiteral("/Pictures/Library");
    if (written.root.isEmpty() || !memory::copyTree(pristine, libraryRoot))
        return fail("could not lay out the library") ? 0 : 1;
    QStringList toCompress;
    for (const QString &path : written.toCompress)
        toCompress.append(libraryRoot + path.mid(pristine.size()));

    Steps steps;
    steps.begin();
    app::AppWorkers workers;
    std::unique_ptr<app::AppState> state = startState();
    if (!state)
        return fail("the state never loaded") ? 0 : 1;
    Window window(*state, app::AppServices{nullptr, nullptr, &workers});
    steps.end("start", QStringLiteral("the state loaded, the window shown"));

    // Scan, watching the Library.
    steps.begin();
    state->setAutoCleanExact(false);
    if (!waitFor(state->startScan({libraryRoot})))
        return fail("the scan never ended") ? 0 : 1;
    serveFor(500);
    steps.end("scan", QStringLiteral("%1 files listed, %2 exact groups, %3 Review groups")
                          .arg(state->library().size())
                          .arg(state->exactGroups().size())
                          .arg(state->reviewGroups().size()));

    // The exact copies, browsed from top to bottom.
    steps.begin();
    window.select(*state, app::AppSection::exact);
    browse(window.content.findChild<QAbstractScrollArea *>());
    steps.end("exact", QStringLiteral("%1 groups browsed").arg(state->exactGroups().size()));

    // Review's comparison, group after group.
    steps.begin();
    window.select(*state, app::AppSection::review);
    auto *compare = window.content.findChild<duplicates::ABCompareView *>();
    if (!compare)
        return fail("Review shows no comparison") ? 0 : 1;
    int compared = 0;
    for (; compared < std::min<int>(kComparedGroups, int(state->reviewGroups().size())); ++compared) {
        if (compared > 0)
            compare->moveGroup(1);
        serveUntil([&] { return comparisonLoaded(*compare); }, 30000);
        serveFor(100);
    }
    steps.end("review", QStringLiteral("%1 groups compared").arg(compared));

    // 500 exact copies quarantined from the Exact screen's groups.
    steps.begin();
    window.select(*state, app::AppSection::exact);
    const QList<core::DuplicateGroup> groups = state->exactGroups();
    int quarantined = 0;
    for (const core::DuplicateGroup &group : groups) {
        if (quarantined >= kQuarantined)
            break;
        if (!waitFor(state->quarantineDuplicates(group)))
            return fail("a quarantine never ended") ? 0 : 1;
        ++quarantined;
    }
    serveFor(500);
    steps.end("quarantine", QStringLiteral("%1 groups quarantined, %2 records").arg(quarantined).arg(state->quarantine().size()));

    // 50 files compressed on the Compress screen.
    steps.begin();
    window.select(*state, app::AppSection::compress);
    compress::CompressionController &compression = state->compression();
    compression.add(toCompress);
    serveUntil([&] { return compression.outcomes().size() == toCompress.size(); }, 60000);
    bool finished = false;
    QObject::connect(&compression, &compress::CompressionController::runFinished, [&finished] { finished = true; });
    serveUntil([&] { compression.run(); }, [&] { return finished; }, kBenchLongWaitMs);
    serveFor(500);
    steps.end("compress", QStringLiteral("%1 files queued, run %2; %3").arg(compression.outcomes().size())
                              .arg(finished ? QStringLiteral("finished") : QStringLiteral("did not finish"))
                              .arg(compression.lastSummary().value_or(QString())));

    // The Quarantine, with a full-HD clip selected and its first frame shown.
    steps.begin();
    window.select(*state, app::AppSection::quarantine);
    auto *screen = window.screen<quarantine::QuarantineView>();
    if (!screen || !serveUntil([&] { return !screen->isArranging() && !screen->visibleIDs().isEmpty(); }, 60000))
        return fail("the Quarantine never showed its rows") ? 0 : 1;
    QString selected;
    for (const core::QuarantineRecord &record : state->quarantine())
        if (record.originalPath.contains(QLatin1String("/Copies/Trip_"))) {
            screen->handleItemClick(record.id, Qt::NoModifier);
            selected = record.originalPath.section(QLatin1Char('/'), -1);
            break;
        }
    // Until the clip's player is ready and its first frame shown, then a while longer.
    serveUntil([&] {
        const auto *preview = window.content.findChild<previews::InlineMediaPreview *>();
        const auto *poster = preview ? preview->findChild<previews::FirstFramePoster *>() : nullptr;
        return preview && preview->model().player() && poster && !poster->frame().isNull();
    }, 30000);
    serveFor(2000);
    const auto *player = window.content.findChild<previews::InlineMediaPreview *>();
    steps.end("quarantined", QStringLiteral("%1 rows; %2 selected, %3")
                                 .arg(screen->visibleIDs().size())
                                 .arg(selected.isEmpty() ? QStringLiteral("no clip") : selected)
                                 .arg(player && player->isVisible() ? QStringLiteral("its player shown")
                                                                    : QStringLiteral("no player shown")));

    serveFor(2000);
    const int64_t peak = procValue("/proc/self/status", "VmHWM:");
    const int64_t last = residentKiB();
    std::printf("final resident by kind: %s\n", qPrintable(residentByKind()));
    std::printf("peak resident %.1f MiB, final %.1f MiB; goal: peak < %.0f MiB: %s\n", mebibytes(peak), mebibytes(last),
                kGoalMiB, mebibytes(peak) < kGoalMiB ? "met" : "missed");
    std::fflush(stdout);

    // What the screens held goes with them: the Library again, the Quarantine and its player gone.
    steps.begin();
    window.select(*state, app::AppSection::library);
    serveFor(2000);
    steps.end("left", QStringLiteral("back on the Library: %1").arg(residentByKind()));
    return 0;
}

void usage()
{
    std::fprintf(stderr, "usage: vellomar_bench_memory [--files N] [--data FOLDER]\n"
                         "       vellomar_bench_memory --run ROOT LIBRARY N\n");
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 5 && std::strcmp(argv[1], "--run") == 0)
        return runFlow(argc, argv, QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), std::atoi(argv[4]));

    int files = 5000;
    QString data;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--files") == 0 && i + 1 < argc && std::atoi(argv[i + 1]) >= 1000) {
            files = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--data") == 0 && i + 1 < argc) {
            data = QString::fromLocal8Bit(argv[++i]);
        } else {
            usage();
            return 2;
        }
    }
    QCoreApplication application(argc, argv);
    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/vellomar-bench-memory-XXXXXX"));
    if (!root.isValid()) {
        std::fprintf(stderr, "could not make a temporary folder\n");
        return 1;
    }
    if (data.isEmpty())
        data = root.path() + QStringLiteral("/written");
    const QString pristine = QDir(data).absolutePath() + QStringLiteral("/library-%1").arg(files);
    QElapsedTimer writing;
    writing.start();
    // Written here, so the flow's process starts with none of the writing's memory.
    if (memory::writeLibrary(pristine, files).root.isEmpty()) {
        std::fprintf(stderr, "could not write the library\n");
        return 1;
    }
    std::printf("resident memory over an afternoon's use of %d files (library ready in %.1f s; goal: peak < %.0f MiB)\n",
                files, double(writing.elapsed()) / 1e3, kGoalMiB);
    std::fflush(stdout);
    QProcess run;
    run.setProcessChannelMode(QProcess::ForwardedChannels);
    run.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--run"), root.path() + QStringLiteral("/run"), pristine, QString::number(files)});
    run.waitForFinished(-1);
    if (run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0) {
        std::printf("the flow's process ended with %d\n", run.exitCode());
        return 1;
    }
    return 0;
}
