// Measures how the state copes with a large Quarantine of small files.
//
//   vellomar_bench_quarantine [N ...] [--restore=K]
//       for each N (default 10,000 and 100,000) generates N quarantined files with their
//       manifest in a private folder (HOME and the XDG folders point there too), then prints
//       the start-up time, the bulk restore cost per record beyond the file move (K records,
//       default 1,000, through the same bulk run the screen uses), the bulk delete cost per
//       record beyond the unlink (K more records, the same way) and the longest main-thread
//       stall while the rest is emptied. The last lines are the worst per-record restore and
//       delete costs.
#include "BenchSupport.h"
#include "automation/AutomatedLaunch.h"
#include "core/files/FolderAccess.h"
#include "core/files/QuarantineManifest.h"
#include "core/quarantine/QuarantineStore.h"
#include "platform/FileEffects.h"
#include "platform/FileOps.h"
#include "state/AppState.h"
#include "support/PrivateHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace vellomar;

namespace {

double milliseconds(const QElapsedTimer &timer)
{
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// The longest time the main thread went without running a 1 ms timer while `future` ran.
template <typename T>
double longestStallWhile(const QFuture<T> &future)
{
    QElapsedTimer sinceTick;
    sinceTick.start();
    double longest = 0;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longest = std::max(longest, milliseconds(sinceTick));
        sinceTick.restart();
    });
    ticker.start();
    while (!future.isFinished())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    QCoreApplication::processEvents();
    return std::max(longest, milliseconds(sinceTick));
}

QList<core::QuarantineRecord> makeQuarantine(const QString &root, int count)
{
    const QString store = root + QStringLiteral("/store");
    QDir().mkpath(store);
    QList<core::QuarantineRecord> records;
    records.reserve(count);
    const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-30);
    for (int i = 0; i < count; ++i) {
        core::QuarantineRecord record;
        record.id = QUuid::createUuid();
        record.fileName = QStringLiteral("IMG_%1.jpg").arg(i, 6, 10, QLatin1Char('0'));
        record.originalPath = root + QStringLiteral("/user/Trip %1/").arg(i % 97) + record.fileName;
        record.quarantinePath = store + QLatin1Char('/') + core::QuarantineStore::defaultStoreName(record.id, record.fileName);
        record.kindRaw = QStringLiteral("photo");
        record.byteSize = 1;
        record.quarantinedAt = start.addSecs(i);
        record.reason = QStringLiteral("Exact duplicate");
        QFile file(record.quarantinePath);
        if (!file.open(QIODevice::WriteOnly) || file.write("x", 1) != 1)
            std::abort();
        records.append(record);
    }
    if (!core::QuarantineManifest::write(records, store + QStringLiteral("/manifest.json")).ok())
        std::abort();
    // The user granted the folders the files came from and the store, as after real use.
    QStringList granted{store};
    for (int folder = 0; folder < 97; ++folder) {
        granted.append(root + QStringLiteral("/user/Trip %1").arg(folder));
        QDir().mkpath(granted.last());
    }
    core::FolderAccess::remember(granted);
    return records;
}

// Writes `count` files of one byte named 0, 1, … into `folder`.
QStringList writeNumberedFiles(const QString &folder, int count)
{
    QDir().mkpath(folder);
    QStringList paths;
    paths.reserve(count);
    for (int i = 0; i < count; ++i) {
        paths.append(folder + QStringLiteral("/%1").arg(i));
        QFile file(paths.last());
        if (!file.open(QIODevice::WriteOnly) || file.write("x", 1) != 1)
            std::abort();
    }
    return paths;
}

// Plain renames of `count` files of the same size: the file move a restore cannot avoid.
double moveMillisecondsPerFile(const QString &root, int count)
{
    const QString to = root + QStringLiteral("/move-to");
    QDir().mkpath(to);
    const QStringList moving = writeNumberedFiles(root + QStringLiteral("/move-from"), count);
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i)
        (void)platform::moveFile(moving.at(i), to + QStringLiteral("/%1").arg(i));
    return milliseconds(timer) / count;
}

// Plain removals of `count` files of the same size: the unlink a deletion cannot avoid.
double unlinkMillisecondsPerFile(const QString &root, int count)
{
    const QStringList removing = writeNumberedFiles(root + QStringLiteral("/unlink"), count);
    QElapsedTimer timer;
    timer.start();
    for (const QString &path : removing)
        (void)platform::removeRegularFile(path);
    return milliseconds(timer) / count;
}

struct Costs {
    double restoreBeyondMove = 0;
    double deleteBeyondUnlink = 0;
};

// One size; returns the restore cost per record beyond the file move and the delete cost per
// record beyond the unlink.
Costs run(int count, int restoreCount)
{
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/vellomar-quarantine-bench-XXXXXX"));
    if (!folder.isValid())
        std::abort();
    const QString root = folder.path();
    // Preferences, grants and support files of the run stay in its folder.
    vellomar::testing::pointHomeFoldersAt(root);

    std::printf("%d records\n", count);
    const QList<core::QuarantineRecord> records = makeQuarantine(root, count);

    QElapsedTimer timer;
    timer.start();
    auto state = automation::makeAppState(std::make_unique<core::QuarantineStore>(root + QStringLiteral("/store")), 0);
    QSignalSpy loaded(state.get(), &app::AppState::initialStateLoaded);
    if (!loaded.wait(600000))
        std::abort();
    std::printf("  start-up                          %10.1f ms\n", milliseconds(timer));

    restoreCount = std::min(restoreCount, count);
    QSet<QUuid> chosen;
    for (int i = 0; i < restoreCount; ++i)
        chosen.insert(records.at(i).id);
    app::AppState *raw = state.get();
    timer.restart();
    const QFuture<void> restore = state->runQuarantineBulk(
        core::QuarantineBulkProgress::Kind::restoring, chosen,
        [raw](const core::QuarantineRecord &record) { return raw->restoreForBulk(record); });
    const double restoreStall = longestStallWhile(restore);
    const double restorePerRecord = milliseconds(timer) / restoreCount;
    if (state->quarantine().size() != count - restoreCount || state->lastError())
        std::printf("  restore did not finish cleanly: %s\n", qPrintable(state->lastError().value_or(QString())));
    const double movePerFile = moveMillisecondsPerFile(root, std::min(restoreCount, 2000));
    const double beyondMove = std::max(0.0, restorePerRecord - movePerFile);
    std::printf("  bulk restore of %6d            %10.3f ms per record (file move %.3f ms, longest stall %.1f ms)\n",
                restoreCount, restorePerRecord, movePerFile, restoreStall);
    std::printf("  bulk restore beyond the move      %10.3f ms per record\n", beyondMove);

    // The next records, deleted for good through the bulk run of "Empty" on the shown records.
    const int deleteCount = std::min(restoreCount, count - restoreCount);
    double beyondUnlink = 0;
    if (deleteCount > 0) {
        QSet<QUuid> deleting;
        for (int i = restoreCount; i < restoreCount + deleteCount; ++i)
            deleting.insert(records.at(i).id);
        timer.restart();
        const QFuture<void> deletion = state->runQuarantineBulk(
            core::QuarantineBulkProgress::Kind::deleting, deleting,
            [raw](const core::QuarantineRecord &record) { return raw->deleteForBulk(record); });
        const double deleteStall = longestStallWhile(deletion);
        const double deletePerRecord = milliseconds(timer) / deleteCount;
        if (state->quarantine().size() != count - restoreCount - deleteCount || state->lastError())
            std::printf("  delete did not finish cleanly: %s\n", qPrintable(state->lastError().value_or(QString())));
        const double unlinkPerFile = unlinkMillisecondsPerFile(root, std::min(deleteCount, 2000));
        beyondUnlink = std::max(0.0, deletePerRecord - unlinkPerFile);
        std::printf("  bulk delete of %6d             %10.3f ms per record (unlink %.3f ms, longest stall %.1f ms)\n",
                    deleteCount, deletePerRecord, unlinkPerFile, deleteStall);
        std::printf("  bulk delete beyond the unlink     %10.3f ms per record\n", beyondUnlink);
    }

    timer.restart();
    const QFuture<void> empty = state->emptyQuarantine();
    const double emptyStall = longestStallWhile(empty);
    std::printf("  empty                             %10.1f ms, longest main-thread stall %.1f ms\n",
                milliseconds(timer), emptyStall);
    if (!state->quarantine().isEmpty() || state->lastError())
        std::printf("  empty did not finish cleanly: %s\n", qPrintable(state->lastError().value_or(QString())));
    state.reset();
    return {beyondMove, beyondUnlink};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const auto [sizes, restoreCount] = bench::readCountsAndOption(argc, argv, QStringLiteral("--restore="), 1000);
    Costs worst;
    for (int size : sizes) {
        const Costs costs = run(size, restoreCount);
        worst.restoreBeyondMove = std::max(worst.restoreBeyondMove, costs.restoreBeyondMove);
        worst.deleteBeyondUnlink = std::max(worst.deleteBeyondUnlink, costs.deleteBeyondUnlink);
    }
    std::printf("worst bulk restore cost per record beyond the file move: %.3f ms\n", worst.restoreBeyondMove);
    std::printf("worst bulk delete cost per record beyond the unlink: %.3f ms\n", worst.deleteBeyondUnlink);
    return 0;
}
