/*
 * Checks QuarantineStore on real files under a test directory, comparing three things after an
 * operation: the record it returns, the files on disk and the manifest read back from disk. Small
 * helpers write a user file, send it through the store and reread the manifest, so a test reads as
 * a sequence of store calls. Failures that real files can't easily produce come from a FaultPlan,
 * whose log also shows which file operations a call made. The chosen-folder preference is static
 * and outlives a store object, so it is cleared before each test builds its store.
 */
#include "core/files/FolderAccess.h"
#include "core/files/QuarantineManifest.h"
#include "core/quarantine/QuarantineStore.h"
#include "core/quarantine/QuarantineStoreError.h"
#include "platform/JsonConventions.h"
#include "support/FaultPlan.h"

#include "core/files/QuarantineTestSupport.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTest>
#include <QThread>

#include <cerrno>
#include <unistd.h>

using namespace vellomar;
using namespace vellomar::core;
using quarantine_test::readFile;
using quarantine_test::writeFile;

namespace {

class QuarantineStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must come before the store is made: the preference belongs to the class, not to m_store,
        // and ConfiguredFolderPreference and other tests change it.
        EXPECT_TRUE(QuarantineStore::setConfiguredFolderPath(std::nullopt).ok());
        m_store = std::make_unique<QuarantineStore>(home());
    }

    // The store and the user's files sit in sibling folders, so a listing of one never counts
    // files of the other.
    QString home() const { return m_dir.filePath("store"); }
    QString user(const QString &name) const { return m_dir.filePath("user/" + name); }

    // Writes the file before describing it, so the path exists when the store is asked to move it.
    // byteSize is the real length, but the times stay unset; a test that needs them sets them
    // itself.
    MediaItem item(const QString &name, const QByteArray &contents = "data")
    {
        writeFile(user(name), contents);
        MediaItem media;
        media.path = user(name);
        media.kind = classify(media.path);
        media.byteSize = contents.size();
        return media;
    }

    // The file's contents are its own name, so a later read tells which file ended up where:
    // quarantine("trip/beach.heic") leaves a file that reads "trip/beach.heic". A failure is
    // reported with EXPECT and an empty record is returned, because ASSERT can't be used in a
    // function that returns a value.
    QuarantineRecord quarantine(const QString &name, const std::optional<QString> &keeper = std::nullopt)
    {
        auto made = m_store->quarantineItems({item(name, name.toUtf8())}, "Exact duplicate", keeper,
                                             QuarantineSource::duplicates);
        EXPECT_TRUE(made.ok());
        return made.ok() ? made.value().front() : QuarantineRecord{};
    }

    // Reads the file again at each call instead of asking m_store, so it shows what was really
    // saved. A failed read returns an empty list, but the EXPECT has already failed the test, so
    // an isEmpty() check can't pass by mistake.
    QList<QuarantineRecord> manifest() const
    {
        auto read = QuarantineManifest::read(m_store->manifestPath());
        EXPECT_TRUE(read.ok());
        return read.ok() ? read.value() : QList<QuarantineRecord>{};
    }

    // Declared before m_store so that it is destroyed after it: the store goes while its folder
    // still exists.
    quarantine_test::MadeTemporaryDir m_dir;
    std::unique_ptr<QuarantineStore> m_store;
};

TEST_F(QuarantineStoreTest, DefaultStoreNamesFilesAfterTheirIdentifier)
{
    const QuarantineRecord first = quarantine("a.jpg");
    // The same file name from another folder. Without the identifier in front, both files would
    // want to be a.jpg in the store's folder.
    writeFile(user("other/a.jpg"), "second");
    MediaItem second;
    second.path = user("other/a.jpg");
    auto made = m_store->quarantineItems({second}, "r", std::nullopt, QuarantineSource::duplicates);
    ASSERT_TRUE(made.ok());

    EXPECT_EQ(QFileInfo(first.quarantinePath).fileName(), platform::uuidString(first.id) + "_a.jpg");
    EXPECT_EQ(QFileInfo(first.quarantinePath).path(), home());
    // No stored folder on the record is how a file in the store's own folder is marked; a path
    // there names a chosen folder.
    EXPECT_FALSE(first.storedFolderPath.has_value());
    EXPECT_NE(made.value().front().quarantinePath, first.quarantinePath);
    EXPECT_EQ(readFile(first.quarantinePath), "a.jpg");
    EXPECT_EQ(manifest().size(), 2);
}

TEST_F(QuarantineStoreTest, QuarantineItemsBuildsRecordsFromTheItems)
{
    MediaItem media = item("song.mp3", "12345");
    media.createdAt = platform::fromReferenceSeconds(100);
    media.modifiedAt = platform::fromReferenceSeconds(200);
    QuarantineRuleInfo rule{QUuid::createUuid(), QString("Rule"), QString("matched"), QString("~/Music")};
    auto made = m_store->quarantineItems({media}, "Filed by rule", QString("/keep.mp3"), QuarantineSource::rules, rule);
    ASSERT_TRUE(made.ok());
    const QuarantineRecord &record = made.value().front();
    EXPECT_EQ(record.originalPath, media.path);
    EXPECT_EQ(record.fileName, "song.mp3");
    EXPECT_EQ(record.kindRaw, "audio");
    EXPECT_EQ(record.byteSize, 5);
    EXPECT_EQ(record.reason, "Filed by rule");
    EXPECT_EQ(record.keeperPath, QString("/keep.mp3"));
    EXPECT_EQ(record.createdAt, media.createdAt);
    EXPECT_EQ(record.source, QuarantineSource::rules);
    EXPECT_EQ(record.ruleName, QString("Rule"));
    EXPECT_EQ(record.intendedDestination, QString("~/Music"));
    // Compares whole records after a trip through the JSON file, so each compared field, the times
    // included, must be read back exactly as it was returned.
    EXPECT_EQ(manifest(), made.value());
}

TEST_F(QuarantineStoreTest, ChosenFolderGetsUniqueNamesAndFallsBackWhenUnwritable)
{
    const QString chosen = m_dir.filePath("chosen");
    // Does two jobs: it takes the name a.jpg, which forces the "-2" below, and it makes the chosen
    // folder exist, since a missing one is passed over.
    writeFile(chosen + "/a.jpg", "already there");
    m_store->setFilesRootPath(chosen);

    auto stored = m_store->moveIntoStore(item("a.jpg").path, QUuid::createUuid(), "a.jpg");
    ASSERT_TRUE(stored.ok());
    EXPECT_EQ(stored->path, chosen + "/a-2.jpg");
    EXPECT_EQ(stored->storedFolderPath, chosen);

    // The chosen folder refuses the move: the file goes to the store's own folder, no error.
    platform::FaultPlan plan;
    // The fault is tied to the path the file leaves, not to its destination. Files in the chosen
    // folder keep their plain name, while the fallback name carries the identifier, so the path
    // checked below also proves which folder was used.
    plan.failOperation(platform::FileOperation::Rename, user("b.jpg"), EACCES, 1, 1);
    const QUuid id = QUuid::createUuid();
    auto fallback = m_store->moveIntoStore(item("b.jpg").path, id, "b.jpg");
    ASSERT_TRUE(fallback.ok());
    EXPECT_EQ(fallback->path, home() + "/" + platform::uuidString(id) + "_b.jpg");
    EXPECT_FALSE(fallback->storedFolderPath.has_value());
}

// A chosen folder that cannot be put on record (the preferences cannot be written) takes no
// file, since its files could not be told from the user's once another folder is chosen: they
// go to the store's own folder with no error. Moving records there by hand keeps refusing,
// with the reason.
TEST_F(QuarantineStoreTest, AChosenFolderThatCannotBePutOnRecordSendsFilesToTheStoresOwnFolder)
{
    const QString chosen = m_dir.filePath("chosen");
    QDir().mkpath(chosen);
    m_store->setFilesRootPath(chosen);
    platform::FaultPlan plan;
    // Stays in force to the end of the test, so moveIntoStore, quarantineItems and relocate all
    // run while the preferences can't be written.
    plan.failOperation(platform::FileOperation::Write, QuarantineStore::defaults()->fileName(), EROFS);

    const QUuid id = QUuid::createUuid();
    auto stored = m_store->moveIntoStore(item("a.jpg").path, id, "a.jpg");
    ASSERT_TRUE(stored.ok()) << stored.error().message.toStdString();
    EXPECT_EQ(stored->path, home() + "/" + platform::uuidString(id) + "_a.jpg");
    EXPECT_FALSE(stored->storedFolderPath.has_value());

    auto made = m_store->quarantineItems({item("b.jpg", "b")}, "Exact duplicate", std::nullopt,
                                         QuarantineSource::duplicates);
    ASSERT_TRUE(made.ok()) << made.error().message.toStdString();
    ASSERT_EQ(made.value().size(), 1);
    const QuarantineRecord record = made.value().front();
    EXPECT_EQ(QFileInfo(record.quarantinePath).path(), home());
    EXPECT_FALSE(record.storedFolderPath.has_value());
    EXPECT_EQ(readFile(record.quarantinePath), "b");
    // a.jpg was also moved into the store's folder above, yet only b.jpg is listed: moveIntoStore
    // moves the file and leaves the record to its caller, while quarantineItems does both.
    EXPECT_EQ(manifest(), made.value());
    // Hidden entries are included so that a temporary file left behind under a dot name would be
    // noticed too.
    EXPECT_EQ(QDir(chosen).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    EXPECT_FALSE(QuarantineStore::registeredStoreFolders().contains(chosen));

    auto moved = m_store->relocate(record, chosen);
    ASSERT_FALSE(moved.ok());
    // The code is the one from the failed preferences write, which shows that relocate gives up on
    // registering the folder. It was given the folder by name, so it reports the failure instead
    // of putting the file elsewhere.
    EXPECT_EQ(moved.error().code, EROFS);
    EXPECT_FALSE(moved.error().message.isEmpty());
    EXPECT_EQ(readFile(record.quarantinePath), "b");
    EXPECT_EQ(manifest(), made.value());
}

// A chosen folder that has gone (an unplugged drive's mount point) is never made again: the
// files go to the store's own folder until it is back, judged at every move.
TEST_F(QuarantineStoreTest, AChosenFolderThatHasGoneIsNotCreatedAgain)
{
    const QString chosen = m_dir.filePath("drive/Quarantine");
    QDir().mkpath(chosen);
    m_store->setFilesRootPath(chosen);
    // Takes the parent away as well, as an unplugged drive would, so the check below also catches
    // a store that remakes only part of the path.
    QDir(m_dir.filePath("drive")).removeRecursively();

    const QUuid id = QUuid::createUuid();
    auto stored = m_store->moveIntoStore(item("a.jpg").path, id, "a.jpg");
    ASSERT_TRUE(stored.ok());
    EXPECT_EQ(stored->path, home() + "/" + platform::uuidString(id) + "_a.jpg");
    EXPECT_FALSE(stored->storedFolderPath.has_value());
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath("drive")));

    QDir().mkpath(chosen);
    // The same store object, with no new call to setFilesRootPath: falling back earlier did not
    // make it forget the chosen folder.
    auto back = m_store->moveIntoStore(item("b.jpg").path, QUuid::createUuid(), "b.jpg");
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back->path, chosen + "/b.jpg");
}

TEST_F(QuarantineStoreTest, LongNamesAreShortenedKeepingTheExtension)
{
    // é takes two bytes in UTF-8, so the name is 100 × 2 + 40 + 5 = 245 bytes. It fits the usual
    // limit of 255 by itself but not with the identifier and underscore in front. The run of x
    // gives the cut room: a stem shortened at its end still begins with é and ends with x.
    const QString name = QString(100, QChar(u'é')) + QString(40, 'x') + ".jpeg"; // 245 bytes
    ASSERT_EQ(name.toUtf8().size(), 245);
    const QuarantineRecord record = quarantine(name);
    const QString stored = QFileInfo(record.quarantinePath).fileName();
    EXPECT_LE(stored.toUtf8().size(), 255);
    EXPECT_TRUE(stored.endsWith("x.jpeg"));
    EXPECT_TRUE(stored.startsWith(platform::uuidString(record.id) + "_é"));
    EXPECT_EQ(readFile(record.quarantinePath), name.toUtf8());

    // Restoring beside a taken original keeps within the limit too.
    writeFile(record.originalPath, "new occupant");
    // The suffix "-restored-1" is 11 bytes, and 245 + 11 = 256 is one over the limit, so this name
    // has to be shortened as well.
    ASSERT_TRUE(m_store->restore(record).ok());
    const QStringList names = QDir(user("")).entryList(QDir::Files);
    ASSERT_EQ(names.size(), 2);
    for (const QString &file : names) {
        EXPECT_LE(file.toUtf8().size(), 255);
        EXPECT_TRUE(file.endsWith(".jpeg"));
    }
}

TEST_F(QuarantineStoreTest, NamingRules)
{
    const QString folder = m_dir.filePath("names");
    writeFile(folder + "/photo.jpg", "");
    writeFile(folder + "/photo-2.jpg", "");
    writeFile(folder + "/README", "");
    writeFile(folder + "/beach.heic", "");
    // The counter starts at 2 and goes before the extension. photo.jpg and photo-2.jpg are both
    // taken, so 3 is the first free number; README has no extension, so its number goes at the
    // end.
    EXPECT_EQ(QuarantineStore::uniqueDestination("photo.jpg", folder), folder + "/photo-3.jpg");
    EXPECT_EQ(QuarantineStore::uniqueDestination("README", folder), folder + "/README-2");
    EXPECT_EQ(QuarantineStore::uniqueDestination("new.jpg", folder), folder + "/new.jpg");
    // Restored names count from 1, not 2. The call only works out a path and creates nothing,
    // which is why the next line writes the file before asking for the following number.
    EXPECT_EQ(QuarantineStore::restoredDestination(folder + "/beach.heic"), folder + "/beach-restored-1.heic");
    writeFile(folder + "/beach-restored-1.heic", "");
    EXPECT_EQ(QuarantineStore::restoredDestination(folder + "/beach.heic"), folder + "/beach-restored-2.heic");
    EXPECT_EQ(QuarantineStore::restoredDestination(folder + "/README"), folder + "/README-restored-1");
}

TEST_F(QuarantineStoreTest, RestorePutsFilesBackBesideATakenOriginalAndRecreatesFolders)
{
    const QuarantineRecord taken = quarantine("trip/beach.heic");
    const QuarantineRecord gone = quarantine("deleted/folder/a.jpg");
    // Both changes happen after quarantining: one original path is now occupied, and the other has
    // lost two levels of folders that restore must make again.
    writeFile(taken.originalPath, "someone else");
    QDir(user("deleted")).removeRecursively();

    const auto takenBack = m_store->restore(taken);
    const auto goneBack = m_store->restore(gone);
    ASSERT_TRUE(takenBack.ok());
    ASSERT_TRUE(goneBack.ok());
    // Each says where its file went, so what was put back can be told from what took its place.
    EXPECT_EQ(takenBack.value(), user("trip/beach-restored-1.heic"));
    EXPECT_EQ(goneBack.value(), gone.originalPath);
    EXPECT_EQ(readFile(user("trip/beach-restored-1.heic")), "trip/beach.heic");
    EXPECT_EQ(readFile(taken.originalPath), "someone else");
    EXPECT_EQ(readFile(gone.originalPath), "deleted/folder/a.jpg");
    EXPECT_TRUE(manifest().isEmpty());
}

TEST_F(QuarantineStoreTest, SwapErrorsUseTheirTexts)
{
    const QuarantineRecord noKeeper = quarantine("a.jpg");
    auto swapped = m_store->swapWithKeeper(noKeeper);
    ASSERT_FALSE(swapped.ok());
    EXPECT_EQ(swapped.error().message, "This quarantine item has no linked kept file to swap with.");

    // Nothing ever writes gone.jpg, so quarantining accepts a keeper path without a file behind
    // it; the missing file is only reported when a swap needs it.
    const QuarantineRecord lostKeeper = quarantine("b.jpg", user("gone.jpg"));
    swapped = m_store->swapWithKeeper(lostKeeper);
    ASSERT_FALSE(swapped.ok());
    EXPECT_EQ(swapped.error().message,
              "The previously kept file is no longer at its path, so Vellomar can’t swap.");
    EXPECT_EQ(storeErrorOf(swapped.error()), QuarantineStoreError::keeperMissing);
    // A missing keeper must stay distinct from a refused access, so the two aren't answered in the
    // same way.
    EXPECT_FALSE(FolderAccess::isPermissionError(swapped.error()));
}

TEST_F(QuarantineStoreTest, SwapExchangesTheFilesAndAppendsOneRecord)
{
    writeFile(user("keep.jpg"), "kept copy");
    // An unrelated record placed first, so the final comparison shows order as well: the swapped
    // record goes to the end and the old record of dup.jpg is gone.
    const QuarantineRecord other = quarantine("first.jpg");
    const QuarantineRecord record = quarantine("dup.jpg", user("keep.jpg"));
    auto swapped = m_store->swapWithKeeper(record);
    ASSERT_TRUE(swapped.ok()) << swapped.error().message.toStdString();

    EXPECT_EQ(readFile(user("dup.jpg")), "dup.jpg");
    EXPECT_FALSE(QFileInfo::exists(user("keep.jpg")));
    EXPECT_EQ(readFile(swapped->quarantinePath), "kept copy");
    EXPECT_EQ(swapped->originalPath, user("keep.jpg"));
    EXPECT_EQ(swapped->keeperPath, user("dup.jpg"));
    EXPECT_EQ(swapped->reason, "Swapped — previously kept");
    // The length of "kept copy", the file that is now in the store, not the 7 bytes of "dup.jpg"
    // that the old record carried.
    EXPECT_EQ(swapped->byteSize, 9);
    EXPECT_EQ(manifest(), (QList<QuarantineRecord>{other, swapped.value()}));
}

TEST_F(QuarantineStoreTest, RelocateMovesRenamesAndSkipsTheSameFolder)
{
    const QuarantineRecord record = quarantine("a.jpg");
    const QString away = m_dir.filePath("away");
    // The folder does not exist yet. relocate makes it, unlike a move into a chosen folder that
    // has gone.
    auto moved = m_store->relocate(record, away);
    ASSERT_TRUE(moved.ok());
    EXPECT_EQ(moved->quarantinePath, away + "/a.jpg");
    EXPECT_EQ(moved->storedFolderPath, away);
    EXPECT_EQ(manifest(), QList<QuarantineRecord>{moved.value()});

    // Already there: nothing moves and the manifest is not rewritten.
    platform::FaultPlan plan;
    auto again = m_store->relocate(moved.value(), away);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again.value(), moved.value());
    // Reading the manifest is allowed. A rename or a write in the log would mean that the call did
    // work for a file already in place.
    for (const auto &[operation, path] : plan.log())
        EXPECT_TRUE(operation == platform::FileOperation::Open || operation == platform::FileOperation::Read);

    // Back into the store's own folder: named after its own identifier.
    auto back = m_store->relocate(moved.value(), home());
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back->quarantinePath, home() + "/" + platform::uuidString(record.id) + "_a.jpg");
    EXPECT_FALSE(back->storedFolderPath.has_value());

    ASSERT_TRUE(QFile::remove(back->quarantinePath));
    auto failed = m_store->relocate(back.value(), away);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().message, "a.jpg is no longer where Vellomar left it, so it can’t be moved.");
}

TEST_F(QuarantineStoreTest, RemoveRecordsRewritesOnlyWhenSomethingWent)
{
    const QuarantineRecord a = quarantine("a.jpg");
    const QuarantineRecord b = quarantine("b.jpg");
    // Created after both files are quarantined, so their manifest writes stay out of the log. The
    // log is checked before the second removal, which does write.
    platform::FaultPlan plan;
    // An identifier that matches no record is not an error: the full list comes back unchanged.
    auto kept = m_store->removeRecords({QUuid::createUuid()});
    ASSERT_TRUE(kept.ok());
    EXPECT_EQ(kept->size(), 2);
    for (const auto &[operation, path] : plan.log())
        EXPECT_NE(operation, platform::FileOperation::Write);
    kept = m_store->removeRecords({a.id});
    ASSERT_TRUE(kept.ok());
    EXPECT_EQ(kept.value(), QList<QuarantineRecord>{b});
    EXPECT_EQ(manifest(), QList<QuarantineRecord>{b});
    // Only the record is dropped; the file stays in the store's folder.
    EXPECT_TRUE(QFileInfo::exists(a.quarantinePath));
}

TEST_F(QuarantineStoreTest, DeleteAllWithoutManifestWritesAnEmptyList)
{
    // A manifest that isn't there counts as an empty list, and the result is written even though
    // nothing was deleted.
    ASSERT_TRUE(m_store->deleteAll().ok());
    EXPECT_EQ(readFile(m_store->manifestPath()), "[]");
}

TEST_F(QuarantineStoreTest, UndecodableManifestStopsEveryOperationBeforeItTouchesFiles)
{
    const QuarantineRecord record = quarantine("a.jpg", user("keep.jpg"));
    writeFile(user("keep.jpg"), "keep");
    // Valid JSON that can't be decoded as a record. Taking it for an empty list would let the next
    // write replace whatever the file still holds, so each operation has to stop here.
    writeFile(m_store->manifestPath(), R"([{"source":"trash"}])");
    // Taken after the manifest is damaged, so the damaged file belongs to the state that must
    // survive. The keeper is already in place too, so swap can't fail merely for want of it.
    const auto before = quarantine_test::snapshot(m_dir.path());

    EXPECT_FALSE(m_store->restore(record).ok());
    EXPECT_FALSE(m_store->swapWithKeeper(record).ok());
    EXPECT_FALSE(m_store->deletePermanently(record).ok());
    EXPECT_FALSE(m_store->deleteAll().ok());
    EXPECT_FALSE(m_store->relocate(record, m_dir.filePath("away")).ok());
    EXPECT_FALSE(m_store->removeRecords({record.id}).ok());
    EXPECT_FALSE(m_store->quarantineItems({item("b.jpg")}, "r", std::nullopt, QuarantineSource::duplicates).ok());
    // b.jpg is left out of the comparison because item() wrote it after the snapshot; the next
    // line checks that it was not moved.
    EXPECT_EQ(quarantine_test::snapshot(m_dir.path(), {"b.jpg"}), before);
    EXPECT_TRUE(QFileInfo::exists(user("b.jpg")));
}

TEST_F(QuarantineStoreTest, AsyncOperationsRunOneAtATimeOffTheMainThreadAndReportOnIt)
{
    // Declared before context so that it outlives it: the callbacks append here and are bound to
    // context.
    QList<QString> order;
    QObject context;
    QList<QFuture<void>> done;
    for (int i = 0; i < 5; ++i) {
        writeFile(user(QString("f%1.jpg").arg(i)), "x");
        MediaItem media;
        media.path = user(QString("f%1.jpg").arg(i));
        // The calls are queued without waiting for one another. Passing context makes each
        // callback run on the thread context lives on, the main one, and only while that thread's
        // event loop is turning.
        done.append(m_store->quarantineItemsAsync({media}, "r", std::nullopt, QuarantineSource::duplicates)
                        .then(&context, [&order, i](platform::Result<QList<QuarantineRecord>> result) {
                            EXPECT_TRUE(result.ok());
                            EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
                            order.append(QString::number(i));
                        }));
    }
    QThread *workerThread = nullptr;
    auto probe = m_store->submit([&workerThread](QuarantineStore &) { workerThread = QThread::currentThread(); return 0; });
    // qWaitFor keeps the event loop running, which the callbacks need. Blocking on the futures
    // here would hold up the very thread that has to run them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return order.size() == 5; }));
    // Blocking is fine for the probe, as its task needs nothing from the main thread. workerThread
    // must not be read before this returns, since the task writes it through a reference.
    probe.waitForFinished();
    EXPECT_NE(workerThread, QCoreApplication::instance()->thread());
    EXPECT_EQ(order, (QList<QString>{"0", "1", "2", "3", "4"}));
    EXPECT_EQ(manifest().size(), 5);
}

// Two stores on one home folder (two processes on one support folder, or two threads here)
// quarantine at the same time, one file per call as the application does: every file keeps
// its record.
TEST_F(QuarantineStoreTest, TwoStoresOnOneFolderKeepEveryRecord)
{
    constexpr int kPerStore = 60;
    QList<QList<MediaItem>> batches(2);
    // All 120 files are written before either thread starts, so the threads compete only over the
    // store's folder and manifest.
    for (int i = 0; i < kPerStore; ++i)
        for (int which = 0; which < 2; ++which)
            batches[which].append(item(QString("%1-%2.jpg").arg(which).arg(i)));
    auto run = [this](const QList<MediaItem> &items) {
        // Each thread has its own store object, so nothing held in one object can keep the two
        // apart. One file per call means 120 separate manifest updates, and many chances for one
        // to overwrite the other.
        QuarantineStore store(home());
        for (const MediaItem &one : items)
            EXPECT_TRUE(store.quarantineItems({one}, "Exact duplicate", std::nullopt, QuarantineSource::duplicates).ok());
    };
    std::unique_ptr<QThread> first(QThread::create(run, batches[0]));
    std::unique_ptr<QThread> second(QThread::create(run, batches[1]));
    first->start();
    second->start();
    ASSERT_TRUE(first->wait(QDeadlineTimer(120000)));
    ASSERT_TRUE(second->wait(QDeadlineTimer(120000)));

    const auto records = manifest();
    // If one store saved a list it had read before the other's save, records would be missing here
    // while all 120 files were still in the folder.
    EXPECT_EQ(records.size(), 2 * kPerStore);
    EXPECT_EQ(QDir(home()).entryList(QDir::Files).size(), 2 * kPerStore + 1); // and the manifest
}

TEST_F(QuarantineStoreTest, ConfiguredFolderPreference)
{
    // No folder chosen is not the same as an unavailable one: the latter needs a preference that
    // is set and a folder that is gone, as below.
    EXPECT_FALSE(QuarantineStore::isConfiguredFolderUnavailable());
    EXPECT_FALSE(QuarantineStore::configuredFolderURL().has_value());

    const QString chosen = m_dir.filePath("chosen");
    QDir().mkpath(chosen);
    EXPECT_TRUE(QuarantineStore::setConfiguredFolderPath(chosen).ok());
    EXPECT_EQ(QuarantineStore::configuredFolderPath(), chosen);
    EXPECT_EQ(QuarantineStore::configuredFolderURL(), chosen);
    EXPECT_TRUE(QuarantineStore::knownRoots().contains(chosen));
    EXPECT_TRUE(QuarantineStore::knownRoots().contains(QuarantineStore::defaultRoot()));

    QDir(chosen).removeRecursively();
    EXPECT_TRUE(QuarantineStore::isConfiguredFolderUnavailable());
    // A default-constructed QString clears the preference just as std::nullopt does, and it works
    // while the chosen folder is missing.
    EXPECT_TRUE(QuarantineStore::setConfiguredFolderPath(QString()).ok());
    EXPECT_FALSE(QuarantineStore::configuredFolderPath().has_value());
    EXPECT_TRUE(QuarantineStore::defaultRoot().endsWith("/Vellomar/Quarantine"));
}

TEST_F(QuarantineStoreTest, DefaultStoreIsRecognisedThroughLinks)
{
    const QString alias = m_dir.filePath("alias");
    // The alias shares no text with the end of the store's path, so only following the link can
    // match them. The trailing slash below checks that spelling doesn't matter either.
    ASSERT_EQ(::symlink(QFile::encodeName(home()).constData(), QFile::encodeName(alias).constData()), 0);
    EXPECT_TRUE(m_store->isDefaultStore(alias));
    EXPECT_TRUE(m_store->isDefaultStore(home() + "/"));
    EXPECT_FALSE(m_store->isDefaultStore(m_dir.filePath("user")));
}

} // namespace
