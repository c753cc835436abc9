// Single quarantines sent while the store is busy share one step and one manifest write, and
// deletions of a bulk run share the batch a bulk restore keeps: each file still has its own
// record and its own answer, and the process ending at any step is repaired at the next start.
#include "core/files/QuarantineManifest.h"
#include "core/quarantine/QuarantineStore.h"
#include "platform/FaultInjection.h"

#include "core/files/QuarantineTestSupport.h"

#include <QTest>

#include <algorithm>
#include <cerrno>
#include <future>
#include <optional>
#include <thread>

using namespace vellomar;
using namespace vellomar::core;
using quarantine_test::MadeTemporaryDir;
using quarantine_test::readFile;
using quarantine_test::snapshot;
using quarantine_test::writeFile;

namespace {

using Answer = QFuture<platform::Result<QList<QuarantineRecord>>>;

// The members' order matters: the store is declared after the folder, so it is destroyed first,
// while the folder it writes to still exists.
struct Singles {
    MadeTemporaryDir dir;
    std::unique_ptr<QuarantineStore> store;

    Singles()
    {
        // This setting is made through a static function, not on one store, so it is cleared
        // before the store below is built.
        EXPECT_TRUE(QuarantineStore::setConfiguredFolderPath(std::nullopt).ok());
        store = std::make_unique<QuarantineStore>(path("store"));
    }
    QString path(const QString &relative) const { return dir.filePath(relative); }
    // The contents are the file's own relative path, so files made at different paths differ and a
    // moved file can still be recognised. The size handed to the store is taken from the same
    // bytes as were written.
    MediaItem item(const QString &relative) const
    {
        const QByteArray contents = relative.toUtf8();
        writeFile(path(relative), contents);
        return MediaItem{.path = path(relative), .byteSize = contents.size()};
    }
    QList<QuarantineRecord> manifest() const
    {
        // A manifest that was never written counts as an empty one, as when the first write of it
        // failed; only a manifest that exists but can't be read fails the test.
        if (!QFileInfo::exists(store->manifestPath()))
            return {};
        auto read = QuarantineManifest::read(store->manifestPath());
        EXPECT_TRUE(read.ok());
        return read.ok() ? read.value() : QList<QuarantineRecord>{};
    }
    // Every file but the manifest and its note, by path, with its contents.
    QMap<QString, QByteArray> files() const { return snapshot(dir.path(), {"manifest.json", "manifest-intent.json"}); }
    // Keeps the store's worker busy until the returned function is called.
    std::function<void()> holdWorker() const
    {
        // Shared because std::function needs a callable it can copy and a promise can only be
        // moved. The worker's job keeps only the future.
        auto release = std::make_shared<std::promise<void>>();
        (void)store->submit([held = release->get_future().share()](QuarantineStore &) { held.wait(); });
        // To be called once at most, since a second set_value throws. If a failed assertion drops
        // the function uncalled, destroying the promise also ends the worker's wait, so the test
        // doesn't hang.
        return [release] { release->set_value(); };
    }
};

bool finished(const QList<Answer> &answers)
{
    // qWaitFor goes on processing events while it polls, and gives up with false after its default
    // timeout, so an answer that never comes fails the test instead of blocking it.
    return QTest::qWaitFor([&answers] {
        return std::all_of(answers.cbegin(), answers.cend(), [](const Answer &answer) { return answer.isFinished(); });
    });
}

// Runs `act` with every file operation from step `end` on failing, as if the process ended
// there (not even the writes when the store goes happen); true when it reached that step.
bool endedAtStep(int end, const std::function<void()> &act)
{
    bool ended = false;
    int steps = 0;
    platform::ScopedFaultHandler dead([&](platform::FileOperation, const QString &) {
        // Steps count from 1, and all from `end` on fail, not just that one: with `end` 3 the
        // first two operations go through and the third and later ones get EIO. A single failure
        // would let the store tidy up after itself, which a dead process can't do.
        if (++steps >= end) {
            ended = true;
            return EIO;
        }
        return 0;
    });
    // The handler lasts only until this function returns, so `act` has to destroy the store itself
    // if the writes of its destruction are to fail too.
    act();
    // False means that `act` needed fewer than `end` operations and ran undisturbed; the loops
    // over the steps below end on it.
    return ended;
}

// Every listed file exists, and every file in the store folder is listed once.
void expectStoreAndManifestAgree(const Singles &singles)
{
    QStringList listed;
    for (const QuarantineRecord &record : singles.manifest()) {
        EXPECT_TRUE(QFileInfo::exists(record.quarantinePath)) << record.quarantinePath.toStdString();
        // Both sides are compared as canonical paths, so a symbolic link on the way to the
        // temporary folder can't make one file look like two.
        listed.append(QFileInfo(record.quarantinePath).canonicalFilePath());
    }
    // Hidden files are looked at as well, so a leftover under a dotted name counts as an unlisted
    // file.
    for (const QFileInfo &info : QDir(singles.path("store")).entryInfoList(QDir::Files | QDir::Hidden)) {
        if (info.fileName() == "manifest.json" || info.fileName() == "manifest-intent.json")
            continue;
        // A count of 0 is a file no record knows of, and 2 is a file listed twice.
        EXPECT_EQ(listed.count(info.canonicalFilePath()), 1) << info.filePath().toStdString();
    }
}

// Five singles with different outcomes are queued behind a held worker: two are taken, one fails
// at its move, one is refused and one has nothing to do. The failures must neither spoil the
// others' answers nor cost a further manifest write.
TEST(QuarantineSinglesTest, SinglesSentWhileTheStoreIsBusyShareOneWriteAndEachGetsItsOwnRecordOrRefusal)
{
    Singles singles;
    writeFile(singles.path("user/kept.jpg"), "kept");
    const MediaItem held = singles.item("user/held.jpg");
    // Taken before the fault handler is installed, so its manifest write isn't counted below. Its
    // stored file later serves as the item that is already in the store.
    const auto before = singles.store->quarantineItems({held}, "earlier", std::nullopt, QuarantineSource::duplicates);
    ASSERT_TRUE(before.ok());
    ASSERT_EQ(before.value().size(), 1);

    const MediaItem compressed = singles.item("user/compressed.jpg");
    const MediaItem failing = singles.item("user/failing.jpg");
    const MediaItem keptAsItself = singles.item("user/itself.jpg");
    const MediaItem filed = singles.item("user/filed.jpg");
    MediaItem alreadyHeld;
    alreadyHeld.path = before.value().front().quarantinePath;
    const QuarantineRuleInfo rule{QUuid::createUuid(), QStringLiteral("Old downloads"),
                                  QStringLiteral("older than 30 days"), QStringLiteral("user/kept.jpg")};

    int manifestWrites = 0;
    platform::ScopedFaultHandler faults([&](platform::FileOperation operation, const QString &path) {
        if (operation == platform::FileOperation::Write && path.endsWith("/manifest.json"))
            ++manifestWrites;
        // Only the move of failing.jpg is refused; the other operations go through. The leading
        // slash in the patterns makes them match whole file names.
        return operation == platform::FileOperation::Rename && path.endsWith("/failing.jpg") ? EIO : 0;
    });
    // The worker is held before the first single is sent; otherwise it could take that one alone
    // and write the manifest more than once.
    const auto release = singles.holdWorker();
    QList<Answer> answers{
        singles.store->quarantineSingleAsync(compressed, "compressed", std::nullopt, QuarantineSource::compressed),
        singles.store->quarantineSingleAsync(failing, "failing", std::nullopt, QuarantineSource::compressed),
        singles.store->quarantineSingleAsync(keptAsItself, "itself", keptAsItself.path, QuarantineSource::duplicates),
        singles.store->quarantineSingleAsync(filed, "filed", singles.path("user/kept.jpg"), QuarantineSource::rules,
                                             rule),
        singles.store->quarantineSingleAsync(alreadyHeld, "again", std::nullopt, QuarantineSource::compressed),
    };
    // Each answer comes once the manifest on disk holds its record.
    QList<QFuture<bool>> listedWhenAnswered;
    // The continuations are attached before the release, so each reads the manifest as its answer
    // arrives, not some time later. The loop copies each future because then() can't be called on
    // a const one.
    for (Answer answer : std::as_const(answers))
        listedWhenAnswered.append(answer.then([&singles](platform::Result<QList<QuarantineRecord>> result) {
            // A refusal or an empty answer has no record to look for on disk, so it passes here
            // and is checked by its index further down.
            if (!result.ok() || result.value().isEmpty())
                return true;
            const auto onDisk = QuarantineManifest::read(singles.store->manifestPath());
            return onDisk.ok() && onDisk.value().contains(result.value().front());
        }));
    release();
    ASSERT_TRUE(finished(answers));
    EXPECT_EQ(manifestWrites, 1);
    for (const QFuture<bool> &listed : std::as_const(listedWhenAnswered)) {
        // A continuation has a future of its own, which may finish a little after the answer it
        // hangs on, so it needs its own wait.
        ASSERT_TRUE(QTest::qWaitFor([&listed] { return listed.isFinished(); }));
        EXPECT_TRUE(listed.result());
    }

    const auto answered = [&answers](int i) { return answers.at(i).result(); };
    ASSERT_TRUE(answered(0).ok());
    ASSERT_EQ(answered(0).value().size(), 1);
    const QuarantineRecord compressedRecord = answered(0).value().front();
    EXPECT_EQ(compressedRecord.originalPath, compressed.path);
    EXPECT_EQ(compressedRecord.reason, "compressed");
    EXPECT_EQ(compressedRecord.source, QuarantineSource::compressed);
    EXPECT_EQ(compressedRecord.keeperPath, std::nullopt);
    EXPECT_EQ(compressedRecord.ruleName, std::nullopt);

    ASSERT_FALSE(answered(1).ok());
    // The code is the one the fault handler returned, so the caller learns the cause of its own
    // file's failure.
    EXPECT_EQ(answered(1).error().code, EIO);
    EXPECT_EQ(readFile(failing.path), "user/failing.jpg");

    // This item was named as its own kept copy. It is refused, and the file stays where it was.
    ASSERT_FALSE(answered(2).ok());
    EXPECT_EQ(readFile(keptAsItself.path), "user/itself.jpg");

    ASSERT_TRUE(answered(3).ok());
    ASSERT_EQ(answered(3).value().size(), 1);
    const QuarantineRecord filedRecord = answered(3).value().front();
    EXPECT_EQ(filedRecord.originalPath, filed.path);
    EXPECT_EQ(filedRecord.reason, "filed");
    EXPECT_EQ(filedRecord.source, QuarantineSource::rules);
    EXPECT_EQ(filedRecord.keeperPath, singles.path("user/kept.jpg"));
    EXPECT_EQ(filedRecord.ruleID, rule.ruleID);
    EXPECT_EQ(filedRecord.ruleName, rule.ruleName);
    EXPECT_EQ(filedRecord.matchedSummary, rule.matchedSummary);
    EXPECT_EQ(filedRecord.intendedDestination, rule.intendedDestination);

    // A file that already lies in the store is no error: the answer is a success without records,
    // and its earlier record stays the only one.
    ASSERT_TRUE(answered(4).ok());
    EXPECT_TRUE(answered(4).value().isEmpty());

    // The earlier record comes first, then the new ones in the order they were sent. The three
    // singles that made no record leave no gap or placeholder.
    EXPECT_EQ(singles.manifest(), (QList<QuarantineRecord>{before.value().front(), compressedRecord, filedRecord}));
    EXPECT_FALSE(QFileInfo::exists(singles.path("store/manifest-intent.json")));
    expectStoreAndManifestAgree(singles);
}

TEST(QuarantineSinglesTest, AFailedManifestWriteIsTheAnswerOfEverySingleInTheStepAndTheirFilesGoBack)
{
    Singles singles;
    QList<MediaItem> items;
    for (int i = 0; i < 3; ++i)
        items.append(singles.item(QStringLiteral("user/IMG_%1.jpg").arg(i)));
    const auto before = singles.files();
    // Only writing the manifest itself fails. Moves still work, so files already moved into the
    // store can be moved back to their places.
    platform::ScopedFaultHandler faults([](platform::FileOperation operation, const QString &path) {
        return operation == platform::FileOperation::Write && path.endsWith("/manifest.json") ? ENOSPC : 0;
    });
    const auto release = singles.holdWorker();
    QList<Answer> answers;
    for (const MediaItem &item : std::as_const(items))
        answers.append(singles.store->quarantineSingleAsync(item, "r", std::nullopt, QuarantineSource::compressed));
    release();
    ASSERT_TRUE(finished(answers));
    for (const Answer &answer : std::as_const(answers)) {
        ASSERT_FALSE(answer.result().ok());
        EXPECT_EQ(answer.result().error().code, ENOSPC);
    }
    EXPECT_TRUE(singles.manifest().isEmpty());
    // Compared by path as well as contents, so each file must be back at the very place it came
    // from.
    EXPECT_EQ(singles.files(), before);
    EXPECT_FALSE(QFileInfo::exists(singles.path("store/manifest-intent.json")));
}

// Every single still waiting when the store goes is answered (cancelled), never left hanging.
TEST(QuarantineSinglesTest, SinglesStillWaitingWhenTheStoreGoesAreAnsweredCancelled)
{
    Singles singles;
    const MediaItem item = singles.item("user/IMG_1.jpg");
    const auto release = singles.holdWorker();
    const Answer answer = singles.store->quarantineSingleAsync(item, "r", std::nullopt, QuarantineSource::compressed);
    // Released while the store goes: the step that would take the file may or may not run.
    std::thread releaser(release);
    singles.store.reset();
    // Joined before the first assertion: an ASSERT that fails returns from the test, and
    // destroying a thread that is still joinable terminates the program.
    releaser.join();
    // No waiting here: once the store is gone, the answer must already be settled.
    ASSERT_TRUE(answer.isFinished());
    // A cancelled future holds no result, so this is asked before result() is called. Cancelled
    // means the file was never moved; otherwise the single must have succeeded.
    if (answer.isCanceled())
        EXPECT_EQ(readFile(item.path), "user/IMG_1.jpg");
    else
        EXPECT_TRUE(answer.result().ok());
}

// The process ends at step N of a step that takes several singles; the next start repairs what
// it left, so every file is where the manifest says, or back where it was.
TEST(QuarantineSinglesTest, SinglesEndedAtAnyStepAreRepairedAtTheNextStart)
{
    // There is no fixed upper bound: `end` grows until a run finishes without reaching it, so the
    // test covers each step however many the store takes.
    for (int end = 1;; ++end) {
        SCOPED_TRACE("ended at step " + std::to_string(end));
        Singles singles;
        QList<MediaItem> items;
        for (int i = 0; i < 3; ++i)
            items.append(singles.item(QStringLiteral("user/IMG_%1.jpg").arg(i)));
        // Only the contents are kept, not the paths, since the step reached decides whether a file
        // ends up in the store or at its old place.
        QStringList contentsBefore;
        for (const QByteArray &bytes : singles.files())
            contentsBefore.append(QString::fromUtf8(bytes));
        const bool ended = endedAtStep(end, [&] {
            const auto release = singles.holdWorker();
            QList<Answer> answers;
            for (const MediaItem &item : std::as_const(items))
                answers.append(
                    singles.store->quarantineSingleAsync(item, "r", std::nullopt, QuarantineSource::compressed));
            release();
            EXPECT_TRUE(finished(answers));
            // Destroyed while the operations still fail, so nothing written on the way out can
            // hide what an ended process would leave behind.
            singles.store.reset();
        });
        // A new store on the same folder stands for the next start. The fault handler is gone by
        // now, so the repair can write.
        singles.store = std::make_unique<QuarantineStore>(singles.path("store"));
        ASSERT_TRUE(singles.store->recoverInterruptedChanges().ok());
        expectStoreAndManifestAgree(singles);
        EXPECT_FALSE(QFileInfo::exists(singles.path("store/manifest-intent.json")));
        for (const QuarantineRecord &record : singles.manifest())
            EXPECT_FALSE(QFileInfo::exists(record.originalPath))
                << "listed and in place: " << record.fileName.toStdString();
        QStringList contentsAfter;
        for (const QByteArray &bytes : singles.files())
            contentsAfter.append(QString::fromUtf8(bytes));
        contentsBefore.sort();
        contentsAfter.sort();
        // Equal sorted lists mean that no file was lost and none was left in two places, as a
        // half-finished move could do.
        EXPECT_EQ(contentsAfter, contentsBefore);
        // The first run that wasn't cut short must have taken all three files; this also shows
        // that the loop got past the last step.
        if (!ended) {
            EXPECT_EQ(singles.manifest().size(), 3);
            break;
        }
    }
}

// Deletions of a bulk run: `records` quarantined, then deleted in one batch.
struct Deletions : Singles {
    QList<QuarantineRecord> records;

    explicit Deletions(int count)
    {
        QList<MediaItem> items;
        for (int i = 0; i < count; ++i)
            items.append(item(QStringLiteral("user/f%1.jpg").arg(i)));
        const auto made = store->quarantineItems(items, "r", std::nullopt, QuarantineSource::duplicates);
        EXPECT_TRUE(made.ok());
        // Constructors can't use ASSERT, which returns from the function. After a failure
        // `records` stays empty, and the tests check its size before they index into it.
        if (made.ok())
            records = made.value();
    }
    QList<platform::Status> deleteAll()
    {
        QList<platform::Status> statuses;
        // Each deletion is also told which records are still to come: of six, the first call gets
        // the other five and the last an empty list.
        for (qsizetype i = 0; i < records.size(); ++i)
            statuses.append(store->deleteInBatch(records.at(i), records.mid(i + 1)));
        // Settling ends the batch and adds its own status, so the list is one longer than
        // `records`; for six files, index 6 is the answer of the settling.
        statuses.append(store->settleBatch());
        return statuses;
    }
};

TEST(QuarantineDeleteBatchTest, ABatchOfDeletionsWritesTheManifestOnceAndKeepsTheRecordsOfFilesThatStayed)
{
    Deletions world(6);
    ASSERT_EQ(world.records.size(), 6);
    // Another file took the place of one stored file: that one is not ours to delete.
    ASSERT_TRUE(QFile::remove(world.records.at(2).quarantinePath));
    // The stored file held the 11 bytes "user/f2.jpg"; the replacement at the same path is longer,
    // so it can be told from the file that was quarantined.
    writeFile(world.records.at(2).quarantinePath, "the user's own, saved over it");
    const QString failing = world.records.at(4).quarantinePath;
    int manifestWrites = 0;
    QList<platform::Status> statuses;
    {
        platform::ScopedFaultHandler faults([&](platform::FileOperation operation, const QString &path) {
            if (operation == platform::FileOperation::Write && path.endsWith("/manifest.json"))
                ++manifestWrites;
            return operation == platform::FileOperation::Remove && path == failing ? EIO : 0;
        });
        statuses = world.deleteAll();
    }
    // Six deletions with a manifest write each would need six; the batch may use two at most, even
    // with two of its files staying.
    EXPECT_LE(manifestWrites, 2);
    ASSERT_EQ(statuses.size(), 7);
    // Index 6 is the settling: it succeeds although two deletions failed, because those were
    // already reported by their own statuses.
    for (int i : {0, 1, 3, 5, 6})
        EXPECT_TRUE(statuses.at(i).ok()) << i;
    EXPECT_FALSE(statuses.at(2).ok());
    EXPECT_FALSE(statuses.at(4).ok());
    // The records of the two files that stayed are kept, in their old order, so both files are
    // still known to the store.
    EXPECT_EQ(world.manifest(), (QList<QuarantineRecord>{world.records.at(2), world.records.at(4)}));
    EXPECT_EQ(readFile(world.records.at(2).quarantinePath), "the user's own, saved over it");
    EXPECT_EQ(readFile(failing), "user/f4.jpg");
    for (int i : {0, 1, 3, 5})
        EXPECT_FALSE(QFileInfo::exists(world.records.at(i).quarantinePath)) << i;
    EXPECT_FALSE(QFileInfo::exists(world.path("store/manifest-intent.json")));
    expectStoreAndManifestAgree(world);
}

// The process ends at step N of a batch of deletions (nothing it asks of the file system happens
// any more, not even the write when the store goes): the next start drops the records of the
// files that went and keeps those of the files still there.
TEST(QuarantineDeleteBatchTest, AnInterruptionAtAnyStepOfABatchOfDeletionsIsRepairedAtTheNextStart)
{
    for (int end = 1;; ++end) {
        SCOPED_TRACE("ended at step " + std::to_string(end));
        Deletions world(4);
        ASSERT_EQ(world.records.size(), 4);
        // The files were quarantined before this point, so the steps counted are those of the
        // deletions and of the store's destruction.
        const bool ended = endedAtStep(end, [&world] {
            (void)world.deleteAll();
            world.store.reset();
        });
        world.store = std::make_unique<QuarantineStore>(world.path("store"));
        ASSERT_TRUE(world.store->recoverInterruptedChanges().ok());
        expectStoreAndManifestAgree(world);
        EXPECT_FALSE(QFileInfo::exists(world.path("store/manifest-intent.json")));
        // What should be listed is worked out from the disk after the repair, as the step reached
        // decides how many of the four files are gone.
        QList<QuarantineRecord> stayed;
        for (const QuarantineRecord &record : std::as_const(world.records))
            if (QFileInfo::exists(record.quarantinePath))
                stayed.append(record);
        // The whole lists are compared: a record of a deleted file, a missing record of a kept one
        // or a changed order would each fail.
        EXPECT_EQ(world.manifest(), stayed);
        if (!ended) {
            EXPECT_TRUE(stayed.isEmpty());
            break;
        }
    }
}

} // namespace
