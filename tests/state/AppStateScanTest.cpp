#include "AppStateTestSupport.h"

#include "platform/AppPaths.h"
#include "platform/FaultInjection.h"
#include "platform/FileIdentityJson.h"
#include "support/FaultPlan.h"

#include <QImage>

#include <optional>

namespace vellomar::testing {
namespace {

using app::AppSection;
using Phase = core::ScanProgress::Phase;

class AppStateScanTest : public AppStateFixture {
protected:
    // Two photos a few pixels apart: a near-duplicate pair.
    void writeNearDuplicatePhotos(const QString &folder)
    {
        QImage image(96, 96, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, qRgb(x * 2, y * 2, (x + y) % 256));
        QDir().mkpath(folder);
        ASSERT_TRUE(image.save(folder + QStringLiteral("/beach.png")));
        image.setPixel(3, 3, qRgb(255, 255, 255));
        ASSERT_TRUE(image.save(folder + QStringLiteral("/beach-edit.png")));
    }

    void scanAndWait(const QStringList &folders)
    {
        ASSERT_TRUE(waitFor(state->startScan(folders)));
    }
};

TEST_F(AppStateScanTest, AutoCleanChoosesTheSectionAfterTheScan)
{
    const struct {
        const char *name;
        bool autoClean;
        bool nearDuplicates;
        AppSection section;
        int quarantined;
    } cases[] = {
        {"on with near duplicates", true, true, AppSection::review, 1},
        {"on without near duplicates", true, false, AppSection::quarantine, 1},
        {"off", false, true, AppSection::exact, 0},
    };
    int run = 0;
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        state.reset();
        storeFolder = m_root.path() + QStringLiteral("/store-%1").arg(run);
        const QString tree = m_root.path() + QStringLiteral("/tree-%1").arg(run++);
        writeFile(tree + QStringLiteral("/song.mp3"), QByteArray(4000, 's'));
        writeFile(tree + QStringLiteral("/song copy.mp3"), QByteArray(4000, 's'));
        writeFile(tree + QStringLiteral("/other.mp3"), QByteArray(4000, 'o'));
        if (testCase.nearDuplicates)
            writeNearDuplicatePhotos(tree + QStringLiteral("/photos"));

        auto &appState = makeState();
        appState.setAutoCleanExact(testCase.autoClean);
        scanAndWait({tree});

        EXPECT_EQ(appState.scanProgress().phase, Phase::finished);
        EXPECT_FALSE(appState.isScanning());
        EXPECT_EQ(appState.selectedSection(), testCase.section);
        ASSERT_EQ(appState.quarantine().size(), testCase.quarantined);
        EXPECT_EQ(appState.exactGroups().size(), testCase.autoClean ? 0 : 1);
        EXPECT_EQ(appState.reviewGroups().isEmpty(), !testCase.nearDuplicates);
        if (testCase.quarantined > 0) {
            EXPECT_EQ(appState.quarantine().first().reason, QStringLiteral("Exact duplicate"));
            EXPECT_EQ(appState.library().size(), testCase.nearDuplicates ? 4 : 2);
        }
        EXPECT_FALSE(appState.lastError().has_value());
        expectAgreement();
    }
}

// The clean-up after a scan takes the scan's copies together: one manifest write for them
// all, rather than one per copy (minutes for a few thousand copies beside a large Quarantine).
// A copy whose move fails stays in its group with its message, and the others still go.
TEST_F(AppStateScanTest, AutoCleanTakesTheScansCopiesWithOneManifestWrite)
{
    constexpr int kGroups = 6;
    for (const int failing : {0, 3}) {
        SCOPED_TRACE(failing ? "the move of one copy fails" : "every move succeeds");
        state.reset();
        storeFolder = m_root.path() + QStringLiteral("/store-%1").arg(failing);
        const QString tree = m_root.path() + QStringLiteral("/tree-%1").arg(failing);
        for (int i = 1; i <= kGroups; ++i) {
            const QByteArray contents(3000 + i, char('a' + i));
            writeFile(tree + QStringLiteral("/song-%1.mp3").arg(i), contents);
            writeFile(tree + QStringLiteral("/song-%1 copy.mp3").arg(i), contents);
        }
        auto &appState = makeState();
        appState.setAutoCleanExact(true);

        platform::FaultPlan plan;
        if (failing)
            plan.failOperation(platform::FileOperation::Rename, QStringLiteral("/song-%1 copy.mp3").arg(failing), EIO);
        scanAndWait({tree});
        int manifestWrites = 0;
        for (const auto &[operation, path] : plan.log())
            manifestWrites += operation == platform::FileOperation::Write && path == manifestPath() ? 1 : 0;

        EXPECT_EQ(manifestWrites, 1);
        QStringList quarantined;
        for (const core::QuarantineRecord &record : appState.quarantine())
            quarantined.append(record.fileName);
        quarantined.sort();
        QStringList expected;
        for (int i = 1; i <= kGroups; ++i)
            if (i != failing)
                expected.append(QStringLiteral("song-%1 copy.mp3").arg(i));
        EXPECT_EQ(quarantined, expected);
        EXPECT_EQ(appState.exactGroups().size(), failing ? 1 : 0);
        EXPECT_EQ(appState.lastError().has_value(), failing != 0);
        if (failing) {
            EXPECT_TRUE(QFileInfo::exists(tree + QStringLiteral("/song-%1 copy.mp3").arg(failing)));
        }
        expectAgreement();
    }
}

TEST_F(AppStateScanTest, StartingWhileAScanRunsChangesNothing)
{
    writeFile(userFolder + QStringLiteral("/a.mp3"), "a");
    auto &appState = makeState();
    const QFuture<void> first = appState.startScan({userFolder});
    appState.setLastError(QStringLiteral("earlier"));
    const QFuture<void> second = appState.startScan({userFolder});
    EXPECT_TRUE(second.isFinished());
    EXPECT_EQ(appState.lastError(), QStringLiteral("earlier"));
    ASSERT_TRUE(waitFor(first));
}

// A cancel in any phase keeps the results of the previous scan (or, once the new results are
// out, stops the clean-up) and moves no file after it.
TEST_F(AppStateScanTest, CancelInEachPhaseKeepsResultsAndMovesNothing)
{
    writeFile(userFolder + QStringLiteral("/song.mp3"), QByteArray(3000, 's'));
    writeFile(userFolder + QStringLiteral("/song copy.mp3"), QByteArray(3000, 's'));
    auto &appState = makeState();
    appState.setAutoCleanExact(false);
    scanAndWait({userFolder});
    ASSERT_EQ(appState.exactGroups().size(), 1);
    const auto library = appState.library();
    const auto groups = appState.exactGroups();
    appState.setAutoCleanExact(true);
    appState.setSelectedSection(AppSection::settings);

    auto expectPreviousResultsKept = [&] {
        EXPECT_EQ(appState.scanProgress().phase, Phase::cancelled);
        EXPECT_FALSE(appState.isScanning());
        EXPECT_EQ(appState.library(), library);
        EXPECT_EQ(appState.exactGroups(), groups);
        EXPECT_EQ(appState.selectedSection(), AppSection::settings);
        EXPECT_FALSE(appState.lastError().has_value());
        EXPECT_TRUE(appState.quarantine().isEmpty());
        EXPECT_TRUE(manifest().isEmpty());
    };

    {
        SCOPED_TRACE("while listing");
        // The press lands while the scan reloads its index, before it lists the first root:
        // cancelling after startScan() returned would race a scan of two files.
        platform::ScopedFaultHandler onIndexOpen([&appState](platform::FileOperation operation, const QString &path) {
            if (operation == platform::FileOperation::Open && path.endsWith(QLatin1String("scan-index.json")))
                appState.cancelScan();
            return 0;
        });
        ASSERT_TRUE(waitFor(appState.startScan({userFolder})));
        expectPreviousResultsKept();
    }
    {
        SCOPED_TRACE("while hashing");
        // New same-size files, so the scan has contents to hash rather than reuse.
        writeFile(userFolder + QStringLiteral("/tune.mp3"), QByteArray(5000, 't'));
        writeFile(userFolder + QStringLiteral("/tune copy.mp3"), QByteArray(5000, 't'));
        const QString folder = userFolder;
        platform::ScopedFaultHandler onOpen([&appState, folder](platform::FileOperation operation, const QString &path) {
            if (operation == platform::FileOperation::Open && path.startsWith(folder))
                appState.cancelScan();
            return 0;
        });
        ASSERT_TRUE(waitFor(appState.startScan({userFolder})));
        expectPreviousResultsKept();
    }
    {
        SCOPED_TRACE("when the clean-up begins");
        QMetaObject::Connection connection = QObject::connect(&appState, &app::AppState::scanProgressChanged, [&] {
            if (appState.scanProgress().phase == Phase::autoCleaning)
                appState.cancelScan();
        });
        ASSERT_TRUE(waitFor(appState.startScan({userFolder})));
        QObject::disconnect(connection);
        EXPECT_EQ(appState.scanProgress().phase, Phase::cancelled);
        EXPECT_EQ(appState.exactGroups().size(), 2);
        EXPECT_TRUE(appState.quarantine().isEmpty());
        EXPECT_TRUE(manifest().isEmpty());
        EXPECT_TRUE(QFileInfo::exists(userFolder + QStringLiteral("/song copy.mp3")));
        EXPECT_TRUE(QFileInfo::exists(userFolder + QStringLiteral("/tune copy.mp3")));
    }
}

TEST_F(AppStateScanTest, CancelDuringTheCleanUpStopsBeforeTheNextFile)
{
    writeFile(userFolder + QStringLiteral("/a.mp3"), QByteArray(3000, 'a'));
    writeFile(userFolder + QStringLiteral("/a copy.mp3"), QByteArray(3000, 'a'));
    writeFile(userFolder + QStringLiteral("/b.mp3"), QByteArray(4000, 'b'));
    writeFile(userFolder + QStringLiteral("/b copy.mp3"), QByteArray(4000, 'b'));
    writeFile(userFolder + QStringLiteral("/b copy 2.mp3"), QByteArray(4000, 'b'));
    auto &appState = makeState();
    const QString folder = userFolder;
    // The user presses Cancel while the first file is being moved.
    platform::ScopedFaultHandler onMove([&appState, folder](platform::FileOperation operation, const QString &path) {
        if (operation == platform::FileOperation::Rename && path.startsWith(folder))
            appState.cancelScan();
        return 0;
    });
    ASSERT_TRUE(waitFor(appState.startScan({userFolder})));
    EXPECT_EQ(appState.scanProgress().phase, Phase::cancelled);
    EXPECT_EQ(appState.quarantine().size(), 1);
    expectAgreement();
}

// The Quarantine inside a scanned folder is never scanned, also when the scan reaches the
// folder through a symbolic link; an auto-clean that moved files counts as a clean-up day.
TEST_F(AppStateScanTest, QuarantinedFilesAreNeverOfferedAgain)
{
    storeFolder = userFolder + QStringLiteral("/Quarantine");
    writeFile(userFolder + QStringLiteral("/song.mp3"), QByteArray(3000, 's'));
    writeFile(userFolder + QStringLiteral("/song copy.mp3"), QByteArray(3000, 's'));
    const QString link = m_root.path() + QStringLiteral("/link-to-user");
    ASSERT_TRUE(QFile::link(userFolder, link));
    auto &appState = makeState();
    scanAndWait({userFolder});
    ASSERT_EQ(appState.quarantine().size(), 1);
    EXPECT_EQ(platform::readPreference(platform::PreferenceStore::app, QStringLiteral("reviewPromptSuccessCount")).toInt(), 1);

    for (const QString &root : {userFolder, link}) {
        SCOPED_TRACE(root.toStdString());
        scanAndWait({root});
        EXPECT_EQ(appState.scanProgress().phase, Phase::finished);
        EXPECT_EQ(appState.library().size(), 1);
        EXPECT_TRUE(appState.exactGroups().isEmpty());
        EXPECT_EQ(appState.quarantine().size(), 1);
        expectAgreement();
    }
}

// A copy the user restored from the Quarantine was quarantined again, without a word, by the
// clean-up of the next scan. It stays where the user put it back, across restarts, until it
// changes; a restore in a bulk run counts the same, and so does a copy put back beside a file
// that took its place meanwhile (under its "-restored-" name).
TEST_F(AppStateScanTest, ACopyTheUserRestoredIsLeftWhereItWasPutBackUntilItChanges)
{
    for (const QString name : {"song", "voice", "clip"}) {
        const QByteArray contents(2000 + int(name.size()) * 100, name.at(0).toLatin1());
        writeFile(userFolder + QLatin1Char('/') + name + QStringLiteral(".mp3"), contents);
        writeFile(userFolder + QLatin1Char('/') + name + QStringLiteral(" copy.mp3"), contents);
    }
    auto *appState = &makeState();
    scanAndWait({userFolder});
    ASSERT_EQ(appState->quarantine().size(), 3);
    const auto recordOf = [&](const QString &fileName) {
        for (const core::QuarantineRecord &record : appState->quarantine())
            if (record.fileName == fileName)
                return record;
        ADD_FAILURE() << fileName.toStdString() << " is not in the Quarantine";
        return core::QuarantineRecord{};
    };
    const core::QuarantineRecord single = recordOf(QStringLiteral("song copy.mp3"));
    const core::QuarantineRecord inBulk = recordOf(QStringLiteral("voice copy.mp3"));
    const core::QuarantineRecord besideATaker = recordOf(QStringLiteral("clip copy.mp3"));
    // New files took the places of two of them; theirs go back beside those.
    writeFile(inBulk.originalPath, "a new recording");
    writeFile(besideATaker.originalPath, "a new clip");
    ASSERT_TRUE(waitFor(appState->restore(single)));
    ASSERT_TRUE(waitFor(appState->restore(besideATaker)));
    ASSERT_TRUE(waitFor(appState->runQuarantineBulk(core::QuarantineBulkProgress::Kind::restoring, {inBulk.id},
                                                    [appState](const core::QuarantineRecord &record) {
                                                        return appState->restoreForBulk(record);
                                                    })));
    ASSERT_TRUE(appState->quarantine().isEmpty());
    for (const QString putBack : {"voice copy-restored-1.mp3", "clip copy-restored-1.mp3"})
        ASSERT_TRUE(QFile::exists(userFolder + QLatin1Char('/') + putBack)) << putBack.toStdString();

    for (const char *when : {"at the next scan", "after a restart"}) {
        SCOPED_TRACE(when);
        if (std::string(when) == "after a restart") {
            state.reset();
            appState = &makeState();
        }
        scanAndWait({userFolder});
        EXPECT_TRUE(appState->quarantine().isEmpty()) << "left where the user put them back";
        EXPECT_EQ(appState->exactGroups().size(), 3) << "and still shown as copies";
    }

    // A new version of the file (here only a new modification time) is the clean-up's again.
    QFile changed(single.originalPath);
    ASSERT_TRUE(changed.open(QIODevice::ReadWrite));
    ASSERT_TRUE(changed.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    changed.close();
    scanAndWait({userFolder});
    ASSERT_EQ(appState->quarantine().size(), 1);
    EXPECT_EQ(appState->quarantine().first().originalPath, single.originalPath);
    expectAgreement();
}

// A restored copy on a drive that came back on another device number (or in a btrfs
// subvolume, whose files report one of their own), or on one that numbers its files anew at
// every mount (FAT, exFAT), is still the one put back: the clean-up leaves it, at the next
// scan and after a restart, until it changes. The platform renumbers through the fault seam.
// A restored copy remembered before the path was kept is still known by device and inode.
TEST_F(AppStateScanTest, ACopyRestoredOnADriveBackWithOtherNumbersIsStillLeftWhereItWasPutBack)
{
    const struct {
        const char *name;
        bool otherDevice;
        bool renumbered;
        bool oldEntry; // remembered as an entry written before the path was kept
    } cases[] = {
        {"a drive back on another device number", true, false, false},
        {"a drive that numbers its files anew", true, true, false},
        {"an entry of the old form", false, false, true},
    };
    int round = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        state.reset();
        ++round;
        storeFolder = m_root.path() + QStringLiteral("/store-%1").arg(round);
        const QString folder = m_root.path() + QStringLiteral("/music-%1").arg(round);
        const QByteArray contents(2500 + round, 'm');
        writeFile(folder + QStringLiteral("/song.mp3"), contents);
        const QString copy = folder + QStringLiteral("/song copy.mp3");
        writeFile(copy, contents);
        const QString memory = platform::supportDirectory() + QStringLiteral("/restored-copies.json");
        if (c.oldEntry) {
            const auto identity = platform::fileIdentity(copy);
            ASSERT_TRUE(identity.has_value());
            writeFile(memory, QByteArray::fromStdString(nlohmann::json::array({platform::identityFields(*identity)}).dump()));
        }
        auto *appState = &makeState();
        if (!c.oldEntry) {
            scanAndWait({folder});
            ASSERT_EQ(appState->quarantine().size(), 1);
            ASSERT_TRUE(waitFor(appState->restore(appState->quarantine().first())));
            ASSERT_TRUE(QFile::exists(copy));
        }
        // What was noted of the restore is written before the drive comes back (the state
        // waits for it as it ends).
        state.reset();

        std::optional<platform::ScopedDeviceNumberHandler> replugged;
        std::optional<platform::ScopedInodeNumberHandler> remounted;
        if (c.otherDevice)
            replugged.emplace([](uint64_t device) { return device + 0x100000; });
        if (c.renumbered)
            remounted.emplace([](uint64_t, uint64_t inode) -> std::optional<uint64_t> { return inode ^ 0x5a5a0000u; });
        appState = &makeState();
        for (const char *when : {"at the next scan", "after a restart"}) {
            SCOPED_TRACE(when);
            if (std::string(when) == "after a restart") {
                state.reset();
                appState = &makeState();
            }
            scanAndWait({folder});
            EXPECT_TRUE(appState->quarantine().isEmpty()) << "left where the user put it back";
            EXPECT_EQ(appState->exactGroups().size(), 1) << "and still shown as a copy";
        }

        // A new version of it is the clean-up's again.
        QFile changed(copy);
        ASSERT_TRUE(changed.open(QIODevice::ReadWrite));
        ASSERT_TRUE(changed.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
        changed.close();
        scanAndWait({folder});
        ASSERT_EQ(appState->quarantine().size(), 1);
        EXPECT_EQ(appState->quarantine().first().originalPath, copy);
        state.reset();
    }
}

// A quarantine folder that is the scanned folder, holds it, or is the home folder: the scan
// still finds the user's files there and leaves out only the quarantined ones.
TEST_F(AppStateScanTest, AQuarantineFolderAroundTheScannedFolderHidesOnlyQuarantinedFiles)
{
    const struct {
        const char *name;
        QString folder;
    } cases[] = {{"the scanned folder", userFolder}, {"holds it", m_root.path()}, {"home", testHomeDirectory()}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(userFolder).removeRecursively();
        QDir(storeFolder).removeRecursively();
        writeFile(userFolder + QStringLiteral("/song.mp3"), QByteArray(3000, 's'));
        writeFile(userFolder + QStringLiteral("/song copy.mp3"), QByteArray(3000, 's'));
        writeFile(userFolder + QStringLiteral("/voice keep.mp3"), QByteArray(2000, 'v'));
        auto &appState = makeState();
        appState.setAutoCleanExact(false);
        ASSERT_TRUE(waitFor(appState.setQuarantineFolder(c.folder)));
        const core::MediaItem extra = makeItem(QStringLiteral("voice.mp3"), QByteArray(2000, 'v'));
        core::MediaItem keeper;
        keeper.path = userFolder + QStringLiteral("/voice keep.mp3");
        ASSERT_TRUE(waitFor(appState.quarantineItem(extra, QStringLiteral("Exact duplicate"), keeper)));
        ASSERT_EQ(appState.quarantine().size(), 1);

        scanAndWait({userFolder});
        EXPECT_EQ(appState.scanProgress().phase, Phase::finished);
        QStringList names;
        for (const auto &item : appState.library())
            names.append(QFileInfo(item.path).fileName());
        names.sort();
        EXPECT_EQ(names, (QStringList{QStringLiteral("song copy.mp3"), QStringLiteral("song.mp3"),
                                      QStringLiteral("voice keep.mp3")}));
        EXPECT_EQ(appState.exactGroups().size(), 1);
        ASSERT_TRUE(waitFor(appState.emptyQuarantine()));
        state.reset();
        EXPECT_TRUE(core::QuarantineStore::setConfiguredFolderPath(std::nullopt).ok());
    }
}

// Files moved out of the Quarantine into a folder a running scan covers would look like the
// user's own to it: the move is refused until the scan is over.
TEST_F(AppStateScanTest, MovingQuarantinedFilesIntoAFolderBeingScannedIsRefused)
{
    auto &appState = makeState();
    const core::MediaItem item = makeItem(QStringLiteral("tune.mp3"), "tune");
    ASSERT_TRUE(waitFor(appState.quarantineItem(item, QStringLiteral("Exact duplicate"), std::nullopt)));
    const core::QuarantineRecord record = appState.quarantine().first();
    const QString inside = userFolder + QStringLiteral("/Inside");
    const QString outside = m_root.path() + QStringLiteral("/Outside");
    QDir().mkpath(inside);
    QDir().mkpath(outside);

    const QFuture<void> scan = appState.startScan({userFolder});
    ASSERT_TRUE(appState.isScanning());
    ASSERT_TRUE(waitFor(appState.moveQuarantinedFiles({record.id}, inside)));
    ASSERT_TRUE(appState.lastError().has_value());
    EXPECT_TRUE(appState.lastError()->contains(QStringLiteral("while it is being scanned")));
    EXPECT_EQ(appState.quarantine().first(), record);
    EXPECT_TRUE(QDir(inside).isEmpty());
    ASSERT_TRUE(waitFor(scan));

    // Elsewhere, or once the scan is over, the move goes ahead.
    ASSERT_TRUE(waitFor(appState.moveQuarantinedFiles({record.id}, inside)));
    EXPECT_TRUE(appState.quarantine().first().quarantinePath.startsWith(inside + QLatin1Char('/')));
    expectAgreement();
}

// A scan's group can name a file recorded in the Quarantine since the scan began (moved into a
// scanned folder): it is never the keeper, so the real copies stay where they are.
TEST_F(AppStateScanTest, AGroupWhoseKeeperIsAQuarantinedFileMovesNothing)
{
    auto &appState = makeState();
    const core::MediaItem first = makeItem(QStringLiteral("clip.mp3"), QByteArray(1500, 'c'));
    ASSERT_TRUE(waitFor(appState.quarantineItem(first, QStringLiteral("Exact duplicate"), std::nullopt)));
    const core::QuarantineRecord record = appState.quarantine().first();
    const QString moved = userFolder + QStringLiteral("/Moved");
    QDir().mkpath(moved);
    ASSERT_TRUE(waitFor(appState.moveQuarantinedFiles({record.id}, moved)));
    const QString quarantined = appState.quarantine().first().quarantinePath;
    ASSERT_TRUE(quarantined.startsWith(moved));

    // The group as a scan that began earlier saw it: the quarantined copy ranked keeper.
    core::DuplicateGroup group = makeGroup({QStringLiteral("clip again.mp3"), QStringLiteral("clip 2.mp3")},
                                           QByteArray(1500, 'c'));
    core::MediaItem stale = group.items.first();
    stale.id = QUuid::createUuid();
    stale.path = quarantined;
    group.items.prepend(stale);
    group.keeperID = stale.id;
    ASSERT_TRUE(waitFor(appState.quarantineDuplicates(group)));
    EXPECT_TRUE(appState.lastError().has_value());
    EXPECT_TRUE(QFileInfo::exists(userFolder + QStringLiteral("/clip again.mp3")));
    EXPECT_TRUE(QFileInfo::exists(userFolder + QStringLiteral("/clip 2.mp3")));
    EXPECT_EQ(appState.quarantine().size(), 1);

    // Nor is a recorded file quarantined a second time as an extra.
    appState.setLastError(std::nullopt);
    core::DuplicateGroup other = makeGroup({QStringLiteral("clip 3.mp3")}, QByteArray(1500, 'c'));
    other.items.append(stale);
    ASSERT_TRUE(waitFor(appState.quarantineDuplicates(other)));
    EXPECT_EQ(appState.quarantine().size(), 1);
    EXPECT_TRUE(QFileInfo::exists(quarantined));
    expectAgreement();
}

TEST_F(AppStateScanTest, ReclaimableBytesSumTheExtrasOfEachList)
{
    writeFile(userFolder + QStringLiteral("/a.mp3"), "aaa");
    writeFile(userFolder + QStringLiteral("/a copy.mp3"), "aaa");
    writeFile(userFolder + QStringLiteral("/b.mp3"), "bbbbb");
    writeFile(userFolder + QStringLiteral("/b copy.mp3"), "bbbbb");
    auto &appState = makeState();
    EXPECT_EQ(appState.exactReclaimableBytes(), 0);
    appState.setAutoCleanExact(false);
    scanAndWait({userFolder});
    ASSERT_EQ(appState.exactGroups().size(), 2);
    EXPECT_EQ(appState.exactReclaimableBytes(), 8);
    EXPECT_EQ(appState.reviewReclaimableBytes(), 0);
}

TEST_F(AppStateScanTest, VanishedRecentFolderIsReportedAndForgotten)
{
    auto &appState = makeState();
    const QString gone = userFolder + QStringLiteral("/gone");
    QDir().mkpath(gone);
    appState.openRecentFolder(gone);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !appState.isScanning(); }, 30000));
    ASSERT_TRUE(appState.recentScanFolders().contains(gone));
    QDir(gone).removeRecursively();
    appState.openRecentFolder(gone);
    ASSERT_TRUE(appState.lastError().has_value());
    EXPECT_TRUE(appState.lastError()->startsWith(QStringLiteral("That folder is no longer available: ")));
    EXPECT_FALSE(appState.recentScanFolders().contains(gone));
}

} // namespace
} // namespace vellomar::testing
