#include "RulesControllerTestSupport.h"
#include "RulesTestTree.h"

#include "core/files/FolderChoosers.h"
#include "core/quarantine/QuarantineStore.h"
#include "filerules/FileRulesController.h"
#include "filerules/FileRulesJson.h"
#include "filerules/KeptFolders.h"
#include "platform/HomeLayout.h"
#include "platform/LoginItem.h"
#include "support/FaultPlan.h"
#include "support/HeldFileOperation.h"
#include "support/MainThreadFileWrites.h"
#include "support/RecordingNotificationCenter.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <functional>

using namespace vellomar;
using namespace vellomar::filerules;
namespace rt = vellomar::filerules::testing;

namespace {

class RulesController : public rt::RulesStateTest {
protected:
    std::unique_ptr<FileRulesController> make(FileRulesController::Options options = {})
    {
        options.automatedRun = automated;
        options.watchIntervalMs = 40;
        options.notificationDebounceMs = 80;
        return std::make_unique<FileRulesController>(paths, options);
    }
    // Edits plan the preview on the runner: the names once the last plan asked for is shown.
    QList<QString> previewNames(const FileRulesController &controller) const
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !controller.isPlanningPreview(); }, 20000));
        QList<QString> names;
        for (const auto &item : controller.preview())
            names.append(item.fileName);
        return names;
    }
    FileRule quarantineAll(const QString &name = QStringLiteral("All")) const
    {
        FileRule rule;
        rule.id = QUuid::createUuid();
        rule.name = name;
        rule.conditions = {FileRuleCondition::extensionIn({QStringLiteral("txt")})};
        rule.action = FileRuleAction::quarantine();
        return rule;
    }
    bool automated = false;
};

bool runnerIdle(FileRulesController &controller)
{
    return QTest::qWaitFor([&controller] { return !controller.runner().isRunning(); }, 20000);
}

// The rules the document on disk holds; none when it cannot be read.
QList<FileRule> storedRules()
{
    const auto stored = decodeDocument(rt::readAll(rulesDocumentPath()));
    return stored.ok() ? stored.value().rules : QList<FileRule>{};
}

TEST_F(RulesController, EditingKeepsPlacesSavesAndRefreshes)
{
    auto controller = make();
    const QList<FileRule> builtIn = controller->rules();
    FileRule edited = builtIn[2];
    edited.name = QStringLiteral("Edited");
    controller->upsert(edited);
    EXPECT_EQ(controller->rules()[2].name, QStringLiteral("Edited"));
    controller->addRule();
    controller->addRule();
    const auto &rules = controller->rules();
    ASSERT_EQ(rules.size(), builtIn.size() + 2);
    EXPECT_NE(rules[rules.size() - 1].id, rules[rules.size() - 2].id);
    EXPECT_EQ(rules.last().action, FileRuleAction::moveToFolder(paths.downloads + QStringLiteral("/Vellomar")));
    // Written by the runner's writer, beside the preview it queued next.
    ASSERT_TRUE(runnerIdle(*controller));
    const auto stored = decodeDocument(rt::readAll(rulesDocumentPath()));
    ASSERT_TRUE(stored.ok());
    EXPECT_EQ(stored.value().rules, controller->rules());

    QSignalSpy rulesChanged(controller.get(), &FileRulesController::rulesChanged);
    controller->moveRule(controller->rules().first().id, -1);
    controller->moveRule(controller->rules().last().id, +1);
    EXPECT_EQ(rulesChanged.count(), 0);
    const QUuid first = controller->rules()[0].id;
    controller->moveRule(first, +1);
    EXPECT_EQ(controller->rules()[1].id, first);

    controller->setInstallerAgeDays(0);
    EXPECT_EQ(controller->installerAgeDays(), 1);
    controller->setInstallerAgeDays(5000);
    EXPECT_EQ(controller->installerAgeDays(), 3650);
    controller->removeRule(kOldInstallersRuleID);
    EXPECT_EQ(controller->installerAgeDays(), 30);
}

TEST_F(RulesController, FoldersAreAddedOnceAndDownloadsStays)
{
    auto controller = make();
    const QString other = root() + QStringLiteral("/Other");
    QDir().mkpath(other);
    controller->addFolder(other + QStringLiteral("/."));
    controller->addFolder(other);
    ASSERT_EQ(controller->folders().size(), 2);
    EXPECT_EQ(controller->folders()[1].path, other);
    controller->removeFolder(kDownloadsFolderID);
    EXPECT_EQ(controller->folders().size(), 2);
    QSignalSpy foldersChanged(controller.get(), &FileRulesController::foldersChanged);
    controller->setAllFoldersPaused(true);
    EXPECT_EQ(foldersChanged.count(), 2);
    EXPECT_TRUE(controller->allFoldersPaused());
    controller->removeFolder(controller->folders()[1].id);
    EXPECT_EQ(controller->folders().size(), 1);
}

// The Quarantine folder and Vellomar's own folders could be watched: a pass then planned to
// move every quarantined file as if it were the user's.
TEST_F(RulesController, FoldersVellomarKeepsAreNeverWatched)
{
    const QString chosen = root() + QStringLiteral("/Chosen quarantine");
    QDir().mkpath(chosen);
    EXPECT_TRUE(core::QuarantineStore::setConfiguredFolderPath(chosen).ok());
    const auto giveBack = qScopeGuard([] { EXPECT_TRUE(core::QuarantineStore::setConfiguredFolderPath(std::nullopt).ok()); });
    const QStringList kept{core::QuarantineStore::defaultRoot(), core::QuarantineStore::defaultRoot() + QStringLiteral("/inner"),
                           platform::supportDirectory(), platform::configDirectory() + QStringLiteral("/Vellomar"),
                           platform::cacheDirectory() + QStringLiteral("/Vellomar"), chosen};
    for (const QString &folder : kept)
        QDir().mkpath(folder);
    const QString linkToQuarantine = root() + QStringLiteral("/link");
    ASSERT_TRUE(QFile::link(core::QuarantineStore::defaultRoot(), linkToQuarantine));
    {
        auto controller = make();
        for (const QString &folder : kept + QStringList{linkToQuarantine}) {
            controller->addFolder(folder);
            EXPECT_EQ(controller->folders().size(), 1) << folder.toStdString();
            EXPECT_EQ(controller->lastNotice(), keptByVellomarText(folder, core::realHomeDirectoryPath()));
        }
        controller->addFolder(root() + QStringLiteral("/Mine"));
        EXPECT_EQ(controller->folders().size(), 2) << "a folder of the user's own";
        EXPECT_TRUE(controller->takeSkippedFolderNotices().isEmpty());
    }
    // A stored rules file that names them: each is left out and named once.
    FileRulesDocument document{{quarantineAll()}, {}};
    document.folders.append(downloadsWatchedFolder(paths));
    for (const QString &folder : {chosen, platform::supportDirectory()})
        document.folders.append(WatchedFolder{QUuid::createUuid(), folder, true, false, true});
    ASSERT_TRUE(writeRulesDocument(rulesDocumentPath(), document).ok());
    auto controller = make();
    ASSERT_EQ(controller->folders().size(), 1);
    EXPECT_EQ(controller->folders()[0].id, kDownloadsFolderID);
    EXPECT_EQ(controller->takeSkippedFolderNotices(),
              (QStringList{keptByVellomarText(chosen, core::realHomeDirectoryPath()),
                           keptByVellomarText(platform::supportDirectory(), core::realHomeDirectoryPath())}));
    EXPECT_TRUE(controller->takeSkippedFolderNotices().isEmpty()) << "once";
}

// Folders that received parked files ("Move to Folder…" puts them on record) or were once
// chosen as the Quarantine folder stay the user's to watch; Downloads is always watched. Only
// the folder chosen now is kept, at and below it, while it is not the home or a standard one.
TEST_F(RulesController, OnlyTheQuarantineFolderChosenNowIsKeptFromWatching)
{
    const auto giveBack = qScopeGuard([] { EXPECT_TRUE(core::QuarantineStore::setConfiguredFolderPath(std::nullopt).ok()); });
    // "Move to Folder…" puts each folder it parks files in on record.
    for (const QString &folder : {paths.documents, paths.downloads}) {
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(core::QuarantineStore::registerStoreFolder(folder).ok());
    }
    // The home chosen, then given back.
    ASSERT_TRUE(core::QuarantineStore::setConfiguredFolderPath(platform::HomeLayout::userHome()).ok());
    {
        auto controller = make();
        controller->addFolder(paths.documents);
        ASSERT_EQ(controller->folders().size(), 2) << controller->lastNotice().value_or(QString()).toStdString();
        EXPECT_EQ(controller->folders()[1].path, paths.documents);
    }
    ASSERT_TRUE(core::QuarantineStore::setConfiguredFolderPath(std::nullopt).ok());
    {
        auto controller = make();
        controller->addFolder(root() + QStringLiteral("/Projects"));
        EXPECT_EQ(controller->folders().size(), 3) << controller->lastNotice().value_or(QString()).toStdString();
    }
    // The next start watches all three, Downloads first.
    {
        auto controller = make();
        ASSERT_EQ(controller->folders().size(), 3);
        EXPECT_EQ(controller->folders()[0].id, kDownloadsFolderID);
        EXPECT_TRUE(controller->takeSkippedFolderNotices().isEmpty());
    }
    // A folder chosen now: kept at and below it, never above it; Downloads chosen stays watched.
    const QString parked = root() + QStringLiteral("/Parked");
    ASSERT_TRUE(QDir().mkpath(parked + QStringLiteral("/inner")));
    ASSERT_TRUE(core::QuarantineStore::setConfiguredFolderPath(parked).ok());
    {
        auto controller = make();
        for (const QString &folder : QStringList{parked, parked + QStringLiteral("/inner")}) {
            controller->addFolder(folder);
            EXPECT_EQ(controller->lastNotice(), keptByVellomarText(folder, core::realHomeDirectoryPath()));
        }
        EXPECT_EQ(controller->folders().size(), 3);
        controller->addFolder(root() + QStringLiteral("/Beside"));
        EXPECT_EQ(controller->folders().size(), 4);
    }
    ASSERT_TRUE(core::QuarantineStore::setConfiguredFolderPath(paths.downloads).ok());
    auto controller = make();
    ASSERT_FALSE(controller->folders().isEmpty());
    EXPECT_EQ(controller->folders()[0].id, kDownloadsFolderID);
}

TEST_F(RulesController, APausedFolderIsPreviewedButNotPassedAndADisabledOneIsNeither)
{
    auto controller = make();
    rt::writeAll(paths.downloads + QStringLiteral("/a.txt"), "a");
    controller->importDocument({quarantineAll()}, {});
    EXPECT_EQ(previewNames(*controller), QList<QString>{QStringLiteral("a.txt")});
    controller->setFolderPaused(kDownloadsFolderID, true);
    EXPECT_EQ(previewNames(*controller).size(), 1);
    EXPECT_TRUE(controller->activeFolders(true).isEmpty());
    controller->setFolderEnabled(kDownloadsFolderID, false);
    EXPECT_TRUE(previewNames(*controller).isEmpty());
    EXPECT_TRUE(controller->activeFolders(false).isEmpty());
}

TEST_F(RulesController, WatchingTicksTheAutomaticPassAndStopsWhenSwitchedOff)
{
    auto controller = make();
    rt::writeAll(paths.downloads + QStringLiteral("/a.txt"), "a");
    controller->importDocument({quarantineAll()}, {});
    controller->publishPreview({});
    int passes = 0;
    controller->setAutomaticPass([&passes] { ++passes; });
    controller->setWatching(true);
    // The preview is refreshed at once, the first pass comes one interval later.
    EXPECT_TRUE(controller->isPlanningPreview());
    EXPECT_EQ(passes, 0);
    EXPECT_EQ(previewNames(*controller).size(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return passes >= 3; }, 30000));
    controller->setWatching(false);
    // No pass may follow: passes come only from the watch timer, and it is stopped.
    EXPECT_FALSE(controller->isWatchTimerRunning());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !controller->runner().isRunning(); }, 20000));
    EXPECT_FALSE(storedWatching(false, false));
    // Without a pass installed a tick refreshes the preview.
    controller->setAutomaticPass({});
    controller->setWatching(true);
    controller->publishPreview({});
    EXPECT_TRUE(QTest::qWaitFor([&] { return !controller->preview().isEmpty(); }, 30000));
}

// The switch wrote its preference and synced it on the main thread: on a busy disk turning
// watching on froze the window for half a second, and a safety switch or "Reopen at login"
// for as long as the preferences file took to sync. Each write waits its turn on the rules'
// worker, in the order switched, and still lands when the runner stops before it ran.
TEST_F(RulesController, SwitchesAreStoredOnTheWorkerAndNeverDropped)
{
    FileRulesTrustSettings silent;
    silent.silentFileMoves = true;
    const struct {
        const char *name;
        std::function<void(FileRulesController &, bool)> flip;
        std::function<bool(const FileRulesController &)> shown;
        std::function<bool()> stored;
    } switches[] = {
        {"watching", [](FileRulesController &c, bool on) { c.setWatching(on); },
         [](const FileRulesController &c) { return c.isWatching(); }, [] { return storedWatching(false, false); }},
        {"silent moves", [silent](FileRulesController &c, bool on) { c.setTrust(on ? silent : FileRulesTrustSettings{}); },
         [](const FileRulesController &c) { return c.trust().silentFileMoves; }, [] { return loadTrust().silentFileMoves; }},
        {"reopen at login", [](FileRulesController &c, bool on) { c.setReopenAtLogin(on); },
         [](const FileRulesController &c) { return c.reopenAtLogin(); }, [] { return storedReopenAtLogin(false); }},
    };
    for (const auto &each : switches) {
        SCOPED_TRACE(each.name);
        auto controller = make();
        QSemaphore running;
        QSemaphore release;
        controller->runner().run(controller.get(), [&] { running.release(); release.acquire(); return 0; }, [](int) {});
        ASSERT_TRUE(running.tryAcquire(1, 20000));
        each.flip(*controller, true);
        EXPECT_TRUE(each.shown(*controller));
        EXPECT_FALSE(each.stored()) << "stored on the window's thread";
        each.flip(*controller, false);
        each.flip(*controller, true);
        release.release();
        // At once: what was queued is dropped, but not the switches' writes.
        controller.reset();
        EXPECT_TRUE(each.stored());
        auto again = make();
        each.flip(*again, false);
        again.reset();
        ASSERT_FALSE(each.stored());
    }
}

TEST_F(RulesController, StartResumesWatchingAndTheTrashTimer)
{
    ASSERT_TRUE(storeWatching(true).ok());
    FileRulesTrustSettings trust;
    trust.autoEmptyTrash = true;
    ASSERT_TRUE(saveTrust(trust).ok());
    auto controller = make();
    int trashPasses = 0;
    controller->setTrashPass([&trashPasses] { ++trashPasses; });
    platform::RecordingNotificationCenter center;
    controller->setNotificationCenter(&center);
    controller->start();
    EXPECT_TRUE(controller->isWatchTimerRunning());
    EXPECT_TRUE(controller->isTrashTimerRunning());
    EXPECT_EQ(trashPasses, 1);
    EXPECT_EQ(center.queries, 1);
    // Any trust change runs the Trash pass again and restarts its period; off removes it.
    trust.dryRunOnly = true;
    controller->setTrust(trust);
    EXPECT_EQ(trashPasses, 2);
    trust.autoEmptyTrash = false;
    controller->setTrust(trust);
    EXPECT_EQ(trashPasses, 2);
    EXPECT_FALSE(controller->isTrashTimerRunning());
    controller->setNotificationCenter(nullptr);
    controller.reset();
    EXPECT_EQ(loadTrust(), trust);
}

TEST_F(RulesController, AutomatedRunsStartNoTrashPassAndLeaveTheLoginItem)
{
    automated = true;
    FileRulesTrustSettings trust;
    trust.autoEmptyTrash = true;
    ASSERT_TRUE(saveTrust(trust).ok());
    platform::LoginItem login(root() + QStringLiteral("/autostart/vellomar.desktop"), QStringLiteral("/usr/bin/vellomar"));
    auto controller = make();
    controller->setLoginItem(&login);
    int trashPasses = 0;
    controller->setTrashPass([&trashPasses] { ++trashPasses; });
    controller->start();
    controller->setReopenAtLogin(true);
    EXPECT_EQ(trashPasses, 0);
    EXPECT_FALSE(controller->isTrashTimerRunning());
    EXPECT_FALSE(login.isRegistered());
}

TEST_F(RulesController, ReopenAtLoginWritesTheAutostartEntrySharedWithTheMonitor)
{
    const QString entry = root() + QStringLiteral("/autostart/vellomar.desktop");
    platform::LoginItem login(entry, QStringLiteral("/opt/Vellomar App/vellomar"));
    auto controller = make();
    controller->setLoginItem(&login);
    controller->setReopenAtLogin(true);
    EXPECT_TRUE(QFile::exists(entry));
    EXPECT_TRUE(rt::readAll(entry).contains("Exec=\"/opt/Vellomar App/vellomar\""));
    EXPECT_EQ(controller->loginItemMessage(), QStringLiteral("Vellomar will reopen at login so folder watching can resume."));
    // While the monitor wants the entry, switching off keeps it and the message.
    ASSERT_TRUE(login.want(platform::LoginItemOwner::stabilityMonitor).ok());
    controller->setReopenAtLogin(false);
    EXPECT_TRUE(QFile::exists(entry));
    EXPECT_FALSE(controller->loginItemMessage().isEmpty());
    ASSERT_TRUE(login.release(platform::LoginItemOwner::stabilityMonitor).ok());
    controller->setReopenAtLogin(true);
    controller->setReopenAtLogin(false);
    EXPECT_FALSE(QFile::exists(entry));
    EXPECT_TRUE(controller->loginItemMessage().isEmpty());
    controller.reset();
    EXPECT_FALSE(storedReopenAtLogin(false));
}

TEST_F(RulesController, ABurstOfFilingGivesOneNotification)
{
    auto controller = make();
    platform::RecordingNotificationCenter center;
    controller->setNotificationCenter(&center);
    FileRuleNotifier &notifier = controller->notifier();
    notifier.noteFilesMoved(2);
    notifier.noteFilesMoved(3);
    notifier.noteFilesMoved(0);
    notifier.noteFilesMoved(-4);
    EXPECT_EQ(notifier.pendingCount(), 5);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !center.posts.isEmpty(); }, 30000));
    // No second post may follow: nothing is left pending, and every query was answered.
    EXPECT_EQ(notifier.pendingCount(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return center.answered == center.queries; }, 30000));
    ASSERT_EQ(center.posts.size(), 1);
    EXPECT_EQ(center.posts[0], std::make_pair(QStringLiteral("Files filed"),
                                              QStringLiteral("Vellomar moved 5 files from your watched folders.")));
    notifier.noteFilesMoved(1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return center.posts.size() == 2; }, 30000));
    EXPECT_EQ(center.posts[1].second, QStringLiteral("Vellomar moved 1 file from your watched folders."));
    // Without a server nothing is shown.
    center.serverAvailable = false;
    const int asked = center.queries;
    notifier.postTrashNotification(QStringLiteral("Emptied 1 Trash item · 2 KB"));
    // What must not happen is a post: wait for the answer that decides it.
    EXPECT_EQ(center.queries, asked + 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return center.answered == center.queries; }, 30000));
    EXPECT_EQ(center.posts.size(), 2);
    controller->setNotificationCenter(nullptr);
}

TEST_F(RulesController, ExportThenImportGivesTheSameRulesAndFolders)
{
    auto controller = make();
    controller->addFolder(root());
    const QByteArray data = FileRulesController::exportData(controller->rules(), controller->folders());
    EXPECT_TRUE(data.contains("\n  "));
    const auto imported = FileRulesController::decodeImport(data, paths);
    ASSERT_TRUE(imported.ok());
    EXPECT_EQ(imported.value().rules, controller->rules());
    EXPECT_EQ(imported.value().folders, controller->folders());
    // From another account: Downloads follows this one.
    FileRulePaths elsewhere = paths;
    elsewhere.downloads = QStringLiteral("/home/other/Downloads");
    const auto moved = FileRulesController::decodeImport(FileRulesController::exportData(controller->rules(), controller->folders()), elsewhere);
    ASSERT_TRUE(moved.ok());
    EXPECT_EQ(moved.value().folders[0].path, elsewhere.downloads);
    EXPECT_EQ(moved.value().folders[1].path, root());
}

TEST_F(RulesController, ImportsThatHoldNoRulesFailAndChangeNothing)
{
    for (const QByteArray &data : {QByteArray("{\"rules\":[],\"folders\":[]}"), QByteArray("[]"), QByteArray("{")}) {
        const auto imported = FileRulesController::decodeImport(data, paths);
        EXPECT_FALSE(imported.ok()) << data.toStdString();
        if (!imported.ok()) {
            EXPECT_FALSE(imported.error().message.isEmpty());
        }
    }
    auto controller = make();
    const QList<FileRule> three{quarantineAll(QStringLiteral("1")), quarantineAll(QStringLiteral("2")), quarantineAll(QStringLiteral("3"))};
    const auto document = nlohmann::json::parse(encodeDocument({three, {}}).toStdString());
    const auto imported = FileRulesController::decodeImport(QByteArray::fromStdString(document.at("rules").dump()), paths);
    ASSERT_TRUE(imported.ok());
    controller->importDocument(imported.value().rules, imported.value().folders);
    EXPECT_EQ(controller->rules(), three);
    EXPECT_EQ(controller->folders(), QList<WatchedFolder>{downloadsWatchedFolder(paths)});
}

// An imported folder list cannot open folders the user never chose on this computer.
TEST_F(RulesController, AnImportedFolderIsNotWalkedUntilAddedAgain)
{
    auto controller = make();
    const QString foreign = root() + QStringLiteral("/Foreign");
    rt::writeAll(foreign + QStringLiteral("/secret.txt"), "s");
    const WatchedFolder imported{QUuid::createUuid(), foreign, true, false, false};
    controller->importDocument({quarantineAll()}, {downloadsWatchedFolder(paths), imported});
    EXPECT_TRUE(previewNames(*controller).isEmpty());
    // Adding it again grants it; the next refresh (a tick, an edit) walks it.
    controller->addFolder(foreign);
    EXPECT_EQ(controller->folders().size(), 2);
    (void)controller->refreshPreview();
    EXPECT_EQ(previewNames(*controller), QList<QString>{QStringLiteral("secret.txt")});
}

TEST_F(RulesController, TheSampleTestTellsWhichRulesApply)
{
    auto controller = make();
    FileRule continuing = quarantineAll(QStringLiteral("first"));
    continuing.stopAfterMatch = false;
    controller->importDocument({continuing, quarantineAll(QStringLiteral("second"))}, {});
    const QString sample = root() + QStringLiteral("/sample.txt");
    rt::writeAll(sample, "x");
    controller->previewSample(sample);
    EXPECT_EQ(controller->samplePreview().size(), 2);
    EXPECT_EQ(controller->lastNotice(), QStringLiteral("2 rules would apply to “sample.txt”."));
    const QString other = root() + QStringLiteral("/sample.png");
    rt::writeAll(other, "x");
    controller->previewSample(other);
    EXPECT_EQ(controller->lastNotice(), QStringLiteral("No rule matches “sample.png”."));
    // A dropped folder is named by its last component, however many slashes end its path.
    for (const QString &folder : QStringList{paths.downloads, paths.downloads + "/", paths.downloads + "//"}) {
        controller->clearSample();
        controller->previewSample(folder);
        EXPECT_EQ(controller->sampleFileName(), QStringLiteral("Downloads")) << folder.toStdString();
        EXPECT_EQ(controller->lastNotice(), QStringLiteral("Couldn’t read that file."));
    }
    controller->clearSample();
    EXPECT_FALSE(controller->sampleFileName());
}

// A damaged rules file survives the first save after it was found, also when it could not be
// set aside at start: the save tries again first and never writes over it. Both on the runner.
TEST_F(RulesController, ADamagedRulesFileOutlivesTheNextSave)
{
    for (const bool setAsideAtStart : {true, false}) {
        SCOPED_TRACE(setAsideAtStart ? "set aside at start" : "left in place at start");
        QDir(rulesSupportDirectory()).removeRecursively();
        rt::writeAll(rulesDocumentPath(), "{ damaged");
        std::optional<platform::FaultPlan> faults;
        if (!setAsideAtStart) {
            faults.emplace();
            // At start, then at the first save.
            faults->failOperation(platform::FileOperation::Rename, QStringLiteral("file-rules.json"), EACCES, 1, 2);
        }
        const auto keptFiles = [] {
            return QDir(rulesSupportDirectory()).entryList({QStringLiteral("file-rules.json.unreadable-*")});
        };
        auto controller = make();
        ASSERT_EQ(keptFiles().size(), setAsideAtStart ? 1 : 0);
        if (!setAsideAtStart) {
            controller->addRule();
            ASSERT_TRUE(runnerIdle(*controller));
            EXPECT_EQ(rt::readAll(rulesDocumentPath()), QByteArray("{ damaged")) << "written over the damaged file";
            EXPECT_TRUE(QTest::qWaitFor([&] { return controller->lastNotice() && controller->lastNotice()->contains(
                                                         QStringLiteral("couldn’t be kept aside")); }, 20000))
                << controller->lastNotice().value_or(QString()).toStdString();
            EXPECT_TRUE(keptFiles().isEmpty());
        }
        controller->addRule();
        ASSERT_TRUE(runnerIdle(*controller));
        const QStringList kept = keptFiles();
        ASSERT_EQ(kept.size(), 1);
        EXPECT_EQ(rt::readAll(rulesSupportDirectory() + QLatin1Char('/') + kept[0]), QByteArray("{ damaged"));
        const auto stored = decodeDocument(rt::readAll(rulesDocumentPath()));
        ASSERT_TRUE(stored.ok());
        EXPECT_EQ(stored.value().rules, controller->rules());
    }
}

// A full disk lost rule edits without a word: the save now tells the user why it failed.
TEST_F(RulesController, AFailedSaveIsShownWithItsReason)
{
    auto controller = make();
    ASSERT_TRUE(runnerIdle(*controller));
    const QByteArray before = rt::readAll(rulesDocumentPath());
    {
        platform::FaultPlan faults;
        faults.failOperation(platform::FileOperation::Write, QStringLiteral("file-rules.json"), ENOSPC);
        controller->addRule();
        ASSERT_TRUE(runnerIdle(*controller));
        EXPECT_EQ(faults.failuresInjected(), 1);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->lastNotice().has_value(); }, 20000));
    EXPECT_TRUE(controller->lastNotice()->contains(QStringLiteral("Couldn’t save the rules")));
    EXPECT_TRUE(controller->lastNotice()->contains(QString::fromLocal8Bit(std::strerror(ENOSPC))))
        << controller->lastNotice()->toStdString();
    EXPECT_EQ(rt::readAll(rulesDocumentPath()), before);
    // The next edit with room again saves everything, the earlier rule included.
    controller->addRule();
    ASSERT_TRUE(runnerIdle(*controller));
    const auto stored = decodeDocument(rt::readAll(rulesDocumentPath()));
    ASSERT_TRUE(stored.ok());
    EXPECT_EQ(stored.value().rules, controller->rules());
}

// Every edit of a rule or a watched folder wrote the whole rules document, with its syncs, on
// the window's thread: on a busy disk each click on the File screen froze the window. The
// document is written on the rules' worker; the lists change at once, and the document ends
// with the edit.
TEST_F(RulesController, EditsWriteTheRulesDocumentOffTheWindowsThread)
{
    const QString other = root() + QStringLiteral("/Other");
    QDir().mkpath(other);
    const auto folderAt = [](const FileRulesController &c, const QString &path) {
        for (const WatchedFolder &folder : c.folders())
            if (folder.path == path)
                return folder.id;
        return QUuid();
    };
    const struct {
        const char *name;
        std::function<void(FileRulesController &)> edit;
    } edits[] = {
        {"add a rule", [](FileRulesController &c) { c.addRule(); }},
        {"change a rule",
         [](FileRulesController &c) {
             FileRule rule = c.rules().last();
             rule.name = QStringLiteral("Renamed");
             c.upsert(rule);
         }},
        {"save a new rule", [this](FileRulesController &c) { c.upsert(quarantineAll(QStringLiteral("From the editor"))); }},
        {"move a rule", [](FileRulesController &c) { c.moveRule(c.rules().first().id, +1); }},
        {"switch a rule off", [](FileRulesController &c) { c.setRuleEnabled(c.rules().first().id, false); }},
        {"installer age", [](FileRulesController &c) { c.setInstallerAgeDays(12); }},
        {"remove a rule", [](FileRulesController &c) { c.removeRule(c.rules().last().id); }},
        {"add a folder", [other](FileRulesController &c) { c.addFolder(other); }},
        {"include subfolders", [&](FileRulesController &c) { c.setFolderIncludesSubfolders(folderAt(c, other), true); }},
        {"pause a folder", [](FileRulesController &c) { c.setFolderPaused(kDownloadsFolderID, true); }},
        {"switch a folder off", [&](FileRulesController &c) { c.setFolderEnabled(folderAt(c, other), false); }},
        {"pause all", [](FileRulesController &c) { c.setAllFoldersPaused(true); }},
        {"remove a folder", [&](FileRulesController &c) { c.removeFolder(folderAt(c, other)); }},
        {"import", [this](FileRulesController &c) { (void)c.importDocument({quarantineAll()}, {downloadsWatchedFolder(paths)}); }},
    };
    auto controller = make();
    ASSERT_TRUE(runnerIdle(*controller));
    for (const auto &each : edits) {
        SCOPED_TRACE(each.name);
        const QList<FileRule> rulesBefore = controller->rules();
        const QList<WatchedFolder> foldersBefore = controller->folders();
        QStringList written;
        {
            vellomar::testing::MainThreadFileWrites writes;
            each.edit(*controller);
            written = writes.paths();
        }
        EXPECT_EQ(written, QStringList()) << "written or synced on the window's thread";
        EXPECT_TRUE(controller->rules() != rulesBefore || controller->folders() != foldersBefore) << "not shown at once";
        ASSERT_TRUE(runnerIdle(*controller));
        const auto stored = decodeDocument(rt::readAll(rulesDocumentPath()));
        ASSERT_TRUE(stored.ok());
        EXPECT_EQ(stored.value().rules, controller->rules());
        EXPECT_EQ(stored.value().folders, controller->folders());
    }
}

// Edits made while the rules' worker is busy (a pass, a slow disk) wait their turn: the
// document ends with the last of them, and one made just before the controller ends (the
// application quits) is written before it is gone.
TEST_F(RulesController, TheRulesDocumentEndsWithTheLastEditEvenWhenTheControllerEnds)
{
    auto controller = make();
    ASSERT_TRUE(runnerIdle(*controller));
    for (const bool endsAtOnce : {false, true}) {
        SCOPED_TRACE(endsAtOnce ? "the controller ends" : "the worker goes on");
        const QList<FileRule> before = controller->rules();
        ASSERT_EQ(storedRules(), before);
        QSemaphore running;
        QSemaphore release;
        controller->runner().run(controller.get(), [&] { running.release(); release.acquire(); return 0; }, [](int) {});
        ASSERT_TRUE(running.tryAcquire(1, 20000));
        QStringList written;
        {
            vellomar::testing::MainThreadFileWrites writes;
            controller->addRule();
            controller->moveRule(controller->rules().last().id, -1);
            controller->removeRule(controller->rules().first().id);
            written = writes.paths();
        }
        const QList<FileRule> last = controller->rules();
        EXPECT_EQ(written, QStringList()) << "written on the window's thread";
        release.release();
        if (endsAtOnce)
            controller.reset();
        else
            ASSERT_TRUE(runnerIdle(*controller));
        EXPECT_EQ(storedRules(), last);
    }
}

// A pass may run for minutes. An edit made meanwhile (a rule switched off or removed) is written
// at once, beside it, never behind it: a process ended before the pass is done would lose it,
// and the rule would file again at the next start.
TEST_F(RulesController, AnEditDuringAPassIsWrittenWithoutWaitingForIt)
{
    auto controller = make();
    ASSERT_TRUE(runnerIdle(*controller));
    QSemaphore running;
    QSemaphore release;
    controller->runner().run(controller.get(), [&] { running.release(); release.acquire(); return 0; }, [](int) {});
    auto endPass = qScopeGuard([&release] { release.release(); });
    ASSERT_TRUE(running.tryAcquire(1, 20000));
    const struct {
        const char *name;
        std::function<void(FileRulesController &)> edit;
    } edits[] = {
        {"switch a rule off", [](FileRulesController &c) { c.setRuleEnabled(c.rules().first().id, false); }},
        {"remove a rule", [](FileRulesController &c) { c.removeRule(c.rules().last().id); }},
        {"switch another rule off", [](FileRulesController &c) { c.setRuleEnabled(c.rules().last().id, false); }},
    };
    for (const auto &each : edits) {
        SCOPED_TRACE(each.name);
        QStringList written;
        {
            vellomar::testing::MainThreadFileWrites writes;
            each.edit(*controller);
            written = writes.paths();
        }
        EXPECT_EQ(written, QStringList()) << "written on the window's thread";
        EXPECT_TRUE(QTest::qWaitFor([&] { return storedRules() == controller->rules(); }, 10000))
            << "the edit waited for the pass";
    }
    EXPECT_TRUE(controller->runner().isRunning());
    endPass.dismiss();
    release.release();
    ASSERT_TRUE(runnerIdle(*controller));
    EXPECT_EQ(storedRules(), controller->rules());
}

// A rules document that cannot be written is told in the notice line, on the window's thread,
// once however many edits failed while the disk stayed full.
TEST_F(RulesController, ARulesDocumentThatCannotBeWrittenIsToldOnce)
{
    auto controller = make();
    ASSERT_TRUE(runnerIdle(*controller));
    QSignalSpy notices(controller.get(), &FileRulesController::lastNoticeChanged);
    std::atomic<int> failedOnWindow = 0;
    std::atomic<int> failed = 0;
    {
        platform::ScopedFaultHandler full([&](platform::FileOperation operation, const QString &path) {
            if (operation != platform::FileOperation::Write || !path.contains(QStringLiteral("file-rules.json")))
                return 0;
            ++failed;
            if (QThread::currentThread() == QCoreApplication::instance()->thread())
                ++failedOnWindow;
            return ENOSPC;
        });
        controller->addRule();
        controller->setRuleEnabled(controller->rules().last().id, false);
        ASSERT_TRUE(runnerIdle(*controller));
        controller->addRule();
        ASSERT_TRUE(runnerIdle(*controller));
    }
    EXPECT_EQ(failedOnWindow.load(), 0);
    EXPECT_GE(failed.load(), 2);
    QCoreApplication::processEvents(); // would deliver a second notice
    ASSERT_EQ(notices.size(), 1);
    ASSERT_TRUE(controller->lastNotice());
    EXPECT_TRUE(controller->lastNotice()->contains(QStringLiteral("Couldn’t save the rules")));
    EXPECT_TRUE(controller->lastNotice()->contains(QString::fromLocal8Bit(std::strerror(ENOSPC))));
}

// An unreadable rules file became the built-in rules and, with watching on, filing started at
// once. The notice names the file kept aside and watching stays off until turned on again.
TEST_F(RulesController, AnUnreadableRulesFilePausesWatchingAndNamesTheKeptFile)
{
    for (const bool canSetAside : {true, false}) {
        SCOPED_TRACE(canSetAside ? "set aside" : "left in place");
        QDir(rulesSupportDirectory()).removeRecursively();
        ASSERT_TRUE(storeWatching(true).ok());
        rt::writeAll(rulesDocumentPath(), "{ damaged");
        std::optional<platform::FaultPlan> faults;
        if (!canSetAside) {
            faults.emplace();
            faults->failOperation(platform::FileOperation::Rename, QStringLiteral("file-rules.json"), EACCES);
        }
        auto controller = make();
        controller->start();
        EXPECT_FALSE(controller->isWatching());
        EXPECT_FALSE(controller->isWatchTimerRunning());
        const QStringList kept = QDir(rulesSupportDirectory()).entryList({QStringLiteral("file-rules.json.unreadable-*")});
        ASSERT_EQ(kept.size(), canSetAside ? 1 : 0);
        ASSERT_TRUE(controller->lastNotice());
        EXPECT_TRUE(controller->lastNotice()->contains(canSetAside ? kept[0] : QStringLiteral("file-rules.json")))
            << controller->lastNotice()->toStdString();
        EXPECT_TRUE(controller->lastNotice()->contains(QStringLiteral("Watching is paused")));
        faults.reset();
        controller->setWatching(true);
        EXPECT_TRUE(controller->isWatchTimerRunning());
        controller->setWatching(false);
    }
}

TEST_F(RulesController, BusyLastsUntilTheLastPassEnds)
{
    auto controller = make();
    QSignalSpy busy(controller.get(), &FileRulesController::isBusyChanged);
    controller->beginPass();
    controller->beginPass();
    controller->endPass();
    EXPECT_TRUE(controller->isBusy());
    controller->endPass();
    EXPECT_FALSE(controller->isBusy());
    EXPECT_EQ(busy.count(), 2);
}

// The preview is planned on the runner while the user keeps editing: a plan made before the
// latest edit must never be shown, not even for a moment (it showed a deleted rule's files).
TEST_F(RulesController, APreviewPlannedBeforeAnEditIsDropped)
{
    auto controller = make();
    rt::writeAll(paths.downloads + QStringLiteral("/a.txt"), "a");
    const FileRule rule = quarantineAll();
    controller->importDocument({rule}, {});
    ASSERT_EQ(previewNames(*controller), QList<QString>{QStringLiteral("a.txt")});
    controller->publishPreview({});

    // Hold the runner so the first re-plan is still waiting when the edit comes.
    QSemaphore running;
    QSemaphore release;
    controller->runner().run(controller.get(), [&] { running.release(); release.acquire(); return 0; }, [](int) {});
    ASSERT_TRUE(running.tryAcquire(1, 20000));
    int shown = 0;
    QObject::connect(controller.get(), &FileRulesController::previewChanged, controller.get(), [&] { ++shown; });
    const QFuture<void> older = controller->refreshPreview();
    controller->removeRule(rule.id);
    release.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return older.isFinished() && !controller->isPlanningPreview(); }, 20000));
    EXPECT_EQ(shown, 0) << "the older plan was shown";
    EXPECT_TRUE(controller->preview().isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !controller->runner().isRunning(); }, 20000));
}

// A new preview resets the list, losing its scroll position and selection: a plan that finds
// the same files must leave it alone. Plans are compared with the preview on the rules' worker.
TEST_F(RulesController, ARePlanChangesThePreviewOnlyWhenItFindsSomethingElse)
{
    auto controller = make();
    rt::writeAll(paths.downloads + QStringLiteral("/a.txt"), "a");
    controller->importDocument({quarantineAll()}, {});
    ASSERT_EQ(previewNames(*controller), QList<QString>{QStringLiteral("a.txt")});
    QSignalSpy shown(controller.get(), &FileRulesController::previewChanged);
    const struct {
        const char *name;
        QString added;
        int changes;
        QList<QString> names;
    } cases[] = {
        {"the same files", QString(), 0, {QStringLiteral("a.txt")}},
        {"one more file", QStringLiteral("b.txt"), 1, {QStringLiteral("a.txt"), QStringLiteral("b.txt")}},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        shown.clear();
        if (!testCase.added.isEmpty())
            rt::writeAll(paths.downloads + QLatin1Char('/') + testCase.added, "b");
        const QFuture<void> planned = controller->refreshPreview();
        ASSERT_TRUE(QTest::qWaitFor([&] { return planned.isFinished(); }, 20000));
        EXPECT_EQ(shown.count(), testCase.changes);
        QList<QString> names = previewNames(*controller);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, testCase.names);
    }
}

QList<FileRuleActivityEntry> activityBatch(int count, const QString &name)
{
    QList<FileRuleActivityEntry> entries;
    for (int index = 0; index < count; ++index)
        entries.append({QUuid::createUuid(), QDateTime::currentDateTime(), name + QString::number(index),
                        QStringLiteral("/p"), QStringLiteral("r"), QStringLiteral("s")});
    return entries;
}

TEST_F(RulesController, TheLogKeepsTheNewest200)
{
    auto controller = make();
    controller->appendActivity(activityBatch(198, QStringLiteral("old")));
    const auto fresh = activityBatch(5, QStringLiteral("new"));
    controller->appendActivity(fresh);
    ASSERT_EQ(controller->activity().size(), 200);
    EXPECT_EQ(controller->activity().mid(0, 5), fresh);
    EXPECT_EQ(controller->activity().last().fileName, QStringLiteral("old194"));
    ASSERT_TRUE(runnerIdle(*controller));
    EXPECT_EQ(readActivityLog(activityLogPath()), controller->activity());
    QFile::remove(activityLogPath());
    controller->appendActivity({});
    ASSERT_TRUE(runnerIdle(*controller));
    EXPECT_FALSE(QFile::exists(activityLogPath()));
}

// The log's write dropped its failure: it is said once when writing starts to fail, and said
// again only after a write went through in between.
TEST_F(RulesController, ALogThatCannotBeWrittenIsSaidOnceWithItsReason)
{
    auto controller = make();
    QSignalSpy failed(controller.get(), &FileRulesController::writeFailed);
    const auto logWhileFull = [&](const QString &name) {
        platform::FaultPlan faults;
        faults.failOperation(platform::FileOperation::Write, QStringLiteral("file-rules-log"), ENOSPC);
        controller->appendActivity(activityBatch(1, name + QStringLiteral("-a")));
        controller->appendActivity(activityBatch(1, name + QStringLiteral("-b")));
        ASSERT_TRUE(runnerIdle(*controller));
        EXPECT_EQ(faults.failuresInjected(), 2);
    };
    logWhileFull(QStringLiteral("full"));
    ASSERT_TRUE(QTest::qWaitFor([&failed] { return !failed.isEmpty(); }, 10000));
    QCoreApplication::processEvents(); // would deliver a second report
    ASSERT_EQ(failed.size(), 1);
    const QString message = failed.first().first().toString();
    EXPECT_TRUE(message.contains(QStringLiteral("activity log"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QString::fromLocal8Bit(std::strerror(ENOSPC)))) << message.toStdString();

    controller->appendActivity(activityBatch(1, QStringLiteral("room")));
    ASSERT_TRUE(runnerIdle(*controller));
    QCoreApplication::processEvents();
    EXPECT_EQ(failed.size(), 1);
    EXPECT_EQ(readActivityLog(activityLogPath()), controller->activity());

    logWhileFull(QStringLiteral("again"));
    ASSERT_TRUE(QTest::qWaitFor([&failed] { return failed.size() == 2; }, 10000));
}

// The log was written on the window's thread: a slow disk stalled it after every pass that filed
// something. Written on the runner, the last write holds the log as shown, even one queued at
// the controller's end.
TEST_F(RulesController, TheLogIsWrittenOnTheRunnerInTheOrderLogged)
{
    auto controller = make();
    vellomar::testing::HeldFileOperation hold([](platform::FileOperation, const QString &path) {
        return path.contains(QStringLiteral("file-rules-log"));
    });
    controller->appendActivity(activityBatch(3, QStringLiteral("first")));
    ASSERT_TRUE(hold.waitUntilHeld());
    EXPECT_TRUE(vellomar::testing::servesAQueuedEvent());
    controller->appendActivity(activityBatch(2, QStringLiteral("second")));
    const QList<FileRuleActivityEntry> shown = controller->activity();
    ASSERT_EQ(shown.size(), 5);
    hold.release();
    controller.reset();
    EXPECT_FALSE(hold.onMainThread());
    EXPECT_TRUE(hold.releasedInTime()) << "the hold gave up: the main thread was inside the write";
    EXPECT_EQ(readActivityLog(activityLogPath()), shown);
}

// A pass drops a restored file that changed on the rules' worker, and stores the rest there:
// a failure to store them was said from that thread, racing the window's thread over which
// failures were said already. It is said on the controller's thread.
TEST_F(RulesController, RestoredFilesThatCannotBeStoredAreSaidOnTheControllersThread)
{
    auto controller = make();
    const QString path = paths.downloads + QStringLiteral("/restored.txt");
    rt::writeAll(path, "as restored");
    const QUuid rule = QUuid::createUuid();
    controller->heldBack().noteRestored(path, rule);
    ASSERT_TRUE(controller->heldBack().isRestoredFor(path, rule));
    rt::writeAll(path, "changed since it was restored");

    QList<QThread *> saidOn;
    QObject::connect(
        controller.get(), &FileRulesController::writeFailed, controller.get(),
        [&saidOn](const QString &) { saidOn.append(QThread::currentThread()); }, Qt::DirectConnection);
    {
        platform::FaultPlan faults;
        faults.failOperation(platform::FileOperation::Write, QStringLiteral("file-rules-restored"), ENOSPC);
        std::unique_ptr<QThread> pass(QThread::create([&controller] { (void)controller->heldBack().itemsToApply({}, false); }));
        pass->start();
        ASSERT_TRUE(pass->wait(20000));
        EXPECT_EQ(faults.failuresInjected(), 1);
    }
    ASSERT_TRUE(QTest::qWaitFor([&saidOn] { return !saidOn.isEmpty(); }, 10000));
    EXPECT_EQ(saidOn, QList<QThread *>{QThread::currentThread()});
    EXPECT_FALSE(controller->heldBack().isRestoredFor(path, rule));
}

// The rules' memory of their writes (up to 20,000 entries) and of restored files lived in the
// shared preferences file, which every write of any preference rewrites whole: at 20,000
// entries one switch in Settings wrote 5.9 MB on the window's thread. Each memory has a file
// of its own, written on the rules' worker; what an earlier version stored in the preferences
// is read once, moved into the files and removed.
TEST_F(RulesController, TheRulesMemoryLeavesTheSharedPreferencesForFilesOfItsOwn)
{
    const QString written = paths.downloads + QStringLiteral("/filed.txt");
    const QString restored = paths.downloads + QStringLiteral("/restored.txt");
    rt::writeAll(written, "filed by a rule");
    rt::writeAll(restored, "restored by the user");
    const auto identityJson = [](const QString &path) {
        const auto identity = platform::fileIdentity(path);
        return nlohmann::json{{"path", path.toStdString()},    {"device", identity->device},
                              {"inode", identity->inode},      {"size", identity->byteSize},
                              {"modified", identity->modifiedNanoseconds},
                              {"changed", identity->changedNanoseconds}};
    };
    const QUuid rule = QUuid::createUuid();
    const std::string ruleText = rule.toString(QUuid::WithoutBraces).toUpper().toStdString();
    nlohmann::json ownWrite = identityJson(written);
    ownWrite["ruleID"] = ruleText;
    ownWrite["copy"] = false;
    ownWrite["left"] = nlohmann::json::array();
    nlohmann::json restoredFile = identityJson(restored);
    restoredFile["ruleID"] = ruleText;
    const QString ownWritesKey = QStringLiteral("fileRules.heldBack");
    const QString restoredKey = QStringLiteral("fileRules.restoredFiles");
    ASSERT_TRUE(platform::Preference<nlohmann::json>(ownWritesKey, nullptr).write(nlohmann::json::array({ownWrite})).ok());
    ASSERT_TRUE(platform::Preference<nlohmann::json>(restoredKey, nullptr).write(nlohmann::json::array({restoredFile})).ok());
    const QString preferencesFile = platform::openAppUserDefaults()->fileName();
    const auto preferencesHold = [&preferencesFile](const QString &key) {
        return rt::readAll(preferencesFile).contains(key.toUtf8());
    };
    const auto remembersBoth = [&](FileRulesController &controller) {
        const auto identity = platform::fileIdentity(written);
        return controller.heldBack().writes()->find(FileKey::of(*identity)) != nullptr
            && controller.heldBack().isRestoredFor(restored, rule);
    };

    {
        auto controller = make();
        EXPECT_TRUE(remembersBoth(*controller)) << "read from the preferences of an earlier version";
        ASSERT_TRUE(runnerIdle(*controller));
        EXPECT_FALSE(preferencesHold(ownWritesKey));
        EXPECT_FALSE(preferencesHold(restoredKey));
        EXPECT_TRUE(QFile::exists(platform::supportDirectory() + QStringLiteral("/file-rules-own-writes.json")));
        EXPECT_TRUE(QFile::exists(platform::supportDirectory() + QStringLiteral("/file-rules-restored.json")));
    }
    {
        auto controller = make();
        EXPECT_TRUE(remembersBoth(*controller)) << "read from the files after a restart";
        // A pass remembers what it wrote, and a restore is noted, on the rules' worker.
        const QString more = paths.downloads + QStringLiteral("/more.txt");
        rt::writeAll(more, "filed later");
        const auto identity = platform::fileIdentity(more);
        controller->runner().runLasting([&held = controller->heldBack(), &more, &identity, rule] {
            held.noteWritten({OwnWrite{more, *identity, rule, false, {}, {}}});
            held.noteRestored(more, rule);
        });
        ASSERT_TRUE(runnerIdle(*controller));
        EXPECT_FALSE(preferencesHold(QStringLiteral("more.txt"))) << "nothing of the memory reaches the preferences";
    }
    auto controller = make();
    EXPECT_TRUE(remembersBoth(*controller));
    EXPECT_TRUE(controller->heldBack().isRestoredFor(paths.downloads + QStringLiteral("/more.txt"), rule));
}

} // namespace
