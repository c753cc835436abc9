// Measures the Exact screen with many duplicate groups.
//
//   vellomar_bench_groups [N ...]   N exact groups of two generated small photos (default:
//                                   1000 10000 100000), each size in a fresh process, in a
//                                   1280 × 800 window under the offscreen platform
//
// For each size it prints the time from publishing the groups to the first painted frame, the
// longest event-loop stall while scrolling from top to bottom a page at a time, the time from
// one single-file quarantine to the next painted frame, the slowest scrolling steps with the page
// each happened at, and the resident memory above the
// empty window (the generated data apart from the rest: the interface and AppState's item
// tables, made when the groups are published). The last line is the slowest
// first frame over the sizes. The photos are written once into the private temporary folder
// and reused (hard links, so 200,000 paths cost little room); every run gets its own home.
#include "FrameCounter.h"
#include "core/MediaItem.h"
#include "automation/AutomatedLaunch.h"
#include "core/quarantine/QuarantineStore.h"
#include "duplicates/ExactDuplicatesView.h"
#include "platform/AppPaths.h"
#include "platform/AutomationPolicy.h"
#include "state/AppState.h"
#include "support/PrivateHome.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QThreadPool>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>
#include <memory>
#include <vector>

#include <ctime>
#include <unistd.h>

namespace {

using namespace vellomar;
using bench::FrameCounter;

constexpr int kDistinctPhotos = 64;
constexpr qsizetype kGroupsPerFolder = 1000;
constexpr std::size_t kOutliersShown = 8;

QString pathOf(const QString &root, qsizetype group, char copy)
{
    return QStringLiteral("%1/g%2/%3%4.jpg").arg(root).arg(group / kGroupsPerFolder).arg(group).arg(QLatin1Char(copy));
}

// Writes the photos for `groups` groups under `root`, keeping what an earlier run wrote.
bool prepareFiles(const QString &root, qsizetype groups)
{
    QDir().mkpath(root + QStringLiteral("/sources"));
    for (int i = 0; i < kDistinctPhotos; ++i) {
        const QString source = QStringLiteral("%1/sources/%2.jpg").arg(root).arg(i);
        if (QFileInfo::exists(source))
            continue;
        QImage image(160, 120, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, qRgb((x * 7 + i * 40) % 256, (y * 5 + i * 17) % 256, (x + y + i * 3) % 256));
        if (!image.save(source, "JPEG", 85))
            return false;
    }
    for (qsizetype g = 0; g < groups; ++g) {
        if (g % kGroupsPerFolder == 0)
            QDir().mkpath(QFileInfo(pathOf(root, g, 'a')).path());
        const QString source = QStringLiteral("%1/sources/%2.jpg").arg(root).arg(g % kDistinctPhotos);
        for (char copy : {'a', 'b'}) {
            const QString path = pathOf(root, g, copy);
            if (!QFileInfo::exists(path) && ::link(QFile::encodeName(source).constData(), QFile::encodeName(path).constData()) != 0)
                return false;
        }
    }
    return true;
}

double residentMegabytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / 1e6 : 0;
}

QList<core::DuplicateGroup> makeGroups(const QString &root, qsizetype count, QList<core::MediaItem> &library)
{
    QList<core::DuplicateGroup> groups;
    groups.reserve(count);
    library.reserve(count * 2);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (qsizetype g = 0; g < count; ++g) {
        core::DuplicateGroup group;
        group.confidence = core::DuplicateConfidence::exact;
        group.kind = core::MediaKind::photo;
        const QString hash = QString::fromLatin1(
            QCryptographicHash::hash(QByteArray::number(g % kDistinctPhotos), QCryptographicHash::Sha256).toHex());
        for (char copy : {'a', 'b'}) {
            core::MediaItem item;
            item.path = pathOf(root, g, copy);
            item.kind = core::MediaKind::photo;
            item.byteSize = 6000 + g % kDistinctPhotos;
            item.createdAt = now;
            item.modifiedAt = now;
            item.contentHash = hash;
            group.items.append(item);
            library.append(item);
        }
        group.keeperID = group.items.first().id;
        groups.append(group);
    }
    return groups;
}

// The application, timing each event it delivers from the event loop (nested deliveries count
// in the one that holds them), so a slow scrolling step can name the event that took its time.
class TimedApplication final : public QApplication {
public:
    struct SlowestEvent {
        qint64 nanoseconds = 0;
        qint64 cpuNanoseconds = 0; // of this thread: far below the wall time, the thread waited
        const char *receiverClass = "";
        QEvent::Type type = QEvent::None;
    };
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (m_depth > 0)
            return QApplication::notify(receiver, event);
        // Read before delivery: the receiver may be gone after it.
        const char *receiverClass = receiver->metaObject()->className();
        const QEvent::Type type = event->type();
        const qint64 cpuBefore = threadCpuNanoseconds();
        QElapsedTimer timer;
        timer.start();
        ++m_depth;
        const bool handled = QApplication::notify(receiver, event);
        --m_depth;
        if (timer.nsecsElapsed() > m_slowest.nanoseconds)
            m_slowest = {timer.nsecsElapsed(), threadCpuNanoseconds() - cpuBefore, receiverClass, type};
        return handled;
    }
    static qint64 threadCpuNanoseconds()
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
    }
    SlowestEvent takeSlowest() { return std::exchange(m_slowest, SlowestEvent{}); }

private:
    int m_depth = 0;
    SlowestEvent m_slowest;
};

// Moves a folder elsewhere on the same file system for the lifetime of the object (one rename
// each way, whatever it holds).
class FolderLoan final {
public:
    FolderLoan(QString from, QString to) : m_from(std::move(from)), m_to(std::move(to))
    {
        m_moved = QDir().rename(m_from, m_to);
    }
    ~FolderLoan()
    {
        if (m_moved)
            QDir().rename(m_to, m_from);
    }
    FolderLoan(const FolderLoan &) = delete;
    FolderLoan &operator=(const FolderLoan &) = delete;
    [[nodiscard]] QString path() const { return m_moved ? m_to : m_from; }

private:
    QString m_from;
    QString m_to;
    bool m_moved = false;
};

// One size, in this process. Prints its figures; returns the first frame in milliseconds.
int runOne(const QString &filesRoot, const QString &home, qsizetype count)
{
    vellomar::testing::pointHomeFoldersAt(home);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "vellomar_bench_groups";
    char *argv[] = {name, nullptr};
    TimedApplication application(argc, argv);
    // No access panels and no housekeeping pass in the middle of a measurement.
    platform::installAutomationPolicy(platform::AutomationPolicy{true, {}});
    // The removal gate lets an automated run take files only from its fixture home and its own
    // temporary folder, so the shared photos move into this run's for its duration.
    const FolderLoan files(filesRoot, platform::privateTempDirectory() + QStringLiteral("/files"));

    const auto ownedState = automation::makeAppState(std::make_unique<core::QuarantineStore>(home + QStringLiteral("/store")), 0);
    app::AppState &state = *ownedState;
    bool loaded = false;
    QObject::connect(&state, &app::AppState::initialStateLoaded, [&loaded] { loaded = true; });
    while (!loaded)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    state.setAutoCleanExact(false);

    duplicates::ExactDuplicatesView view(state);
    view.resize(1280, 800);
    FrameCounter counter(&view);
    view.show();
    counter.waitForFrame(0);
    const double emptyWindow = residentMegabytes();

    QList<core::MediaItem> library;
    QList<core::DuplicateGroup> groups = makeGroups(files.path(), count, library);
    const double withData = residentMegabytes();

    QElapsedTimer timer;
    timer.start();
    int before = counter.frames();
    state.showScanResults(std::move(library), std::move(groups), {});
    counter.waitForFrame(before);
    const int firstFrame = static_cast<int>(timer.elapsed());

    auto *list = view.findChild<QAbstractScrollArea *>(QStringLiteral("exactGroupList"));
    QScrollBar *bar = list->verticalScrollBar();
    qint64 longestStall = 0;
    int pages = 0;
    std::vector<qint64> stalls;
    struct Step {
        qint64 elapsed;
        int page;
        TimedApplication::SlowestEvent slowest;
    };
    std::vector<Step> steps; // for the slowest steps
    while (bar->value() < bar->maximum()) {
        application.takeSlowest();
        timer.restart();
        before = counter.frames();
        bar->setValue(bar->value() + bar->pageStep());
        counter.waitForFrame(before);
        const qint64 elapsed = timer.elapsed();
        longestStall = std::max(longestStall, elapsed);
        stalls.push_back(elapsed);
        steps.push_back({elapsed, pages, application.takeSlowest()});
        ++pages;
    }
    std::sort(steps.begin(), steps.end(), [](const Step &a, const Step &b) { return a.elapsed > b.elapsed; });
    steps.resize(std::min<std::size_t>(steps.size(), kOutliersShown));
    QThreadPool *pool = qApp->findChild<QThreadPool *>(QStringLiteral("thumbnailPool"));
    if (pool)
        pool->waitForDone();
    QCoreApplication::processEvents();

    const double afterScrolling = residentMegabytes();

    QPushButton *quarantine = nullptr;
    for (QPushButton *button : view.findChildren<QPushButton *>(QStringLiteral("exactQuarantineOneButton")))
        if (button->isVisible() && !button->visibleRegion().isEmpty())
            quarantine = button;
    qint64 quarantineToFrame = -1;
    qint64 publishToFrame = -1;
    if (quarantine) {
        QElapsedTimer sincePublish;
        int framesAtPublish = 0;
        QObject::connect(&state, &app::AppState::exactGroupsChanged, [&] {
            sincePublish.start();
            framesAtPublish = counter.frames();
        });
        timer.restart();
        quarantine->click();
        while (!sincePublish.isValid() && timer.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        // The removal reached the list inside the signal; its frame is the next one painted.
        counter.waitForFrame(framesAtPublish);
        quarantineToFrame = timer.elapsed();
        publishToFrame = sincePublish.isValid() ? sincePublish.elapsed() : -1;
        if (state.lastError())
            std::printf("  the quarantine failed: %s\n", qPrintable(*state.lastError()));
    }
    const double atEnd = residentMegabytes();
    std::sort(stalls.begin(), stalls.end());
    const auto percentile = [&stalls](double p) {
        return stalls.empty() ? 0LL : static_cast<long long>(stalls[static_cast<std::size_t>(p * double(stalls.size() - 1))]);
    };

    std::printf("N = %lld groups (%lld files)\n", static_cast<long long>(count), static_cast<long long>(count * 2));
    std::printf("  first frame after publishing: %d ms\n", firstFrame);
    std::printf("  longest stall scrolling %d pages top to bottom: %lld ms\n", pages, static_cast<long long>(longestStall));
    std::printf("  scrolling steps: median %lld ms, 99th percentile %lld ms\n", percentile(0.5), percentile(0.99));
    std::printf("  slowest steps (ms at page: its slowest event):\n");
    for (const Step &step : steps)
        std::printf("    %lld ms at page %d: %s event %d, %.1f ms (%.1f ms on the CPU)\n",
                    static_cast<long long>(step.elapsed), step.page, step.slowest.receiverClass, int(step.slowest.type),
                    double(step.slowest.nanoseconds) / 1e6, double(step.slowest.cpuNanoseconds) / 1e6);
    std::printf("  quarantine of one file to the next frame: %lld ms (publish to frame %lld ms)\n",
                static_cast<long long>(quarantineToFrame), static_cast<long long>(publishToFrame));
    std::printf("  memory above the empty window after scrolling: %.0f MB (generated data %.0f MB, interface and item tables %.0f MB)\n",
                afterScrolling - emptyWindow, withData - emptyWindow, afterScrolling - withData);
    std::printf("  memory above the empty window after the quarantine: %.0f MB\n", atEnd - emptyWindow);
    std::printf("first frame ms: %d\n", firstFrame);
    std::fflush(stdout);
    return firstFrame;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 5 && std::strcmp(argv[1], "--one") == 0) {
        // An earlier run quarantined one of the files; it is linked again.
        if (!prepareFiles(QString::fromLocal8Bit(argv[2]), std::atoll(argv[4])))
            return 1;
        return runOne(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), std::atoll(argv[4])) >= 0 ? 0 : 1;
    }

    QList<qsizetype> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.append(std::atoll(argv[i]));
    if (sizes.isEmpty())
        sizes = {1000, 10000, 100000};

    QCoreApplication application(argc, argv);
    const QString root = vellomar::platform::privateTempDirectory() + QStringLiteral("/vellomar-bench-groups");
    const QString files = root + QStringLiteral("/files");
    if (!prepareFiles(files, *std::max_element(sizes.cbegin(), sizes.cend()))) {
        std::fprintf(stderr, "could not write the photos under %s\n", qPrintable(files));
        return 1;
    }
    int slowest = 0;
    for (qsizetype size : sizes) {
        const QString home = root + QStringLiteral("/home-%1").arg(size);
        QDir(home).removeRecursively();
        QDir().mkpath(home);
        QProcess run;
        run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        run.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--one"), files, home, QString::number(size)});
        run.waitForFinished(-1);
        const QString output = QString::fromLocal8Bit(run.readAllStandardOutput());
        for (const QString &line : output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (line.startsWith(QStringLiteral("first frame ms: ")))
                slowest = std::max(slowest, line.mid(16).toInt());
            else
                std::printf("%s\n", qPrintable(line));
        }
        std::fflush(stdout);
        QDir(home).removeRecursively();
    }
    std::printf("slowest first frame: %d ms\n", slowest);
    return 0;
}
