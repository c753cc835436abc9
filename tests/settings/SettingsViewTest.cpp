#include "state/AppStateTestSupport.h"

#include "notifications/NotificationPermissionMonitor.h"
#include "notifications/MacPermissionPane.h"
#include "notifications/screens/PermissionGuidanceBanner.h"
#include "notifications/screens/PermissionGuidanceList.h"
#include "settings/SettingsDataCards.h"
#include "settings/SettingsScanCards.h"
#include "settings/SettingsView.h"
#include "filerules/FileRulesController.h"
#include "support/RecordingNotificationCenter.h"
#include "support/ScreenTestSupport.h"
#include "core/scan/ScanIndex.h"

#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>

using namespace vellomar;
using namespace vellomar::testing;
using notifications::NotificationPermissionMonitor;
using notifications::NotificationPermissionState;
using settings::QuarantineFolderCard;
using settings::ScanPerformanceCard;
using settings::SettingsView;

namespace {

class SettingsViewTest : public ScreenFixture<SettingsView, AppStateFixture> {
protected:
    SettingsView &show(settings::SettingsServices services = {}) { return showView({700, 900}, services); }
};

} // namespace

TEST(SettingsCaptions, CountWorkersFromTheProcessorsOfThisComputer)
{
    const struct {
        int processors;
        int speed; // efficient, balanced, fast
        const char *caption;
    } cases[] = {
        {4, 0, "1 worker — cooler, quieter, slower · 1 worker"},
        {4, 1, "A few workers — good default · 2 workers"},
        {4, 2, "Use more CPU cores — finishes sooner · 4 workers"},
        {6, 1, "A few workers — good default · 3 workers"},
        {12, 1, "A few workers — good default · 4 workers"},
        {12, 2, "Use more CPU cores — finishes sooner · 8 workers"},
        {1, 2, "Use more CPU cores — finishes sooner · 1 worker"},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.processors);
        EXPECT_EQ(ScanPerformanceCard::caption(testCase.speed, testCase.processors), QString::fromUtf8(testCase.caption));
    }
}

TEST(SettingsQuarantineFolder, InsideAScannedFolderOnlyWhenEqualOrBelowIt)
{
    const QStringList scanned = {QStringLiteral("/home/u/Pictures")};
    const struct {
        std::optional<QString> folder;
        QStringList scanned;
        bool inside;
    } cases[] = {
        {std::nullopt, scanned, false},
        {QStringLiteral("/home/u/Pictures"), scanned, true},
        {QStringLiteral("/home/u/Pictures/Quarantine"), scanned, true},
        {QStringLiteral("/home/u/Pictures2"), scanned, false},
        {QStringLiteral("/home/u/Pictures/../Music"), scanned, false},
        {QStringLiteral("/anywhere"), {QStringLiteral("/")}, true},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.folder.value_or(QStringLiteral("none")).toStdString());
        EXPECT_EQ(QuarantineFolderCard::isInsideScannedFolder(testCase.folder, testCase.scanned), testCase.inside);
    }
    EXPECT_EQ(QuarantineFolderCard::moveExistingTitle(1, true), QStringLiteral("Move 1 file here"));
    EXPECT_EQ(QuarantineFolderCard::moveExistingTitle(3, false), QStringLiteral("Move 3 files back to Vellomar’s folder"));
}

TEST_F(SettingsViewTest, AllFileTypesTurnsEveryKindOnAndLocksThemAndAnEmptyScopeWarns)
{
    show();
    auto *all = find<QCheckBox>(QStringLiteral("scanScopeAllFiles"));
    auto *code = find<QCheckBox>(QStringLiteral("scanScopeCode"));
    auto *warning = find<QLabel>(QStringLiteral("scanScopeEmptyWarning"));
    all->click();
    EXPECT_TRUE(state->scanScope().allFiles);
    EXPECT_TRUE(state->scanScope().code);
    EXPECT_FALSE(code->isEnabled());
    all->click();
    EXPECT_FALSE(state->scanScope().allFiles);
    EXPECT_TRUE(state->scanScope().code) << "turning All off leaves the kinds on";
    EXPECT_TRUE(code->isEnabled());

    for (const char *kind : {"scanScopePhotos", "scanScopeVideos", "scanScopeAudio", "scanScopeDocuments"})
        find<QCheckBox>(QLatin1String(kind))->click();
    EXPECT_TRUE(warning->isHidden());
    code->click();
    EXPECT_FALSE(warning->isHidden());
    const auto stored = platform::readJsonPreference(*platform::openAppUserDefaults(), QStringLiteral("scanScope"));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(core::ScanScope::fromJson(*stored), state->scanScope());
    code->click();
    EXPECT_TRUE(warning->isHidden());
}

TEST_F(SettingsViewTest, SpeedSegmentsAndTheAutoQuarantineSwitchChangeTheState)
{
    show({nullptr, nullptr, [] { return 4; }});
    find<QPushButton>(QStringLiteral("scanSpeedPicker-fast"))->click();
    EXPECT_EQ(state->scanSpeed(), core::ScanSpeed::fast);
    EXPECT_EQ(find<QLabel>(QStringLiteral("scanSpeedCaption"))->text(),
              QStringLiteral("Use more CPU cores — finishes sooner · 4 workers"));
    const bool before = state->autoCleanExact();
    find<QCheckBox>(QStringLiteral("autoCleanToggle"))->click();
    EXPECT_EQ(state->autoCleanExact(), !before);
}

TEST_F(SettingsViewTest, TheMoveButtonFollowsTheRecordsAndWaitsForABulkRun)
{
    show();
    auto *move = find<QPushButton>(QStringLiteral("quarantineFolderMoveExistingButton"));
    EXPECT_FALSE(move->isVisible());
    const auto quarantined = state->quarantineDuplicates(makeGroup({"a.mp3", "b.mp3", "c.mp3"}, "same"));
    ASSERT_TRUE(waitFor(quarantined));
    ASSERT_EQ(state->quarantine().size(), 2);
    EXPECT_TRUE(move->isVisible());
    EXPECT_EQ(move->text(), QStringLiteral("Move 2 files back to Vellomar’s folder"));
    EXPECT_TRUE(move->isEnabled());

    // A bulk restore of one record, held until the test lets it go: the move waits for it.
    const core::QuarantineRecord first = state->quarantine().first();
    Deferred<platform::Status> gate;
    bool held = false;
    const QFuture<void> bulk = state->runQuarantineBulk(core::QuarantineBulkProgress::Kind::restoring, {first.id},
                                                        [&](const core::QuarantineRecord &) {
                                                            held = true;
                                                            return gate.future();
                                                        });
    ASSERT_TRUE(QTest::qWaitFor([&] { return held; }, 30000));
    EXPECT_TRUE(QTest::qWaitFor([move] { return !move->isEnabled(); }, 30000)) << "the move is offered during a bulk run";
    const QFuture<platform::Status> restored = state->restoreForBulk(first);
    ASSERT_TRUE(waitFor(restored));
    gate.finish(restored.result());
    ASSERT_TRUE(waitFor(bulk));
    EXPECT_TRUE(QTest::qWaitFor([move] { return move->isEnabled(); }, 30000)) << "the move stays off after the run";
    EXPECT_EQ(state->quarantine().size(), 1);
    EXPECT_TRUE(move->isVisible());
    EXPECT_EQ(move->text(), QStringLiteral("Move 1 file back to Vellomar’s folder"));
}

TEST_F(SettingsViewTest, ClearAllAsksFirstAndCancelTouchesNothing)
{
    show();
    const auto quarantined = state->quarantineDuplicates(makeGroup({"a.mp3", "b.mp3"}, "same"));
    ASSERT_TRUE(waitFor(quarantined));
    ASSERT_EQ(state->quarantine().size(), 1);

    auto answer = [&](const char *button) {
        find<QPushButton>(QStringLiteral("clearAllDataButton"))->click();
        QMessageBox *alert = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] {
            alert = view->window()->findChild<QMessageBox *>(QStringLiteral("clearAllDataAlert"));
            return alert && alert->isVisible();
        }));
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->defaultButton()->objectName(), QStringLiteral("clearAllCancelButton"));
        alert->findChild<QPushButton *>(QLatin1String(button))->click();
    };
    answer("clearAllCancelButton");
    // What must not happen is an erase. The answer is handled as it is clicked, and a started
    // erase refuses every new move until it is done: a move that lands proves none started.
    const auto another = state->quarantineDuplicates(makeGroup({"c.mp3", "d.mp3"}, "other"));
    ASSERT_TRUE(waitFor(another));
    EXPECT_EQ(state->quarantine().size(), 2);
    EXPECT_EQ(manifest().size(), 2);

    answer("clearAllConfirmButton");
    EXPECT_TRUE(QTest::qWaitFor([&] { return state->quarantine().isEmpty(); }, 30000));
    EXPECT_TRUE(manifest().isEmpty());
}

TEST_F(SettingsViewTest, TheIndexCountIsReadOnAppearanceAndClearedByClearIndex)
{
    makeState();
    state->scanIndex()->record(userFolder + QStringLiteral("/x.jpg"), 3, QDateTime::currentDateTime(), core::ScanIndex::Tag{1, 1},
                               QString(64, QLatin1Char('a')), std::nullopt);
    state->scanIndex()->saveIfDirty();
    view = std::make_unique<SettingsView>(*state, settings::SettingsServices{});
    view->show();
    auto *explanation = find<QLabel>(QStringLiteral("scanIndexExplanation"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return explanation->text().contains(QStringLiteral(" 1 entries stored.")); }));
    find<QPushButton>(QStringLiteral("clearIndexButton"))->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return explanation->text().contains(QStringLiteral(" 0 entries stored.")); }));
}

TEST_F(SettingsViewTest, ThePermissionsCardFollowsTheMonitor)
{
    platform::RecordingNotificationCenter center;
    NotificationPermissionMonitor monitor(center);
    QStringList launched;
    notifications::MacPermissionPane::setProgramFinderForTesting(
        [](const QString &program) -> QString { return QStringLiteral("/usr/bin/") + program; });
    notifications::MacPermissionPane::setLauncherForTesting([&](const QString &program, const QStringList &arguments) {
        launched.append(program + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')));
        return true;
    });
    show({&monitor, nullptr, {}});
    auto *ok = find<QLabel>(QStringLiteral("settingsNotificationOK"));
    auto *banner = find<notifications::PermissionGuidanceBanner>(QStringLiteral("settingsNotificationGuidance"));
    EXPECT_FALSE(ok->isHidden());
    EXPECT_TRUE(banner->isHidden());

    monitor.setStateForTesting(NotificationPermissionState::denied);
    EXPECT_TRUE(ok->isHidden());
    EXPECT_FALSE(banner->isHidden());
    EXPECT_EQ(banner->findChild<QLabel *>(QStringLiteral("permissionGuidanceTitle"))->text(),
              QStringLiteral("Notifications are off for Vellomar"));
    banner->primaryButton()->click();
    EXPECT_EQ(launched.size(), 1);
    notifications::MacPermissionPane::setProgramFinderForTesting(
        [](const QString &program) { return QStandardPaths::findExecutable(program); });
    notifications::MacPermissionPane::setLauncherForTesting(nullptr);
}

TEST_F(SettingsViewTest, SilencedFileMovesHideTheNotificationGuidance)
{
    platform::RecordingNotificationCenter center;
    NotificationPermissionMonitor monitor(center);
    show({&monitor, nullptr, {}});
    auto *ok = find<QLabel>(QStringLiteral("settingsNotificationOK"));
    EXPECT_TRUE(ok->isVisible());
    auto trust = state->fileRules().trust();
    trust.silentFileMoves = true;
    state->fileRules().setTrust(trust);
    EXPECT_FALSE(ok->isVisible());
    monitor.setStateForTesting(NotificationPermissionState::denied);
    EXPECT_FALSE(find<notifications::PermissionGuidanceBanner>(QStringLiteral("settingsNotificationGuidance"))->isVisible());
}

TEST(PermissionGuidanceLists, ShowABannerOnlyForWhatIsNotGranted)
{
    int clicked = 0;
    const notifications::PermissionGuidanceList list(
        {{QStringLiteral("camera"), QStringLiteral("Camera"), QStringLiteral("Needed."), false, QStringLiteral("Open"),
          [&clicked] { ++clicked; }},
         {QStringLiteral("microphone"), QStringLiteral("Microphone"), QStringLiteral("Fine."), true,
          QStringLiteral("Open"), [] {}}});
    const auto banners = list.findChildren<notifications::PermissionGuidanceBanner *>();
    ASSERT_EQ(banners.size(), 1);
    EXPECT_EQ(banners.first()->objectName(), QStringLiteral("permissionGuidance-camera"));
    banners.first()->primaryButton()->click();
    EXPECT_EQ(clicked, 1);
    const notifications::PermissionGuidanceList granted({});
    EXPECT_TRUE(granted.findChildren<notifications::PermissionGuidanceBanner *>().isEmpty());
}

TEST(NotificationTexts, FollowTheStateAndKeepTheHintFirst)
{
    platform::RecordingNotificationCenter center;
    NotificationPermissionMonitor monitor(center);
    EXPECT_FALSE(monitor.needsAttention());
    EXPECT_TRUE(monitor.headline(QStringLiteral("Vellomar")).isEmpty());
    monitor.setStateForTesting(NotificationPermissionState::notDetermined);
    EXPECT_EQ(monitor.headline(QStringLiteral("A")), QStringLiteral("Allow notifications for A"));
    EXPECT_EQ(monitor.primaryButtonTitle(), QStringLiteral("Allow notifications"));
    EXPECT_TRUE(monitor.message(QStringLiteral("A"), QString()).startsWith(QLatin1Char(' ')));
    monitor.setStateForTesting(NotificationPermissionState::alertsDisabled);
    EXPECT_EQ(monitor.primaryButtonTitle(), QStringLiteral("Open Notifications settings"));
    EXPECT_TRUE(monitor.message(QStringLiteral("A"), QStringLiteral("Hint.")).startsWith(QStringLiteral("Hint. ")));
}

TEST(MacPermissionPanes, OnlyNotificationsOpensASettingsProgram)
{
    notifications::MacPermissionPane::setProgramFinderForTesting([](const QString &program) {
        return program == QLatin1String("systemsettings") ? QStringLiteral("/usr/bin/systemsettings") : QString();
    });
    using Pane = notifications::MacPermissionPane::Pane;
    const auto command = notifications::MacPermissionPane::settingsCommand(Pane::notifications);
    ASSERT_TRUE(command.has_value());
    EXPECT_EQ(command->arguments, QStringList{QStringLiteral("kcm_notifications")});
    EXPECT_FALSE(notifications::MacPermissionPane::settingsCommand(Pane::camera).has_value());
    EXPECT_EQ(notifications::MacPermissionPane::fromId(QStringLiteral("camera")), Pane::camera);
    EXPECT_FALSE(notifications::MacPermissionPane::fromId(QStringLiteral("nope")).has_value());
    notifications::MacPermissionPane::setProgramFinderForTesting([](const QString &) { return QString(); });
    EXPECT_FALSE(notifications::MacPermissionPane::settingsCommand(Pane::notifications).has_value());
    notifications::MacPermissionPane::setProgramFinderForTesting(
        [](const QString &program) { return QStandardPaths::findExecutable(program); });
}
