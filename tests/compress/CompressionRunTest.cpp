#include "CompressTestSupport.h"

#include "platform/AppPaths.h"
#include "platform/FaultInjection.h"
#include "platform/FileEffects.h"
#include "platform/FileOps.h"
#include "platform/Trash.h"
#include "support/FullDisk.h"
#include "support/HeldFileOperation.h"

#include <QHash>
#include <QImageReader>
#include <QMutex>
#include <QPromise>
#include <QSemaphore>
#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vellomar::compress;
using namespace vellomar::compress::testing;
using vellomar::core::MediaKind;
using vellomar::platform::FileOperation;
namespace fixtures = vellomar::media::testing;

namespace {

QStringList scratchFolders()
{
    return QDir(vellomar::platform::privateTempDirectory())
        .entryList({QStringLiteral("Vellomar-compress-*")}, QDir::Dirs | QDir::Hidden);
}

QFuture<vellomar::platform::Status> moveAway(const QString &path, const QString &folder)
{
    QPromise<vellomar::platform::Status> promise;
    promise.start();
    promise.addResult(vellomar::platform::moveFile(path, folder + QStringLiteral("/") + QUuid::createUuid().toString(QUuid::Id128)));
    promise.finish();
    return promise.future();
}

QString writeLargeMovie(const QString &path, int frames = 12)
{
    fixtures::MovieSpec spec;
    spec.width = 1280;
    spec.height = 720;
    spec.frames = frames;
    spec.withAudio = true;
    EXPECT_EQ(fixtures::writeMovie(path, spec), QString());
    return path;
}

} // namespace

TEST(CompressionRun, APhotoIsReplacedAndTheRunTidiesUp)
{
    auto folder = makeFolder();
    auto quarantine = makeFolder();
    const QString photo = writePhoto(folder->filePath(QStringLiteral("beach.jpg")), 640, 480);
    const int64_t before = QFileInfo(photo).size();
    CompressionController controller(settingsWith(CompressionOriginalPolicy::quarantine));
    controller.setQuarantineOriginal([&quarantine](const QString &path, MediaKind, int64_t, const QString &,
                                                     const vellomar::platform::FileIdentity &) {
        return moveAway(path, quarantine->path());
    });
    controller.add({photo});
    QList<CompressionProgress> seen;
    QObject::connect(&controller, &CompressionController::progressChanged, &controller,
                     [&] { seen.append(controller.progress()); });
    ASSERT_TRUE(runToEnd(controller));

    const CompressionOutcome row = controller.outcomes().first();
    ASSERT_EQ(row.status.kind, CompressionStatus::Kind::finished) << row.statusText().toStdString();
    EXPECT_EQ(row.newByteSize, QFileInfo(photo).size());
    EXPECT_EQ(row.status.savedBytes, before - *row.newByteSize);
    EXPECT_GT(row.status.savedBytes, 0);
    EXPECT_EQ(entriesOf(quarantine->path()).size(), 1);
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_TRUE(seen.first().isRunning);
    EXPECT_EQ(seen.first().total, 1);
    EXPECT_EQ(controller.progress(), CompressionProgress{});
    EXPECT_TRUE(controller.lastSummary()->startsWith(QStringLiteral("1 file compressed · ")));
    EXPECT_TRUE(scratchFolders().isEmpty());

    // Finished rows are never run again: nothing starts and the note stays.
    const auto summary = controller.lastSummary();
    controller.run();
    EXPECT_FALSE(controller.progress().isRunning);
    EXPECT_EQ(controller.lastSummary(), summary);
}

// A busy disk took long to remove a run's scratch folder, and the window waited for it at the
// end of every run. The removal goes to the worker: the run's end shows at once, the folder
// goes all the same, and a next run started meanwhile keeps its own.
TEST(CompressionRun, TheScratchFolderGoesOnTheWorkerAndNeverWithTheNextRuns)
{
    auto folder = makeFolder();
    const QString first = writePhoto(folder->filePath(QStringLiteral("first.jpg")), 640, 480);
    const QString second = writePhoto(folder->filePath(QStringLiteral("second.jpg")), 640, 480);
    CompressionController controller(settingsWith(CompressionOriginalPolicy::keep));
    controller.add({first});
    vellomar::testing::HeldFileOperation removal([](FileOperation operation, const QString &path) {
        return operation == FileOperation::Remove && QFileInfo(path).fileName().startsWith(QStringLiteral("Vellomar-compress-"));
    });
    QSignalSpy finished(&controller, &CompressionController::runFinished);
    controller.run();
    ASSERT_TRUE(removal.waitUntilHeld());
    EXPECT_FALSE(removal.onMainThread());
    EXPECT_TRUE(vellomar::testing::servesAQueuedEvent());
    EXPECT_FALSE(controller.progress().isRunning);
    EXPECT_TRUE(controller.lastSummary());
    EXPECT_EQ(scratchFolders().size(), 1);
    EXPECT_EQ(finished.size(), 0) << "the run ended before its scratch folder went";

    // The next run starts while the last one's folder is still being removed.
    controller.add({second});
    controller.run();
    EXPECT_TRUE(controller.progress().isRunning);
    removal.release();
    ASSERT_TRUE(QTest::qWaitFor([&finished] { return finished.size() == 2; }, 120000));
    ASSERT_EQ(controller.outcomes().size(), 2);
    for (const CompressionOutcome &row : controller.outcomes())
        EXPECT_EQ(row.status.kind, CompressionStatus::Kind::finished) << row.statusText().toStdString();
    EXPECT_TRUE(scratchFolders().isEmpty());
}

TEST(CompressionRun, StillOnlyLeavesVideosAlone)
{
    auto folder = makeFolder();
    CompressionController controller(settingsWith(CompressionOriginalPolicy::keep, PhotoTreatment::stillOnly));
    controller.add({writeLargeMovie(folder->filePath(QStringLiteral("a.mov"))),
                    writePhoto(folder->filePath(QStringLiteral("b.jpg")))});
    ASSERT_TRUE(runToEnd(controller));
    EXPECT_EQ(controller.outcomes().at(0).statusText(),
              QStringLiteral("Left alone — “Just the photo” only applies to photos"));
    EXPECT_EQ(controller.outcomes().at(1).status.kind, CompressionStatus::Kind::finished);
    EXPECT_EQ(controller.lastSummary(),
              QStringLiteral("1 photo written as stills, motion and extras removed · originals left where they were. 1 left alone."));
    EXPECT_TRUE(QFile::exists(folder->filePath(QStringLiteral("b-still.jpg"))));
}

TEST(CompressionRun, TheSizeTestDecidesWhatIsKept)
{
    auto folder = makeFolder();
    // A small, low-quality JPEG that re-encodes larger at the default quality.
    const QString tiny = writePhoto(folder->filePath(QStringLiteral("tiny.jpg")), 320, 240, 5);
    const int64_t size = QFileInfo(tiny).size();
    {
        CompressionController controller(settingsWith(CompressionOriginalPolicy::keep));
        controller.add({tiny});
        ASSERT_TRUE(runToEnd(controller));
        EXPECT_EQ(controller.outcomes().first().statusText(),
                  QStringLiteral("Left alone — already as small as Vellomar can make it"));
        EXPECT_EQ(entriesOf(folder->path()), QStringList{QStringLiteral("tiny.jpg")});
    }
    // With the test off, the larger file is accepted and saves nothing.
    CompressionSettings settings = settingsWith(CompressionOriginalPolicy::keep);
    settings.skipWhenNotSmaller = false;
    CompressionController controller(settings);
    controller.add({tiny});
    ASSERT_TRUE(runToEnd(controller));
    const CompressionOutcome row = controller.outcomes().first();
    EXPECT_EQ(row.status, CompressionStatus::finished(0));
    EXPECT_GT(*row.newByteSize, size);
    EXPECT_TRUE(controller.lastSummary()->startsWith(QStringLiteral("1 file compressed")));
}

// The original shrank after it was queued: the size recorded then must not make a larger
// file look like a saving.
TEST(CompressionRun, TheSizeTestUsesTheOriginalAsItIsNow)
{
    auto folder = makeFolder();
    const QString photo = writePhoto(folder->filePath(QStringLiteral("edited.jpg")), 320, 240, 100);
    CompressionController controller(settingsWith(CompressionOriginalPolicy::deletePermanently));
    controller.add({photo});
    writePhoto(photo, 320, 240, 5);
    const QByteArray shrunk = readAll(photo);
    ASSERT_LT(shrunk.size(), controller.outcomes().first().candidate.byteSize);
    ASSERT_TRUE(runToEnd(controller));
    EXPECT_EQ(controller.outcomes().first().statusText(),
              QStringLiteral("Left alone — already as small as Vellomar can make it"));
    EXPECT_EQ(readAll(photo), shrunk);
}

TEST(CompressionRun, CancellingDuringAnExportLeavesNothingBehind)
{
    auto folder = makeFolder();
    const QString movie = writeLargeMovie(folder->filePath(QStringLiteral("long.mov")), 40);
    CompressionSettings settings = settingsWith(CompressionOriginalPolicy::deletePermanently);
    settings.videoPreset = VideoCompressionPreset::p480;
    CompressionController controller(settings);
    controller.add({movie});
    // Stop as soon as the row is being worked on: the export sees it at its first packet.
    QObject::connect(&controller, &CompressionController::outcomesChanged, &controller, [&controller] {
        if (controller.outcomes().first().status.kind == CompressionStatus::Kind::working)
            controller.cancel();
    });
    bool sawCancelled = false;
    QObject::connect(&controller, &CompressionController::progressChanged, &controller,
                     [&] { sawCancelled = sawCancelled || controller.progress().wasCancelled; });
    ASSERT_TRUE(runToEnd(controller));
    EXPECT_EQ(controller.outcomes().first().statusText(), QStringLiteral("Waiting"));
    EXPECT_EQ(controller.lastSummary(), QStringLiteral("Stopped. Nothing was compressed."));
    EXPECT_TRUE(sawCancelled);
    EXPECT_EQ(entriesOf(folder->path()), QStringList{QStringLiteral("long.mov")});
    EXPECT_TRUE(scratchFolders().isEmpty());
}

// Stop pressed while an original is being copied to the Trash on another disk: the copy goes
// on, and that photo is placed and counted before the run stops; the next one keeps waiting.
TEST(CompressionRun, StopDuringAMoveToTheTrashOnAnotherDiskFinishesThatItem)
{
    auto folder = makeFolder();
    const QString first = writePhoto(folder->filePath(QStringLiteral("first.jpg")), 640, 480);
    const QString second = writePhoto(folder->filePath(QStringLiteral("second.jpg")), 640, 480);
    auto disk = makeFolder();
    const vellomar::testing::SmallTmpfs otherDisk(disk->path(), 64 << 20);
    if (!otherDisk.mounted())
        GTEST_SKIP() << "this process may not mount a tmpfs to hold a Trash on another disk";
    const vellomar::platform::Trash trash(disk->filePath(QStringLiteral("Trash")));
    const QString trashFiles = trash.filesFolder() + QLatin1Char('/');
    QSemaphore copying;
    QSemaphore stopped;
    std::atomic<bool> held = false;
    const vellomar::platform::ScopedFaultHandler holdTheCopy([&](FileOperation operation, const QString &path) {
        // The copy of the first original into the Trash waits here until Stop was pressed.
        if (operation == FileOperation::Write && path.startsWith(trashFiles) && !held.exchange(true)) {
            copying.release();
            (void)stopped.tryAcquire(1, 30000);
        }
        return 0;
    });
    CompressionController controller(settingsWith(CompressionOriginalPolicy::trash));
    controller.setTrash(trash);
    controller.add({first, second});
    QSignalSpy finished(&controller, &CompressionController::runFinished);
    controller.run();
    ASSERT_TRUE(QTest::qWaitFor([&copying] { return copying.available() > 0; }, 60000));
    controller.cancel();
    stopped.release();
    ASSERT_TRUE(finished.wait(60000));

    const CompressionOutcome row = controller.outcomes().at(0);
    ASSERT_EQ(row.status.kind, CompressionStatus::Kind::finished) << row.statusText().toStdString();
    EXPECT_EQ(controller.outcomes().at(1).statusText(), QStringLiteral("Waiting"));
    EXPECT_TRUE(controller.lastSummary()->startsWith(QStringLiteral("Stopped. 1 file compressed · ")))
        << controller.lastSummary()->toStdString();
    EXPECT_EQ(entriesOf(folder->path()), (QStringList{QStringLiteral("first.jpg"), QStringLiteral("second.jpg")}));
    EXPECT_EQ(QFileInfo(first).size(), *row.newByteSize);
    EXPECT_EQ(trash.entries().size(), 1);
    // The second photo, encoded ahead while the first was placed, went with the scratch folder.
    EXPECT_TRUE(scratchFolders().isEmpty());
}

// The proof of one photo (a whole decode) runs while the next photo is encoded. Two photos of
// one name from two folders are then in the scratch folder at once: each must still be proven
// and placed as itself. The first proof is held until the second encode has begun.
TEST(CompressionRun, TheNextPhotoIsEncodedWhileOneIsProvenAndEachKeepsItsOwnPicture)
{
    auto left = makeFolder();
    auto right = makeFolder();
    const QString wide = writePhoto(left->filePath(QStringLiteral("IMG.jpg")), 640, 480);
    const QString small = writePhoto(right->filePath(QStringLiteral("IMG.jpg")), 320, 240);
    QMutex mutex;
    QHash<QString, int> opensOf;
    QString firstNewFile;
    QSemaphore secondEncodeBegan;
    std::atomic<bool> overlapped = false;
    const vellomar::platform::ScopedFaultHandler watch([&](FileOperation operation, const QString &path) {
        if (operation != FileOperation::Open || !path.contains(QStringLiteral("/Vellomar-compress-")))
            return 0;
        QMutexLocker locker(&mutex);
        const int opens = ++opensOf[path];
        if (firstNewFile.isEmpty())
            firstNewFile = path;
        if (path != firstNewFile && opens == 1)
            secondEncodeBegan.release();
        // The encoder made the first new file; this second open is its proof reading it.
        if (path == firstNewFile && opens == 2) {
            locker.unlock();
            overlapped = secondEncodeBegan.tryAcquire(1, 60000);
        }
        return 0;
    });
    CompressionController controller(settingsWith(CompressionOriginalPolicy::deletePermanently));
    controller.add({wide, small});
    ASSERT_TRUE(runToEnd(controller));

    EXPECT_TRUE(overlapped);
    for (const CompressionOutcome &row : controller.outcomes())
        EXPECT_EQ(row.status.kind, CompressionStatus::Kind::finished) << row.statusText().toStdString();
    EXPECT_EQ(QImageReader(wide).size(), QSize(640, 480));
    EXPECT_EQ(QImageReader(small).size(), QSize(320, 240));
    EXPECT_EQ(QFileInfo(wide).size(), controller.outcomes().at(0).newByteSize);
    EXPECT_EQ(QFileInfo(small).size(), controller.outcomes().at(1).newByteSize);
    EXPECT_TRUE(scratchFolders().isEmpty());
}

// Closing the program while a long export goes: the engine's stop reaches the export, which
// ends at its next packet, and the original and its folder are as they were.
TEST(CompressionRun, DestroyingTheEngineDuringAnExportStopsItAndLeavesNothingBehind)
{
    auto folder = makeFolder();
    const QString movie = writeLargeMovie(folder->filePath(QStringLiteral("long.mov")), 40);
    const QByteArray before = readAll(movie);
    CompressionSettings settings = settingsWith(CompressionOriginalPolicy::trash);
    settings.videoPreset = VideoCompressionPreset::p480;
    auto controller = std::make_unique<CompressionController>(settings);
    controller->add({movie});
    // The row is being worked on: its export has been handed to the worker.
    bool working = false;
    QObject::connect(controller.get(), &CompressionController::outcomesChanged, controller.get(), [&] {
        working = working || controller->outcomes().first().status.kind == CompressionStatus::Kind::working;
    });
    controller->run();
    ASSERT_TRUE(QTest::qWaitFor([&working] { return working; }, 60000));
    controller.reset();
    EXPECT_EQ(entriesOf(folder->path()), QStringList{QStringLiteral("long.mov")});
    EXPECT_EQ(readAll(movie), before);
    EXPECT_TRUE(scratchFolders().isEmpty());
}

TEST(CompressionRun, AFailedRowIsRetriedByTheNextRun)
{
    auto folder = makeFolder();
    auto quarantine = makeFolder();
    const QString photo = writePhoto(folder->filePath(QStringLiteral("retry.jpg")), 400, 300);
    CompressionController controller(settingsWith(CompressionOriginalPolicy::quarantine));
    controller.add({photo});
    ASSERT_TRUE(runToEnd(controller));
    EXPECT_EQ(controller.outcomes().first().statusText(),
              QStringLiteral("Vellomar couldn’t write a smaller version of retry.jpg."));
    EXPECT_EQ(controller.lastSummary(), QStringLiteral("Nothing was compressed. 1 failed."));
    EXPECT_EQ(controller.runnableCount(), 1);

    controller.setQuarantineOriginal([&quarantine](const QString &path, MediaKind, int64_t, const QString &,
                                                     const vellomar::platform::FileIdentity &) {
        return moveAway(path, quarantine->path());
    });
    ASSERT_TRUE(runToEnd(controller));
    EXPECT_EQ(controller.outcomes().first().status.kind, CompressionStatus::Kind::finished);
}

TEST(CompressionRun, TheQueueStaysPutWhileARunGoes)
{
    auto folder = makeFolder();
    CompressionController controller(settingsWith(CompressionOriginalPolicy::keep));
    controller.add({writePhoto(folder->filePath(QStringLiteral("one.jpg")))});
    QSignalSpy finished(&controller, &CompressionController::runFinished);
    controller.run();
    ASSERT_TRUE(controller.progress().isRunning);
    controller.remove(controller.outcomes().first().candidate.id);
    controller.clear();
    controller.add({writePhoto(folder->filePath(QStringLiteral("two.jpg")))});
    EXPECT_EQ(controller.outcomes().size(), 2);
    ASSERT_TRUE(finished.wait(60000));
    // The row added during the run waits for the next one.
    EXPECT_EQ(controller.outcomes().at(1).status.kind, CompressionStatus::Kind::pending);
}

// A queued photo replaced by a FIFO before its turn: reading it would wait for a writer for
// ever. The row is unreadable and the run goes on.
TEST(CompressionRun, AnOriginalThatBecameAFifoIsLeftAlone)
{
    auto folder = makeFolder();
    const QString photo = writePhoto(folder->filePath(QStringLiteral("pipe.jpg")), 320, 240);
    const QString next = writePhoto(folder->filePath(QStringLiteral("next.jpg")), 320, 240);
    CompressionController controller(settingsWith(CompressionOriginalPolicy::keep));
    controller.add({photo, next});
    ASSERT_TRUE(QFile::remove(photo));
    ASSERT_EQ(::mkfifo(QFile::encodeName(photo).constData(), 0600), 0);

    QSignalSpy finished(&controller, &CompressionController::runFinished);
    controller.run();
    const bool ended = finished.wait(30000);
    if (!ended) {
        // Let a reader stuck on the FIFO go, so the engine can be destroyed.
        const int writer = ::open(QFile::encodeName(photo).constData(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
        ASSERT_TRUE(finished.wait(30000));
    }
    EXPECT_TRUE(ended);
    EXPECT_EQ(controller.outcomes().at(0).status.kind, CompressionStatus::Kind::failed);
    EXPECT_EQ(controller.outcomes().at(0).statusText(),
              QStringLiteral("pipe.jpg couldn’t be read, so it was left alone."));
    EXPECT_EQ(controller.outcomes().at(1).status.kind, CompressionStatus::Kind::finished);
}
