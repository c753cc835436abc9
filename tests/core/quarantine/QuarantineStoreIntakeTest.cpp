// Quarantining many files in one call notes their arrivals a stretch at a time, at the place
// each is planned to go, and writes the manifest part-way through a long list. The process
// ending at any of those steps must still be repaired at the next start.
#include "core/files/QuarantineManifest.h"
#include "core/quarantine/QuarantineIntent.h"
#include "core/quarantine/QuarantineStore.h"
#include "platform/FaultInjection.h"
#include "platform/FileIdentity.h"

#include "core/files/QuarantineTestSupport.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <optional>

using namespace vellomar;
using namespace vellomar::core;
using quarantine_test::readFile;
using quarantine_test::snapshot;
using quarantine_test::writeFile;

namespace {

struct Intake {
    QTemporaryDir dir;
    std::unique_ptr<QuarantineStore> store;
    QList<MediaItem> items;

    Intake()
    {
        EXPECT_TRUE(QuarantineStore::setConfiguredFolderPath(std::nullopt).ok());
        store = std::make_unique<QuarantineStore>(path("store"));
    }
    QString path(const QString &relative) const { return dir.filePath(relative); }
    void addItem(const QString &relative)
    {
        const QByteArray contents = relative.toUtf8();
        writeFile(path(relative), contents);
        items.append(MediaItem{.path = path(relative), .byteSize = contents.size()});
    }
    QList<QuarantineRecord> manifest() const
    {
        auto read = QuarantineManifest::read(store->manifestPath());
        EXPECT_TRUE(read.ok());
        return read.ok() ? read.value() : QList<QuarantineRecord>{};
    }
    // Every file, by contents, wherever it lies (the manifest and the note left out).
    QStringList contents() const
    {
        QStringList all;
        for (const QByteArray &bytes : snapshot(dir.path(), {"manifest.json", "manifest-intent.json"}))
            all.append(QString::fromUtf8(bytes));
        all.sort();
        return all;
    }
};

// Every listed file exists, and every file in `folders` is listed exactly once.
void expectDiskAndManifestAgree(const Intake &intake, const QStringList &folders)
{
    QStringList listed;
    for (const QuarantineRecord &record : intake.manifest()) {
        EXPECT_TRUE(QFileInfo::exists(record.quarantinePath)) << record.quarantinePath.toStdString();
        listed.append(QFileInfo(record.quarantinePath).canonicalFilePath());
    }
    for (const QString &folder : folders)
        for (const QFileInfo &info : QDir(intake.path(folder)).entryInfoList(QDir::Files | QDir::Hidden)) {
            if (info.fileName() == "manifest.json" || info.fileName() == "manifest-intent.json")
                continue;
            EXPECT_EQ(listed.count(info.canonicalFilePath()), 1) << info.filePath().toStdString();
        }
}

// The steps of one uninterrupted run, in order.
QList<std::pair<platform::FileOperation, QString>> stepsOf(const std::function<void(Intake &)> &prepare)
{
    Intake intake;
    prepare(intake);
    QList<std::pair<platform::FileOperation, QString>> steps;
    {
        platform::ScopedFaultHandler watch([&steps](platform::FileOperation operation, const QString &path) {
            steps.append({operation, path});
            return 0;
        });
        EXPECT_TRUE(intake.store->quarantineItems(intake.items, "r", std::nullopt, QuarantineSource::duplicates).ok());
    }
    return steps;
}

// Ends the process at step `end` of quarantining the prepared items, starts again and repairs.
void interruptAndRecover(const std::function<void(Intake &)> &prepare, int end, const QStringList &storeFolders)
{
    SCOPED_TRACE("ended at step " + std::to_string(end));
    Intake intake;
    prepare(intake);
    const QStringList before = intake.contents();
    {
        int steps = 0;
        platform::ScopedFaultHandler dead([&](platform::FileOperation, const QString &) {
            return ++steps >= end ? EIO : 0;
        });
        (void)intake.store->quarantineItems(intake.items, "r", std::nullopt, QuarantineSource::duplicates);
    }
    intake.store = std::make_unique<QuarantineStore>(intake.path("store"));
    ASSERT_TRUE(intake.store->recoverInterruptedChanges().ok());
    expectDiskAndManifestAgree(intake, storeFolders);
    EXPECT_FALSE(QFileInfo::exists(intake.path("store/manifest-intent.json")));
    EXPECT_EQ(intake.contents(), before);
}

TEST(QuarantineIntakeTest, ALongListEndedAroundItsManifestWritePartWayIsRepairedAtTheNextStart)
{
    // One stretch of notes more than the manifest is written after.
    const qsizetype count = QuarantineIntent::kMostPendingChanges + 8;
    const auto prepare = [count](Intake &intake) {
        for (qsizetype i = 0; i < count; ++i)
            intake.addItem(QStringLiteral("user/IMG_%1.jpg").arg(i));
    };
    const auto steps = stepsOf(prepare);
    // The first step from `from` on a path naming `file` (of `operation` when given); step
    // numbers count from 1, 0 when there is none.
    const auto firstFrom = [&steps](int from, const char *file,
                                    std::optional<platform::FileOperation> operation = std::nullopt) {
        for (int i = std::max(from, 1); i <= steps.size(); ++i)
            if ((!operation || steps.at(i - 1).first == *operation) && steps.at(i - 1).second.contains(file))
                return i;
        return 0;
    };
    const int manifestWrite = firstFrom(1, "manifest.json");
    const int manifestInPlace = firstFrom(manifestWrite, "manifest.json", platform::FileOperation::Rename);
    const int nextNote = firstFrom(manifestInPlace, "manifest-intent.json");
    const int nextNoteInPlace = firstFrom(nextNote, "manifest-intent.json", platform::FileOperation::Rename);
    const int nextMove = firstFrom(nextNoteInPlace, "/user/", platform::FileOperation::Rename);
    const int moveAfterIt = firstFrom(nextMove + 1, "/user/", platform::FileOperation::Rename);
    ASSERT_GT(manifestWrite, count) << "the manifest was not written part-way";
    ASSERT_GT(nextNoteInPlace, nextNote);
    // Both moves belong to the stretch after the part-way write.
    ASSERT_LT(moveAfterIt, firstFrom(nextNoteInPlace, "manifest.json", platform::FileOperation::Write));
    // The last move before the write, the write begun and all but in place, the next note begun
    // and all but in place, the first move after it failed, and done.
    for (const int end : {manifestWrite - 1, manifestWrite, manifestInPlace, nextNote, nextNoteInPlace, nextMove,
                          moveAfterIt})
        interruptAndRecover(prepare, end, {"store"});
}

TEST(QuarantineIntakeTest, SameNamedFilesPlannedForOnePlaceInAChosenFolderAreRepairedAtAnyStep)
{
    // Both are planned for "chosen/x.jpg"; the second goes to "x-2.jpg" and must be noted there.
    const auto prepare = [](Intake &intake) {
        intake.store->setFilesRootPath(intake.path("chosen"));
        QDir().mkpath(intake.path("chosen"));
        intake.addItem("user/a/x.jpg");
        intake.addItem("user/b/x.jpg");
    };
    const qsizetype steps = stepsOf(prepare).size();
    ASSERT_GT(steps, 0);
    for (int end = 1; end <= steps; ++end)
        interruptAndRecover(prepare, end, {"store", "chosen"});
}

// The clean-up after a scan: many copies, each with its own kept copy, with one manifest write.
QList<QuarantineStore::CopyToQuarantine> copiesOf(const Intake &intake)
{
    QList<QuarantineStore::CopyToQuarantine> copies;
    for (const MediaItem &item : intake.items)
        copies.append({item, intake.path("user/kept.jpg")});
    return copies;
}

TEST(QuarantineIntakeTest, CopiesTakenTogetherAreRepairedAtAnyStep)
{
    const auto prepare = [](Intake &intake) {
        writeFile(intake.path("user/kept.jpg"), "kept");
        for (int i = 0; i < 4; ++i)
            intake.addItem(QStringLiteral("user/copy-%1.jpg").arg(i));
    };
    qsizetype steps = 0;
    {
        Intake intake;
        prepare(intake);
        platform::ScopedFaultHandler watch([&steps](platform::FileOperation, const QString &) {
            ++steps;
            return 0;
        });
        const auto taken = intake.store->quarantineCopies(copiesOf(intake), "r", QuarantineSource::duplicates);
        EXPECT_EQ(taken.made.size(), 4);
        EXPECT_TRUE(taken.failures.isEmpty());
    }
    ASSERT_GT(steps, 0);
    for (int end = 1; end <= steps; ++end) {
        SCOPED_TRACE("ended at step " + std::to_string(end));
        Intake intake;
        prepare(intake);
        const QStringList before = intake.contents();
        {
            int step = 0;
            platform::ScopedFaultHandler dead([&](platform::FileOperation, const QString &) {
                return ++step >= end ? EIO : 0;
            });
            (void)intake.store->quarantineCopies(copiesOf(intake), "r", QuarantineSource::duplicates);
        }
        intake.store = std::make_unique<QuarantineStore>(intake.path("store"));
        ASSERT_TRUE(intake.store->recoverInterruptedChanges().ok());
        expectDiskAndManifestAgree(intake, {"store"});
        EXPECT_FALSE(QFileInfo::exists(intake.path("store/manifest-intent.json")));
        EXPECT_EQ(intake.contents(), before);
    }
}

// A copy that cannot move stays where it is; the copies before it and after it are taken, and
// the manifest is written once for them all.
TEST(QuarantineIntakeTest, ACopyThatFailsStaysAndTheOthersAreTakenWithOneManifestWrite)
{
    Intake intake;
    writeFile(intake.path("user/kept.jpg"), "kept");
    for (int i = 0; i < 5; ++i)
        intake.addItem(QStringLiteral("user/copy-%1.jpg").arg(i));
    int manifestWrites = 0;
    QuarantineStore::CopiesTaken taken;
    {
        platform::ScopedFaultHandler faults([&](platform::FileOperation operation, const QString &path) {
            if (operation == platform::FileOperation::Write && path.endsWith("/manifest.json"))
                ++manifestWrites;
            return operation == platform::FileOperation::Rename && path.endsWith("/copy-2.jpg") ? EIO : 0;
        });
        taken = intake.store->quarantineCopies(copiesOf(intake), "r", QuarantineSource::duplicates);
    }
    EXPECT_EQ(manifestWrites, 1);
    ASSERT_EQ(taken.failures.size(), 1);
    EXPECT_EQ(taken.failures.front().itemID, intake.items.at(2).id);
    QStringList names;
    for (const QuarantineRecord &record : intake.manifest())
        names.append(record.fileName);
    EXPECT_EQ(names, (QStringList{"copy-0.jpg", "copy-1.jpg", "copy-3.jpg", "copy-4.jpg"}));
    EXPECT_EQ(taken.made, intake.manifest());
    EXPECT_EQ(taken.itemIDs.size(), 4);
    EXPECT_TRUE(QFileInfo::exists(intake.path("user/copy-2.jpg")));
    for (const QuarantineRecord &record : taken.made)
        EXPECT_EQ(record.keeperPath, intake.path("user/kept.jpg"));
    expectDiskAndManifestAgree(intake, {"store"});
}


// Camera names repeat across imports: two copies named alike are planned for one name in a
// chosen folder. The first is refused at its move (its kept copy changed), the second takes the
// name. A process killed at the batch's one manifest write must come back with the second
// copy's record for the file that lies there, not the refused copy's.
const char *const kKilledIntakeRoot = "VELLOMAR_KILLED_INTAKE_ROOT";

QList<QuarantineStore::CopyToQuarantine> sameNamedCopies(const QString &root)
{
    const auto copy = [&root](const QString &relative) {
        const QString path = root + QLatin1Char('/') + relative;
        return QuarantineStore::CopyToQuarantine{
            MediaItem{.path = path, .byteSize = QFileInfo(path).size()}, root + QStringLiteral("/user/kept.jpg")};
    };
    return {copy("user/import-1/IMG_0001.JPG"), copy("user/import-2/IMG_0001.JPG")};
}

// Runs only as the child of the test below, in the folder it was handed, and dies as the
// manifest is written.
TEST(QuarantineKilledIntakeChild, TakesCopiesUntilKilled)
{
    const QString root = QString::fromLocal8Bit(qgetenv(kKilledIntakeRoot));
    if (root.isEmpty())
        GTEST_SKIP() << "runs as the child of QuarantineIntakeTest.ACopyRefusedAtItsMove...";
    QuarantineStore store(root + QStringLiteral("/store"));
    store.setFilesRootPath(root + QStringLiteral("/chosen"));
    const QList<QuarantineStore::CopyToQuarantine> copies = sameNamedCopies(root);
    const platform::ScopedFaultHandler dies([](platform::FileOperation operation, const QString &path) {
        if (operation == platform::FileOperation::Write && path.endsWith(QLatin1String("/manifest.json")))
            std::raise(SIGKILL);
        return 0;
    });
    const QString refused = copies.front().item.path;
    (void)store.quarantineCopies(copies, "r", QuarantineSource::duplicates,
                                 [&refused](const QuarantineStore::CopyToQuarantine &copy) -> std::optional<platform::Error> {
                                     if (copy.item.path == refused)
                                         return platform::Error{ESTALE, QStringLiteral("The kept copy changed.")};
                                     return std::nullopt;
                                 });
    ADD_FAILURE() << "the manifest was never written";
}

TEST(QuarantineIntakeTest, ACopyRefusedAtItsMoveLeavesItsPlannedNameToTheCopyThatTookItAfterAKill)
{
    // Two copies of the same size and time (the same photo imported twice) cannot be told apart
    // by what the note says of an arrival: only which arrival is noted for the name decides.
    const struct {
        const char *name;
        QByteArray refused;
        QByteArray moved;
    } cases[] = {
        {"copies of other contents", "refused, its kept copy changed", "moved"},
        {"copies of the same size and time", "the same photo, imported twice", "the same photo, imported twice"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Intake intake;
        const QString refused = intake.path("user/import-1/IMG_0001.JPG");
        const QString moved = intake.path("user/import-2/IMG_0001.JPG");
        writeFile(intake.path("user/kept.jpg"), "kept");
        writeFile(refused, c.refused);
        writeFile(moved, c.moved);
        const timespec times[2] = {{1'700'000'000, 0}, {1'700'000'000, 0}};
        for (const QString &copy : {refused, moved})
            ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(copy).constData(), times, 0), 0);
        ASSERT_TRUE(QDir().mkpath(intake.path("chosen")));

        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kKilledIntakeRoot), intake.dir.path());
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=QuarantineKilledIntakeChild.*")});
        ASSERT_TRUE(child.waitForFinished(60000));
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit);
        ASSERT_EQ(readFile(intake.path("chosen/IMG_0001.JPG")), c.moved) << "the second copy did not take the name";
        ASSERT_FALSE(QFileInfo::exists(moved));

        // The next start; the chosen folder is on record here as it was in the killed process.
        ASSERT_TRUE(QuarantineStore::registerStoreFolder(intake.path("chosen")).ok());
        intake.store = std::make_unique<QuarantineStore>(intake.path("store"));
        ASSERT_TRUE(intake.store->recoverInterruptedChanges().ok());
        const QList<QuarantineRecord> records = intake.manifest();
        ASSERT_EQ(records.size(), 1);
        EXPECT_EQ(records.front().originalPath, moved);
        EXPECT_EQ(readFile(refused), c.refused);
        // The copy that moved can be put back.
        const auto restored = intake.store->restore(records.front());
        ASSERT_TRUE(restored.ok()) << restored.error().message.toStdString();
        EXPECT_EQ(restored.value(), moved);
        EXPECT_EQ(readFile(moved), c.moved);
        EXPECT_EQ(readFile(refused), c.refused);
        EXPECT_TRUE(intake.manifest().isEmpty());
    }
}

// The start-up repair takes a file at an arrival's place only as the file noted for it; a note
// written before those figures were noted takes whatever lies there, as it always did.
TEST(QuarantineIntakeTest, AnArrivalIsTakenOnlyAsTheFileNotedForIt)
{
    Intake intake;
    writeFile(intake.path("store/arrived.jpg"), "arrived");
    const auto there = platform::fileIdentity(intake.path("store/arrived.jpg"));
    ASSERT_TRUE(there);
    constexpr qint64 kSecond = 1'000'000'000;
    const struct {
        const char *name;
        std::optional<PendingChange::ArrivingFile> noted;
        bool taken;
    } cases[] = {
        {"as noted", PendingChange::ArrivingFile{there->byteSize, there->modifiedNanoseconds}, true},
        {"another size", PendingChange::ArrivingFile{there->byteSize + 1, there->modifiedNanoseconds}, false},
        {"another time", PendingChange::ArrivingFile{there->byteSize, there->modifiedNanoseconds - 60 * kSecond}, false},
        {"a copy's coarse time", PendingChange::ArrivingFile{there->byteSize, there->modifiedNanoseconds - kSecond}, true},
        {"as noted, with the file's device, inode and change time",
         PendingChange::ArrivingFile{there->byteSize, there->modifiedNanoseconds, there->device, there->inode,
                                     there->changedNanoseconds},
         true},
        {"an older note", std::nullopt, true},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        QuarantineRecord record;
        record.id = QUuid::createUuid();
        record.fileName = "arrived.jpg";
        record.originalPath = intake.path("user/arrived.jpg");
        record.quarantinePath = intake.path("store/arrived.jpg");
        const QString notePath = intake.path("store/manifest-intent.json");
        ASSERT_TRUE(QuarantineIntent::write({{PendingChange::Kind::arrive, record, test.noted}}, notePath).ok());
        const auto read = QuarantineIntent::read(notePath);
        ASSERT_TRUE(read.ok());
        ASSERT_EQ(read.value().size(), 1);
        EXPECT_EQ(read.value().front().arriving, test.noted);
        EXPECT_EQ(QuarantineIntent::reconcile({}, read.value()).size(), test.taken ? 1 : 0);
    }
    // A stored file moved to another folder notes the stored path it leaves.
    QuarantineRecord record;
    record.id = QUuid::createUuid();
    record.fileName = "arrived.jpg";
    record.originalPath = intake.path("user/arrived.jpg");
    record.quarantinePath = intake.path("chosen/arrived.jpg");
    const PendingChange relocation{PendingChange::Kind::arrive, record, std::nullopt, intake.path("store/arrived.jpg")};
    const QString notePath = intake.path("store/manifest-intent.json");
    ASSERT_TRUE(QuarantineIntent::write({relocation}, notePath).ok());
    const auto read = QuarantineIntent::read(notePath);
    ASSERT_TRUE(read.ok());
    ASSERT_EQ(read.value().size(), 1);
    EXPECT_EQ(read.value().front().record.id, record.id);
    EXPECT_EQ(read.value().front().movedFrom, relocation.movedFrom);
}

} // namespace

namespace {

// An arrival whose copy lies in the store while its source is still at its path, as a kill
// between the two steps of a move across drives leaves it.
TEST(QuarantineIntakeTest, AMoveLeftWithItsSourceIsFinishedOnlyForItsOwnRecordAndNeverHalfASwap)
{
    const struct {
        const char *name;
        bool listedAtItsPlace; // the repaired manifest gives the file there this arrival's record
        bool withALeaving;     // the note also holds a file leaving the store (a swap)
        bool finished;
    } cases[] = {
        {"an arrival of a batch", true, false, true},
        {"another record named for the place", false, false, false},
        {"a swap's kept copy", true, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Intake intake;
        const QString source = intake.path("user/kept.jpg");
        const QString stored = intake.path("store/kept.jpg");
        writeFile(source, "the kept copy");
        writeFile(stored, "the kept copy");
        const auto moving = platform::fileIdentity(source);
        ASSERT_TRUE(moving);
        QuarantineRecord record;
        record.id = QUuid::createUuid();
        record.fileName = "kept.jpg";
        record.originalPath = source;
        record.quarantinePath = stored;
        QList<PendingChange> note{{PendingChange::Kind::arrive, record,
                                   PendingChange::ArrivingFile{moving->byteSize, moving->modifiedNanoseconds,
                                                               moving->device, moving->inode, moving->changedNanoseconds}}};
        QuarantineRecord leaving = record;
        leaving.id = QUuid::createUuid();
        leaving.originalPath = intake.path("user/other.jpg");
        leaving.quarantinePath = intake.path("store/other.jpg");
        if (c.withALeaving)
            note.append({PendingChange::Kind::leave, leaving});
        QuarantineRecord listed = record;
        if (!c.listedAtItsPlace)
            listed.id = QUuid::createUuid();
        const auto left = QuarantineIntent::sourcesLeftBehind({listed}, note);
        ASSERT_EQ(left.size(), c.finished ? 1 : 0);
        if (c.finished) {
            EXPECT_EQ(left.front().path, source);
            EXPECT_FALSE(left.front().stored);
        }
    }
}

} // namespace
