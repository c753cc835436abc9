/*
 * These tests launch the app state with UI-test arguments and compare what a seed leaves behind:
 * the quarantine records and their stored files, the compress queue or the file rules, together
 * with the selected section and the last error. A test puts its environment variables, fixture
 * files and faults in place first, because launch() builds the state and the seed runs from there.
 * Several tests launch more than once on the same temporary folders, dropping the old state before
 * each launch, so they also show that a seed replaces what an earlier one left. Work that ends on
 * a worker is waited for before it is checked.
 */
#include "state/AppStateTestSupport.h"

#include "automation/QuarantineSeedFixtures.h"
#include "compress/CompressionController.h"
#include "support/FaultPlan.h"
#include "filerules/FileRulesController.h"
#include "filerules/FileRulesJson.h"
#include "filerules/FileRulesStore.h"

#include <QImage>
#include <QTest>

#include <cerrno>
#include <cstring>

using namespace vellomar;
using namespace vellomar::testing;
using app::AppSection;

namespace {
// A document that cannot be opened comes back as empty bytes instead of failing here, so the
// caller has to judge the decoded result.
QByteArray readDocumentBytes()
{
    QFile file(filerules::rulesDocumentPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

namespace {

// Adds launch arguments, a fixture folder and the seed variables to the shared app state fixture.
// The variables belong to the whole process, so whatever a test sets must be gone before the next
// one starts.
class UITestSeedsTest : public AppStateFixture {
protected:
    void SetUp() override
    {
        // Set ahead of the base set-up so that it is already in place for anything that runs from
        // there on. Seeds refuse to work without it, as WithoutATestSuiteNothingIsDeletedOrWritten
        // shows.
        qputenv("VELLOMAR_TEST_SUITE", "seeds");
        AppStateFixture::SetUp();
        fixtures = m_root.path() + QStringLiteral("/fixtures");
        QDir().mkpath(fixtures);
    }
    void TearDown() override
    {
        // The base class takes down its part while the variables are still set; they are cleared
        // only afterwards.
        AppStateFixture::TearDown();
        qunsetenv("VELLOMAR_TEST_SUITE");
        // Cleared here and not in the tests that set it, because a failed ASSERT returns early and
        // would skip a clean-up at the end of the test body.
        qunsetenv("VELLOMAR_UI_FIXTURE_ROOT");
    }

    // Takes the list by value, so adding the program name in front does not alter the caller's
    // case table. The arguments must be stored before makeState() is called, or the new state
    // would start with those of the previous launch.
    app::AppState &launch(QStringList arguments)
    {
        arguments.prepend(QStringLiteral("vellomar"));
        platform::setLaunchArgumentsForTesting(arguments);
        return makeState();
    }
    // Keeps the order of the manifest, so comparing the result with a list checks the order of the
    // records as well as their names.
    [[nodiscard]] QStringList recordNames() const
    {
        QStringList names;
        for (const auto &record : manifest())
            names.append(record.fileName);
        return names;
    }
    // The suffix of the name picks the image format, so "a.jpg" and "b.png" become real files of
    // two kinds. A failed ASSERT leaves only this helper; the calling test carries on.
    void writePhoto(const QString &name) const
    {
        QImage image(32, 24, QImage::Format_RGB32);
        image.fill(Qt::red);
        ASSERT_TRUE(image.save(fixtures + QLatin1Char('/') + name));
    }

    QString fixtures;
};

} // namespace

// Each case pairs a set of arguments with the records and the section they must lead to. Several
// cases give two competing arguments, which pins down the precedence between them.
TEST_F(UITestSeedsTest, TheDispatcherRunsTheFirstSeedAskedForAndChoosesTheSection)
{
    // With a count of 0 and the plain seed both given, the single track_copy.mp3 shows that the
    // zero count was passed over and the plain seed ran. An unknown goto text still counts as a
    // goto: the seed's record is there, yet the section stays at library instead of moving to
    // quarantine.
    const struct {
        const char *name;
        QStringList arguments;
        QStringList records;
        AppSection section;
    } cases[] = {
        {"no automated run", {QStringLiteral("--uitesting-seed-quarantine")}, {}, AppSection::library},
        {"automated run alone", {QStringLiteral("--uitesting")}, {}, AppSection::library},
        {"count wins over missing",
         {QStringLiteral("--uitesting"), QStringLiteral("--uitesting-seed-quarantine-count=3"),
          QStringLiteral("--uitesting-seed-quarantine-missing")},
         {QStringLiteral("item_000.mp3"), QStringLiteral("item_001.jpg"), QStringLiteral("item_002.pdf")},
         AppSection::quarantine},
        {"a zero count is no count",
         {QStringLiteral("--uitesting"), QStringLiteral("--uitesting-seed-quarantine-count=0"),
          QStringLiteral("--uitesting-seed-quarantine")},
         {QStringLiteral("track_copy.mp3")},
         AppSection::quarantine},
        {"mixed is not plain",
         {QStringLiteral("--uitesting"), QStringLiteral("--uitesting-seed-quarantine-mixed")},
         {QStringLiteral("dup-photo.jpg"), QStringLiteral("dup-song.mp3"), QStringLiteral("invoice.pdf"),
          QStringLiteral("Installer.dmg"), QStringLiteral("Screenshot 2026-08-16.png")},
         AppSection::quarantine},
        {"a goto section wins",
         {QStringLiteral("--uitesting"), QStringLiteral("--uitesting-seed-quarantine"),
          QStringLiteral("--uitesting-goto=file")},
         {QStringLiteral("track_copy.mp3")},
         AppSection::file},
        {"a goto text that names no section leaves the section",
         {QStringLiteral("--uitesting"), QStringLiteral("--uitesting-seed-quarantine"),
          QStringLiteral("--uitesting-goto=nowhere")},
         {QStringLiteral("track_copy.mp3")},
         AppSection::library},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // The old state is let go before the next one is built, so two states never work on the
        // same store at once.
        state.reset();
        launch(testCase.arguments);
        EXPECT_EQ(recordNames(), testCase.records);
        EXPECT_EQ(state->selectedSection(), testCase.section);
        // Compares the list held by the running state with the records, so a seed that wrote
        // records without the state picking them up would fail here.
        EXPECT_EQ(state->quarantine().size(), testCase.records.size());
        expectAgreement();
    }
}

// Checks the bulk seed twice over: through a launch, where records and stored bytes must match,
// and through direct calls to bulkSeedFile() for indexes too large to seed in a test.
TEST_F(UITestSeedsTest, BulkFilesHaveTheirNamesSizesBytesAndDates)
{
    // The last index of the 252-file run is 251, where the fill byte, index % 251, goes back to 0.
    for (int count : {1, 6, 252}) {
        SCOPED_TRACE(count);
        state.reset();
        launch({QStringLiteral("--uitesting"), QStringLiteral("--uitesting-seed-quarantine-count=%1").arg(count)});
        const auto records = manifest();
        // An ASSERT, because the loop below indexes the records by position and a shorter list
        // would be read past its end.
        ASSERT_EQ(records.size(), count);
        // Only the two ends are compared. With a count of 1 both are index 0, so the same record
        // is checked twice.
        for (int index : {0, count - 1}) {
            const auto expected = automation::bulkSeedFile(index, count);
            const auto &record = records[index];
            EXPECT_EQ(record.fileName, expected.name);
            // Index 5 gives 64 + 17 * 5 = 149 bytes, and index 251 gives 64 + 17 * 251 = 4331.
            EXPECT_EQ(record.byteSize, 64 + 17 * (index % 1000));
            EXPECT_EQ(record.reason, QStringLiteral("UI test bulk seed"));
            EXPECT_EQ(record.createdAt, expected.createdAt);
            EXPECT_EQ(record.modifiedAt, expected.modifiedAt);
            QFile stored(record.quarantinePath);
            ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
            EXPECT_EQ(stored.readAll(), QByteArray(64 + 17 * (index % 1000), char(index % 251)));
        }
        // A record without a keeper turns into an empty name here and fails the comparison, where
        // reading the optional directly would not be valid.
        EXPECT_TRUE(QFileInfo(records.first().keeperPath.value_or(QString())).fileName()
                    == QStringLiteral("keeper-anchor.mp3"));
        // The first and last records name the same path: one anchor file serves as the keeper for
        // both, however many files lie between them.
        EXPECT_EQ(records.last().keeperPath, records.first().keeperPath);
        EXPECT_EQ(state->quarantine().size(), count);
    }
    EXPECT_EQ(automation::bulkSeedFile(0, 1).createdAt->toSecsSinceEpoch(), 1'700'000'000);
    // The modification time lies 30 seconds after the creation time, so a mix-up of the two dates
    // cannot pass unnoticed.
    EXPECT_EQ(automation::bulkSeedFile(0, 1).modifiedAt->toSecsSinceEpoch(), 1'700'000'030);
    EXPECT_EQ(automation::bulkSeedFile(5, 6).name, QStringLiteral("item_005.mp3"));
    EXPECT_EQ(automation::bulkSeedFile(5, 6).contents, QByteArray(149, char(5)));
    EXPECT_EQ(automation::bulkSeedFile(251, 252).contents.at(0), char(0));
    // The number is padded to at least three digits and never cut: 5 becomes 005, while 1000 keeps
    // all four.
    EXPECT_EQ(automation::bulkSeedFile(1000, 1001).name, QStringLiteral("item_1000.mp3"));
    // The sizes go round every 1,000 files, so the largest seed fits on a disk.
    EXPECT_EQ(automation::bulkSeedFile(1000, 1001).contents.size(), 64);
    // Index 99,999 leaves 999 after the division by 1000, the largest remainder there is, which
    // makes 17,047 bytes the upper limit for one file.
    EXPECT_EQ(automation::bulkSeedFile(99'999, 100'000).contents.size(), 64 + 17 * 999);
}

// Three launches cover the three outcomes: one photo present, a fixture root without photos, and
// no fixture root at all. The last two must give different errors.
TEST_F(UITestSeedsTest, TheMarketingSeedTakesThePhotosThatExist)
{
    qputenv("VELLOMAR_UI_FIXTURE_ROOT", QFile::encodeName(fixtures));
    // Only one photo is written, so the seed has to go on with what it finds and not insist on a
    // full set.
    writePhoto(QStringLiteral("giraffe.jpg"));
    launch({QStringLiteral("--uitesting"), QStringLiteral("--uitesting-seed-quarantine-marketing")});
    ASSERT_EQ(recordNames(), QStringList{QStringLiteral("giraffe.jpg")});
    const QString keeper = manifest().first().keeperPath.value_or(QString());
    EXPECT_EQ(QFileInfo(keeper).fileName(), QStringLiteral("keeper-red-rocks.jpg"));
    EXPECT_TRUE(QFileInfo::exists(keeper));
    // The keeper must be alone in its folder; a leftover copy of the seeded photo beside it would
    // show up in this list.
    EXPECT_EQ(QDir(QFileInfo(keeper).path()).entryList(QDir::Files), QStringList{QStringLiteral("keeper-red-rocks.jpg")});

    state.reset();
    QFile::remove(fixtures + QStringLiteral("/giraffe.jpg"));
    launch({QStringLiteral("--uitesting"), QStringLiteral("--uitesting-seed-quarantine-marketing")});
    EXPECT_EQ(state->lastError(), QStringLiteral("No marketing photos found in fixture root"));
    // The giraffe.jpg record of the first launch must be gone too, although this seed ended in an
    // error.
    EXPECT_TRUE(manifest().isEmpty());

    state.reset();
    qunsetenv("VELLOMAR_UI_FIXTURE_ROOT");
    launch({QStringLiteral("--uitesting"), QStringLiteral("--uitesting-seed-quarantine-marketing")});
    EXPECT_EQ(state->lastError(), QStringLiteral("Marketing quarantine seed needs VELLOMAR_UI_FIXTURE_ROOT"));
}

// The record has to outlive its file: all four records are still listed while the file of the
// first one no longer exists.
TEST_F(UITestSeedsTest, TheMissingSeedRemovesTheFirstStoredFileByName)
{
    launch({QStringLiteral("--uitesting"), QStringLiteral("--uitesting-seed-quarantine-missing")});
    const auto records = manifest();
    ASSERT_EQ(records.size(), 4);
    EXPECT_FALSE(QFileInfo::exists(records.first().quarantinePath));
    // The stored files are looked at on a worker after the records are shown.
    EXPECT_TRUE(QTest::qWaitFor([&] { return state->missingQuarantineIDs() == QSet<QUuid>{records.first().id}; },
                                10000));
}

TEST_F(UITestSeedsTest, TheMixedAndPlainSeedsWriteTheirTextsExactly)
{
    launch({QStringLiteral("--uitesting"), QStringLiteral("--uitesting-seed-quarantine-mixed")});
    const auto records = manifest();
    ASSERT_EQ(records.size(), 5);
    // The positions used below follow the order listed for the mixed seed in the dispatcher test:
    // 0 is dup-photo.jpg, 2 is invoice.pdf, 3 is Installer.dmg and 4 is the screenshot.
    EXPECT_EQ(QFileInfo(records[0].keeperPath.value_or(QString())).fileName(), QStringLiteral("keep-mixed.mp3"));
    EXPECT_EQ(records[0].source, core::QuarantineSource::duplicates);
    EXPECT_EQ(records[3].source, core::QuarantineSource::rules);
    // A file taken by a rule has no kept twin, so the keeper must be absent and not merely an
    // empty path.
    EXPECT_FALSE(records[3].keeperPath.has_value());
    EXPECT_EQ(records[3].reason,
              QStringLiteral("Rule “Old installers” · Extension is .dmg · Older than 30 days · Quarantine → Quarantine"));
    // The same words stand in the middle of the reason above, between the name of the rule and its
    // action, so a change to the wording of conditions has to be made in both.
    EXPECT_EQ(records[3].matchedSummary, QStringLiteral("Extension is .dmg · Older than 30 days"));
    EXPECT_EQ(records[4].intendedDestination, QStringLiteral("/tmp/Pictures/Screenshots"));
    EXPECT_EQ(records[2].ruleID, QUuid::fromString(QStringLiteral("11111111-1111-1111-1111-111111111111")));

    state.reset();
    launch({QStringLiteral("--uitesting"), QStringLiteral("--uitesting-seed-quarantine")});
    const auto plain = manifest();
    ASSERT_EQ(plain.size(), 1) << "a second seed replaces the first";
    EXPECT_EQ(plain.first().byteSize, 22);
    EXPECT_EQ(QFileInfo(plain.first().keeperPath.value_or(QString())).fileName(), QStringLiteral("keep-track.mp3"));
    expectAgreement();
}

// The fault hits the third of five files, when two could already have been moved. The expected
// result is all or nothing: no records, and still agreement with what is stored.
TEST_F(UITestSeedsTest, AMoveThatFailsMidSeedLeavesNoFileWithoutItsRecord)
{
    platform::FaultPlan plan;
    // The plan must exist before the launch, since the seed runs during it, and it stays in force
    // until the end of the test.
    plan.failOperation(platform::FileOperation::Rename, QStringLiteral("item_002"), EIO);
    launch({QStringLiteral("--uitesting"), QStringLiteral("--uitesting-seed-quarantine-count=5")});
    EXPECT_TRUE(state->lastError().has_value());
    expectAgreement();
    EXPECT_TRUE(manifest().isEmpty());
}

// A fixture file that cannot be written ends the seed with the system's own reason, and what
// was recorded before stays: the mixed seed records its duplicates before it writes the files
// of its rules.
TEST_F(UITestSeedsTest, AFixtureThatCannotBeWrittenEndsTheSeedWithItsOwnErrorKeepingWhatCameFirst)
{
    // The position of the failing file decides what is left. Installer.dmg comes after the
    // duplicates, so two records stay; keep-mixed.mp3 is needed before them, so there are none.
    const struct {
        const char *trace;
        QString argument;
        platform::FileOperation operation;
        QString file;
        int error;
        QStringList records;
    } cases[] = {
        {"a rule file of the mixed seed", QStringLiteral("--uitesting-seed-quarantine-mixed"),
         platform::FileOperation::Write, QStringLiteral("Installer.dmg"), ENOSPC,
         {QStringLiteral("dup-photo.jpg"), QStringLiteral("dup-song.mp3")}},
        {"the kept file of the mixed seed", QStringLiteral("--uitesting-seed-quarantine-mixed"),
         platform::FileOperation::Open, QStringLiteral("keep-mixed.mp3"), EACCES, {}},
        {"the copy of the plain seed", QStringLiteral("--uitesting-seed-quarantine"), platform::FileOperation::Write,
         QStringLiteral("track_copy.mp3"), EDQUOT, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.trace);
        state.reset();
        // Declared inside the loop so that the fault of one case ends with its round and cannot
        // strike in the next.
        platform::FaultPlan plan;
        plan.failOperation(c.operation, c.file, c.error);
        launch({QStringLiteral("--uitesting"), c.argument});
        ASSERT_TRUE(state->lastError().has_value());
        EXPECT_TRUE(state->lastError()->startsWith(QStringLiteral("Could not write ")));
        EXPECT_TRUE(state->lastError()->contains(c.file));
        // The expected ending is built from the same error number that was injected, so the check
        // holds whatever wording or language the system uses.
        EXPECT_TRUE(state->lastError()->endsWith(QString::fromLocal8Bit(std::strerror(c.error))))
            << state->lastError()->toStdString();
        // The second case expects no records although the first one left two, so the earlier ones
        // must have been cleared before the fault struck.
        EXPECT_EQ(recordNames(), c.records);
        expectAgreement();
    }
}

TEST_F(UITestSeedsTest, WithoutATestSuiteNothingIsDeletedOrWritten)
{
    // Takes back what SetUp() did, to launch as if outside the tests. Everything after this must
    // leave the store as it is.
    qunsetenv("VELLOMAR_TEST_SUITE");
    writeFile(storeFolder + QStringLiteral("/keep.mp3"), "user data");
    // Puts a real record into the store before the launch, standing for a user's own quarantine
    // that a seed would otherwise replace.
    core::QuarantineStore store(storeFolder);
    core::MediaItem item = makeItem(QStringLiteral("mine.mp3"), "mine");
    ASSERT_TRUE(store.quarantineItems({item}, QStringLiteral("Exact duplicate"), std::nullopt,
                                      core::QuarantineSource::duplicates)
                    .ok());
    launch({QStringLiteral("--uitesting"), QStringLiteral("--uitesting-seed-quarantine")});
    ASSERT_TRUE(state->lastError().has_value());
    EXPECT_TRUE(state->lastError()->contains(QStringLiteral("test suite")));
    // One comparison proves both halves: mine.mp3 was not deleted, and the seed's track_copy.mp3
    // was not added.
    EXPECT_EQ(recordNames(), QStringList{QStringLiteral("mine.mp3")});
}

TEST_F(UITestSeedsTest, TheCompressSeedQueuesTheFixturePhotosAndShowsCompress)
{
    writePhoto(QStringLiteral("a.jpg"));
    writePhoto(QStringLiteral("b.png"));
    // A third file that is no photo. The cases expect 2 queued items, so the search has to leave
    // this one out.
    QFile note(fixtures + QStringLiteral("/notes.txt"));
    ASSERT_TRUE(note.open(QIODevice::WriteOnly) && note.write("not a photo") > 0);
    // Closed before any launch so that the text has left the buffer and the search meets a
    // finished file.
    note.close();
    const struct {
        const char *name;
        QStringList arguments;
        bool withFixtureRoot;
        int queued;
        AppSection section;
    } cases[] = {
        {"seed", {QStringLiteral("--uitesting"), QStringLiteral("--uitesting-seed-compress")}, true, 2,
         AppSection::compress},
        {"goto wins",
         {QStringLiteral("--uitesting"), QStringLiteral("--uitesting-seed-compress"),
          QStringLiteral("--uitesting-goto=settings")},
         true, 2, AppSection::settings},
        {"compress wins over a quarantine seed",
         {QStringLiteral("--uitesting"), QStringLiteral("--uitesting-seed-quarantine"),
          QStringLiteral("--uitesting-seed-compress")},
         true, 2, AppSection::compress},
        {"no fixture folder", {QStringLiteral("--uitesting"), QStringLiteral("--uitesting-seed-compress")}, false,
         0, AppSection::library},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        state.reset();
        // Set or cleared in every round, because the value of the round before would otherwise
        // carry over into the case without a folder.
        if (testCase.withFixtureRoot)
            qputenv("VELLOMAR_UI_FIXTURE_ROOT", QFile::encodeName(fixtures));
        else
            qunsetenv("VELLOMAR_UI_FIXTURE_ROOT");
        launch(testCase.arguments);
        // The fixture folder is searched on the engine's worker.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !state->compression().isAdding(); }, 20000));
        EXPECT_EQ(state->compression().outcomes().size(), testCase.queued);
        // The seed only fills the queue; a row in any other state would mean that compression had
        // started by itself.
        for (const auto &row : state->compression().outcomes())
            EXPECT_EQ(row.status.kind, compress::CompressionStatus::Kind::pending);
        EXPECT_EQ(state->selectedSection(), testCase.section);
    }
}

TEST_F(UITestSeedsTest, TheFileRulesSeedGivesFreshFoldersBuiltInRulesAndDownloads)
{
    const QString root = m_root.path() + QStringLiteral("/rules-home");
    qputenv("VELLOMAR_FILE_DEST_ROOT", root.toUtf8());
    qputenv("VELLOMAR_FILE_INCLUDE_SUBFOLDERS", "1");
    qputenv("VELLOMAR_FILE_EXTRA_FOLDERS", (m_root.path() + QStringLiteral("/extra")).toUtf8());
    // A photo waiting in Downloads shows in the preview the seed refreshes.
    writeFile(root + QStringLiteral("/Downloads/holiday.jpg"), "jpg");
    auto &seeded = launch({QStringLiteral("--uitesting"), QStringLiteral("--uitesting-seed-file-rules")});
    // Cleared straight after the launch and ahead of the first ASSERT, which could return early
    // and leave them set for later tests; TearDown() does not know these three.
    qunsetenv("VELLOMAR_FILE_DEST_ROOT");
    qunsetenv("VELLOMAR_FILE_INCLUDE_SUBFOLDERS");
    qunsetenv("VELLOMAR_FILE_EXTRA_FOLDERS");

    const auto &rules = seeded.fileRules();
    for (const QString &folder : {QStringLiteral("Downloads"), QStringLiteral("Documents"), QStringLiteral("Pictures"),
                                  QStringLiteral("Pictures/Screenshots"), QStringLiteral("Documents/Filed")})
        EXPECT_TRUE(QFileInfo(root + QLatin1Char('/') + folder).isDir()) << folder.toStdString();
    EXPECT_EQ(rules.paths().downloads, root + QStringLiteral("/Downloads"));
    EXPECT_EQ(rules.rules(), filerules::defaultRules(root + QStringLiteral("/Downloads"), 30));
    // Downloads comes first and the extra folder second. The size is asserted because both are
    // then read by index.
    ASSERT_EQ(rules.folders().size(), 2);
    EXPECT_EQ(rules.folders()[0].id, filerules::kDownloadsFolderID);
    EXPECT_TRUE(rules.folders()[0].includeSubfolders);
    EXPECT_EQ(rules.folders()[1].path, m_root.path() + QStringLiteral("/extra"));
    // The seeded preview is planned on the rules' worker.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !rules.isPlanningPreview(); }, 20000));
    EXPECT_FALSE(rules.preview().isEmpty());
    EXPECT_FALSE(rules.isWatching());
    // Unlike the quarantine and compress seeds, this one leaves the section where it was.
    EXPECT_EQ(seeded.selectedSection(), AppSection::library);
    // Written by the rules' writer, beside the preview.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !rules.runner().isRunning(); }, 20000));
    // Read only after the runner has stopped, so that the file holds the finished document and not
    // an earlier or absent one.
    const auto stored = filerules::decodeDocument(readDocumentBytes());
    ASSERT_TRUE(stored.ok());
    EXPECT_EQ(stored.value().folders, rules.folders());
}
