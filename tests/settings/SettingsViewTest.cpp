/*
 * Drives the Settings screen through its real widgets, found by object name, and compares what
 * they show with the application state behind them. A click goes to the state, the state's change
 * comes back to the cards, and file work such as quarantining or moving finishes later, so those
 * tests wait on futures or on conditions. A few tests skip the screen and check static helpers,
 * permission texts and the choice of a desktop settings program. The program finder and launcher
 * are shared by the whole process, so tests that replace them put them back at the end.
 */
#include "state/AppStateTestSupport.h"

#include "notifications/NotificationPermissionMonitor.h"
#include "notifications/MacPermissionPane.h"
#include "ui/PermissionGuidanceBanner.h"
#include "ui/PermissionGuidanceList.h"
#include "settings/SettingsDataCards.h"
#include "settings/SettingsScanCards.h"
#include "settings/SettingsView.h"
#include "ui/ElidedLabel.h"
#include "filerules/FileRulesController.h"
#include "support/RecordingNotificationCenter.h"
#include "support/PlaceWatch.h"
#include "support/ScreenTestSupport.h"
#include "core/scan/ScanIndex.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QPointer>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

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
    // The services are filled by position. The tests below pass a permission monitor first and a
    // function that returns the processor count third; the second stays null throughout.
    SettingsView &show(settings::SettingsServices services = {}) { return showView({700, 900}, services); }
};

} // namespace

TEST(SettingsCaptions, CountWorkersFromTheProcessorsOfThisComputer)
{
    // The rows fit these rules: efficient is always one worker; balanced is half the processors up
    // to 4, so 6 gives 3 and 12 gives 4 and not 6; fast is every processor up to 8, so 12 gives 8.
    // The last row also checks that a single worker is not written as a plural.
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
        // The captions hold dashes and dots outside ASCII, so they are decoded as UTF-8 before the
        // comparison.
        EXPECT_EQ(ScanPerformanceCard::caption(testCase.speed, testCase.processors), QString::fromUtf8(testCase.caption));
    }
}

TEST(SettingsQuarantineFolder, InsideAScannedFolderOnlyWhenEqualOrBelowIt)
{
    const QStringList scanned = {QStringLiteral("/home/u/Pictures")};
    // A plain prefix test would fail on several rows. "Pictures2" begins with "Pictures" but is a
    // sibling, so the match has to end at a separator. "Pictures/../Music" is really
    // /home/u/Music, so the path is cleaned up first. The root already ends in a slash, and adding
    // another would match nothing below it. Without a chosen folder the answer is no.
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
    // The flag picks the direction: true moves files into the chosen folder, false back to the
    // application's own. The count decides between "file" and "files".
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
    // While All is on, a single kind cannot be taken out, so its box is ticked but locked.
    EXPECT_FALSE(code->isEnabled());
    all->click();
    EXPECT_FALSE(state->scanScope().allFiles);
    EXPECT_TRUE(state->scanScope().code) << "turning All off leaves the kinds on";
    EXPECT_TRUE(code->isEnabled());

    // Turning All off left the kinds ticked, so these clicks switch four of them off. Code is then
    // the last one on, and one kind is enough to keep the warning away.
    for (const char *kind : {"scanScopePhotos", "scanScopeVideos", "scanScopeAudio", "scanScopeDocuments"})
        find<QCheckBox>(QLatin1String(kind))->click();
    EXPECT_TRUE(warning->isHidden());
    code->click();
    EXPECT_FALSE(warning->isHidden());
    // Read from the preferences and not from the state: an empty scope is stored as it is, with
    // the warning, and not replaced by a default.
    const nlohmann::json stored = platform::Preference<nlohmann::json>(QStringLiteral("scanScope"), nullptr).read();
    EXPECT_EQ(core::ScanScope::fromJson(stored), state->scanScope());
    code->click();
    EXPECT_TRUE(warning->isHidden());
}

TEST_F(SettingsViewTest, SpeedSegmentsAndTheAutoQuarantineSwitchChangeTheState)
{
    // A fixed processor count makes the caption below the same on every computer: fast on 4
    // processors gives 4 workers.
    show({nullptr, nullptr, [] { return 4; }});
    find<QPushButton>(QStringLiteral("scanSpeedPicker-fast"))->click();
    EXPECT_EQ(state->scanSpeed(), core::ScanSpeed::fast);
    EXPECT_EQ(find<QLabel>(QStringLiteral("scanSpeedCaption"))->text(),
              QStringLiteral("Use more CPU cores — finishes sooner · 4 workers"));
    // Compared with the value found, so the test does not depend on the default of the switch.
    const bool before = state->autoCleanExact();
    find<QCheckBox>(QStringLiteral("autoCleanToggle"))->click();
    EXPECT_EQ(state->autoCleanExact(), !before);
}

TEST_F(SettingsViewTest, TheMoveButtonFollowsTheRecordsAndWaitsForABulkRun)
{
    show();
    auto *move = find<QPushButton>(QStringLiteral("quarantineFolderMoveExistingButton"));
    // With nothing in quarantine there is nothing to move, so the button is not offered.
    EXPECT_FALSE(move->isVisible());
    const auto quarantined = state->quarantineDuplicates(makeGroup({"a.mp3", "b.mp3", "c.mp3"}, "same"));
    ASSERT_TRUE(waitFor(quarantined));
    // Of three equal files one is kept, so two records appear, and the button counts records.
    ASSERT_EQ(state->quarantine().size(), 2);
    EXPECT_TRUE(move->isVisible());
    EXPECT_EQ(move->text(), QStringLiteral("Move 2 files back to Vellomar’s folder"));
    EXPECT_TRUE(move->isEnabled());

    // A bulk restore of one record, held until the test lets it go: the move waits for it.
    const core::QuarantineRecord first = state->quarantine().first();
    // The bulk run waits for this future after its first and only record, which keeps the run open
    // for as long as the test needs.
    Deferred<platform::Status> gate;
    bool held = false;
    const QFuture<void> bulk = state->runQuarantineBulk(core::QuarantineBulkProgress::Kind::restoring, {first.id},
                                                        [&](const core::QuarantineRecord &) {
                                                            held = true;
                                                            return gate.future();
                                                        });
    // Set from inside the run's own callback, so from here on the run is known to be in progress
    // and held.
    ASSERT_TRUE(QTest::qWaitFor([&] { return held; }, 30000));
    EXPECT_TRUE(QTest::qWaitFor([move] { return !move->isEnabled(); }, 30000)) << "the move is offered during a bulk run";
    // Does the real restore while the run is held. The callback above only handed out the gate and
    // restored nothing itself.
    const QFuture<platform::Status> restored = state->restoreForBulk(first);
    ASSERT_TRUE(waitFor(restored));
    // The run gets the true outcome of the restore. Until this call its future cannot finish, so
    // waiting for it any earlier would time out.
    gate.finish(restored.result());
    ASSERT_TRUE(waitFor(bulk));
    EXPECT_TRUE(QTest::qWaitFor([move] { return move->isEnabled(); }, 30000)) << "the move stays off after the run";
    // One of the two records has been restored. The button stays for the one left, now in the
    // singular.
    EXPECT_EQ(state->quarantine().size(), 1);
    EXPECT_TRUE(move->isVisible());
    EXPECT_EQ(move->text(), QStringLiteral("Move 1 file back to Vellomar’s folder"));
}

TEST_F(SettingsViewTest, ChooseMoveAndResetTheQuarantineFolder)
{
    show();
    const auto quarantined = state->quarantineDuplicates(makeGroup({"a.mp3", "b.mp3", "c.mp3"}, "same"));
    ASSERT_TRUE(waitFor(quarantined));
    // The check for an empty list is needed because all_of is true for no records at all. The
    // slash matters too: the second folder chosen below has the first one's name as its beginning,
    // so without the slash files in the second would also count as being in the first.
    const auto allIn = [&](const QString &folder) {
        const auto records = state->quarantine();
        return !records.isEmpty() && std::all_of(records.cbegin(), records.cend(), [&](const core::QuarantineRecord &record) {
                   return record.quarantinePath.startsWith(folder + QLatin1Char('/'));
               });
    };
    ASSERT_TRUE(allIn(storeFolder));
    auto *value = find<ui::ElidedLabel>(QStringLiteral("quarantineFolderValue"));
    auto *reset = find<QPushButton>(QStringLiteral("quarantineFolderResetButton"));
    auto *move = find<QPushButton>(QStringLiteral("quarantineFolderMoveExistingButton"));
    auto *unavailable = find<QLabel>(QStringLiteral("quarantineFolderUnavailableWarning"));
    EXPECT_FALSE(reset->isVisible());

    // A chosen folder that is not there: the orange warning.
    QString chosen = QFileInfo(storeFolder).path() + QStringLiteral("/a chosen folder with a rather long name");
    {
        // Answers the folder dialog with the given path. It is kept in a block of its own, so that
        // it is gone before the next panel is made.
        FakePanel panel({chosen});
        find<QPushButton>(QStringLiteral("quarantineFolderChooseButton"))->click();
        EXPECT_EQ(panel.shown, 1);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->quarantineFolderPath() == chosen; }));
    // A missing folder is still taken as the choice and saved. The card warns about it and does
    // not refuse it.
    EXPECT_TRUE(unavailable->isVisible());
    EXPECT_TRUE(reset->isVisible());
    EXPECT_EQ(move->text(), QStringLiteral("Move 2 files here"));

    // A folder that is there: no warning, and the files move into it.
    const QString missing = chosen;
    chosen += QStringLiteral(" that exists");
    // Created before it is chosen, so that the warning has to go away with the new choice.
    ASSERT_TRUE(QDir().mkpath(chosen));
    {
        FakePanel panel({chosen});
        find<QPushButton>(QStringLiteral("quarantineFolderChooseButton"))->click();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->quarantineFolderPath() == chosen; }));
    EXPECT_FALSE(unavailable->isVisible());
    // Choosing a folder that was not there must not have created it.
    EXPECT_FALSE(QFileInfo::exists(missing));
    EXPECT_EQ(value->fullText(), state->quarantineFolderDisplayPath());
    // The path is elided again whenever its room changes, never cut to a fixed width.
    view->resize(1400, 900);
    // The resize reaches the label through the layout, which needs its events handled before the
    // width is read.
    QCoreApplication::processEvents();
    EXPECT_GT(value->width(), 200);
    // Works out the shortened text again from the label's present font and inner width. A text cut
    // for the earlier window size would differ.
    EXPECT_EQ(value->text(), value->fontMetrics().elidedText(value->fullText(), Qt::ElideMiddle, value->contentsRect().width()));
    move->click();
    // The files are moved after the click returns, so the records' paths are watched until both
    // lie in the chosen folder.
    EXPECT_TRUE(QTest::qWaitFor([&] { return allIn(chosen); }, 10000));

    // Reset, then "back to Vellomar's folder" is the running store's own folder.
    reset->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state->quarantineFolderPath().has_value(); }));
    EXPECT_FALSE(reset->isVisible());
    EXPECT_EQ(move->text(), QStringLiteral("Move 2 files back to Vellomar’s folder"));
    // The button may still be off from the move before, and a click on a disabled button does
    // nothing.
    EXPECT_TRUE(QTest::qWaitFor([&] { return move->isEnabled(); }));
    move->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return allIn(storeFolder); }, 10000));
}

// The buttons a chosen folder brings ("Reveal", "Use Vellomar’s folder") come and go beside
// "Choose…" without moving it, and none slides under the pointer that removed them: "Choose…"
// is looked at whenever the card paints.
TEST_F(SettingsViewTest, TheQuarantineFolderButtonsComeAndGoWithoutMovingChoose)
{
    show();
    // A window that is not exposed is not painted, and the watch below looks only when something
    // paints.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    auto *choose = find<QPushButton>(QStringLiteral("quarantineFolderChooseButton"));
    auto *reset = find<QPushButton>(QStringLiteral("quarantineFolderResetButton"));
    PlaceWatch places(view.get());
    places.keep(choose, QStringLiteral("“Choose…”"));
    // The section is watched along with the button, so a change that repaints the card but not the
    // button is also looked at.
    places.lookAtPaintsOf({choose, find<QWidget>(QStringLiteral("quarantineFolderSection"))});

    const QString chosen = QFileInfo(storeFolder).path() + QStringLiteral("/chosen");
    ASSERT_TRUE(QDir().mkpath(chosen));
    {
        FakePanel panel({chosen});
        QTest::mouseClick(choose, Qt::LeftButton);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->quarantineFolderPath() == chosen && reset->isVisible(); }));
    // At least one look with the extra buttons in place, so there is a position to compare with.
    ASSERT_TRUE(QTest::qWaitFor([&] { return places.looks() > 0; }));

    // Taken while the button is still shown: after the click it is hidden, and its place in the
    // layout may be gone.
    const QPoint resetCentre = reset->mapTo(view.get(), reset->rect().center());
    QTest::mouseClick(reset, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state->quarantineFolderPath().has_value() && !reset->isVisible(); }));
    // The count is noted first and then has to grow, which makes sure the card was painted and
    // looked at after the buttons left.
    const int looked = places.looks();
    ASSERT_TRUE(QTest::qWaitFor([&] { return places.looks() > looked; }));
    places.look();
    EXPECT_TRUE(places.moved().isEmpty()) << places.moved().join(QStringLiteral(", ")).toStdString() << " moved";
    // childAt gives the topmost visible child at the point. A label, the card itself or nothing
    // all pass; only a button there fails.
    EXPECT_EQ(qobject_cast<QAbstractButton *>(view->childAt(resetCentre)), nullptr)
        << "a button slid under the pointer that pressed “Use Vellomar’s folder”";
}

// A scan reports progress many times a second; the screen follows only what it shows, so a
// tick redraws nothing here. The folder's availability is read again only on a redraw: a
// folder that went away since shows no warning until the quarantine folder itself changes.
TEST_F(SettingsViewTest, AScanProgressTickDoesNotRedrawTheScreen)
{
    const QString chosen = QFileInfo(storeFolder).path() + QStringLiteral("/chosen quarantine");
    ASSERT_TRUE(QDir().mkpath(chosen));
    // Configured before the screen is built, so that the first drawing finds the folder and shows
    // no warning.
    EXPECT_TRUE(core::QuarantineStore::setConfiguredFolderPath(chosen).ok());
    show();
    auto *unavailable = find<QLabel>(QStringLiteral("quarantineFolderUnavailableWarning"));
    ASSERT_FALSE(unavailable->isVisible());
    // Removed behind the screen's back. From now on a redraw would bring up the warning, which
    // makes an otherwise invisible redraw show.
    ASSERT_TRUE(QDir(chosen).removeRecursively());

    QSignalSpy ticks(state.get(), &app::AppState::scanProgressChanged);
    const QFuture<void> scan = state->startScan({userFolder});
    // No events have been processed since the scan was started, so at least one progress signal is
    // sent before startScan returns.
    ASSERT_GE(ticks.count(), 1);
    EXPECT_FALSE(unavailable->isVisible()) << "a scan progress tick redrew the Settings screen";
    // The scan is ended and waited for, so that it does not go on working while the fixture is
    // taken down.
    state->cancelScan();
    ASSERT_TRUE(waitFor(scan));
}

TEST_F(SettingsViewTest, WithoutAVersionTheLineReadsOnePointZero)
{
    // The version belongs to the whole process and is put back at the end. The check is an EXPECT
    // and not an ASSERT, so a wrong text does not skip that step.
    const QString saved = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion(QString());
    show();
    EXPECT_EQ(find<QLabel>(QStringLiteral("settingsVersionLine"))->text(), QStringLiteral("Vellomar 1.0"));
    QCoreApplication::setApplicationVersion(saved);
}

TEST_F(SettingsViewTest, EachLegalButtonOpensItsOwnDocument)
{
    show();
    // The sheet is a window of its own, so it is looked for among the application's top-level
    // widgets and not below the view. The result is null when none shows up in time, and the
    // callers check that before they use it.
    const auto openSheet = [&]() -> QDialog * {
        QDialog *found = nullptr;
        (void)QTest::qWaitFor([&] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                if (widget->objectName() == QLatin1String("legalDocumentSheet") && widget->isVisible())
                    found = qobject_cast<QDialog *>(widget);
            }
            return found != nullptr;
        });
        return found;
    };
    find<QPushButton>(QStringLiteral("legalButton-EULA"))->click();
    QDialog *eula = openSheet();
    ASSERT_NE(eula, nullptr);
    EXPECT_EQ(eula->windowTitle(), QStringLiteral("EULA"));
    // Becomes null when the dialog is deleted, so the wait below proves that Done does more than
    // hide it. It also keeps the next search from finding this sheet again, as both sheets have
    // the same object name.
    QPointer<QDialog> closed = eula;
    eula->findChild<QPushButton *>(QStringLiteral("legalDocumentDone"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed.isNull(); }));

    find<QPushButton>(QStringLiteral("legalButton-Disclaimer"))->click();
    QDialog *disclaimer = openSheet();
    ASSERT_NE(disclaimer, nullptr);
    EXPECT_EQ(disclaimer->windowTitle(), QStringLiteral("Disclaimer"));
    disclaimer->findChild<QPushButton *>(QStringLiteral("legalDocumentDone"))->click();
}

TEST_F(SettingsViewTest, ClearAllAsksFirstAndCancelTouchesNothing)
{
    show();
    const auto quarantined = state->quarantineDuplicates(makeGroup({"a.mp3", "b.mp3"}, "same"));
    ASSERT_TRUE(waitFor(quarantined));
    ASSERT_EQ(state->quarantine().size(), 1);

    // Presses Clear All, waits for the alert and clicks the named button in it. This works because
    // the first click returns while the alert is still open; an alert with a blocking loop of its
    // own would never let the test reach the second click.
    auto answer = [&](const char *button) {
        find<QPushButton>(QStringLiteral("clearAllDataButton"))->click();
        QMessageBox *alert = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] {
            alert = view->window()->findChild<QMessageBox *>(QStringLiteral("clearAllDataAlert"));
            return alert && alert->isVisible();
        }));
        ASSERT_NE(alert, nullptr);
        // Cancel is the default, so pressing Enter by habit erases nothing.
        EXPECT_EQ(alert->defaultButton()->objectName(), QStringLiteral("clearAllCancelButton"));
        alert->findChild<QPushButton *>(QLatin1String(button))->click();
    };
    answer("clearAllCancelButton");
    // What must not happen is an erase. The answer is handled as it is clicked, and a started
    // erase refuses every new move until it is done: a move that lands proves none started.
    const auto another = state->quarantineDuplicates(makeGroup({"c.mp3", "d.mp3"}, "other"));
    ASSERT_TRUE(waitFor(another));
    EXPECT_EQ(state->quarantine().size(), 2);
    // The saved manifest is compared as well as the state in memory, so both records are known to
    // be stored.
    EXPECT_EQ(manifest().size(), 2);

    answer("clearAllConfirmButton");
    // The erase goes on after the click, so the test waits for the list to empty before it looks
    // at the manifest.
    EXPECT_TRUE(QTest::qWaitFor([&] { return state->quarantine().isEmpty(); }, 30000));
    EXPECT_TRUE(manifest().isEmpty());
}

TEST_F(SettingsViewTest, TheIndexCountIsReadOnAppearanceAndClearedByClearIndex)
{
    // The state is made without the screen, because the count is read when the screen appears and
    // the index must hold its entry by then.
    makeState();
    state->scanIndex()->record(userFolder + QStringLiteral("/x.jpg"), 3, QDateTime::currentDateTime(), core::ScanIndex::Tag{1, 1},
                               QString(64, QLatin1Char('a')), std::nullopt);
    state->scanIndex()->saveIfDirty();
    view = std::make_unique<SettingsView>(*state, settings::SettingsServices{});
    view->show();
    auto *explanation = find<QLabel>(QStringLiteral("scanIndexExplanation"));
    // The space before the number is part of the check: without it, "11 entries stored." would
    // match as well.
    EXPECT_TRUE(QTest::qWaitFor([&] { return explanation->text().contains(QStringLiteral(" 1 entries stored.")); }));
    find<QPushButton>(QStringLiteral("clearIndexButton"))->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return explanation->text().contains(QStringLiteral(" 0 entries stored.")); }));
}

TEST_F(SettingsViewTest, ThePermissionsCardFollowsTheMonitor)
{
    platform::RecordingNotificationCenter center;
    NotificationPermissionMonitor monitor(center);
    QStringList launched;
    // Every program counts as installed, whatever this computer has, so the banner can offer its
    // button.
    notifications::MacPermissionPane::setProgramFinderForTesting(
        [](const QString &program) -> QString { return QStringLiteral("/usr/bin/") + program; });
    // Notes the command and reports success without starting anything.
    notifications::MacPermissionPane::setLauncherForTesting([&](const QString &program, const QStringList &arguments) {
        launched.append(program + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')));
        return true;
    });
    show({&monitor, nullptr, {}});
    auto *ok = find<QLabel>(QStringLiteral("settingsNotificationOK"));
    auto *banner = find<ui::PermissionGuidanceBanner>(QStringLiteral("settingsNotificationGuidance"));
    EXPECT_FALSE(ok->isHidden());
    EXPECT_TRUE(banner->isHidden());

    // The card follows the monitor's signal directly, so the checks come without a wait: the "OK"
    // line and the banner change places.
    monitor.setStateForTesting(NotificationPermissionState::denied);
    EXPECT_TRUE(ok->isHidden());
    EXPECT_FALSE(banner->isHidden());
    EXPECT_EQ(banner->findChild<QLabel *>(QStringLiteral("permissionGuidanceTitle"))->text(),
              QStringLiteral("Notifications are off for Vellomar"));
    // Only the end is compared: the card puts a hint of its own in front, and the sentence starts
    // with the space that separates the two.
    EXPECT_TRUE(banner->findChild<QLabel *>(QStringLiteral("permissionGuidanceMessage"))
                    ->text()
                    .endsWith(QStringLiteral(" No notification service is running on this desktop, so Vellomar cannot "
                                             "show notifications.")));
    banner->primaryButton()->click();
    // One click starts one program. The launcher reported success, so the second settings program
    // is not tried.
    EXPECT_EQ(launched.size(), 1);

    // Neither settings program is installed: the banner offers no button that would do nothing.
    notifications::MacPermissionPane::setProgramFinderForTesting([](const QString &) { return QString(); });
    // The move to another state makes the card fill the banner again, and that is when the
    // finder's new answer counts.
    monitor.setStateForTesting(NotificationPermissionState::alertsDisabled);
    EXPECT_TRUE(banner->primaryButton()->isHidden());
    // Goes back to a real search of the PATH, so that later tests do not see the replaced finder.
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
    // The settings are read as a whole, one field is changed and all are written back, so the
    // other fields keep their values.
    auto trust = state->fileRules().trust();
    trust.silentFileMoves = true;
    state->fileRules().setTrust(trust);
    EXPECT_FALSE(ok->isVisible());
    // Even a denied permission brings no guidance now: without notifications about file moves
    // there is nothing the user would have to allow.
    monitor.setStateForTesting(NotificationPermissionState::denied);
    EXPECT_FALSE(find<ui::PermissionGuidanceBanner>(QStringLiteral("settingsNotificationGuidance"))->isVisible());
}

TEST(PermissionGuidanceLists, ShowABannerOnlyForWhatIsNotGranted)
{
    int clicked = 0;
    // Of the two entries only the camera is not granted, so exactly one banner is expected. The
    // microphone's entry has a button and an action as well, which shows that the granted flag
    // alone decides.
    const ui::PermissionGuidanceList list(
        {{QStringLiteral("camera"), QStringLiteral("Camera"), QStringLiteral("Needed."), false, QStringLiteral("Open"),
          [&clicked] { ++clicked; }},
         {QStringLiteral("microphone"), QStringLiteral("Microphone"), QStringLiteral("Fine."), true,
          QStringLiteral("Open"), [] {}}});
    const auto banners = list.findChildren<ui::PermissionGuidanceBanner *>();
    ASSERT_EQ(banners.size(), 1);
    // The banner's name is built from the entry's id, which is how one banner can be told from
    // another.
    EXPECT_EQ(banners.first()->objectName(), QStringLiteral("permissionGuidance-camera"));
    banners.first()->primaryButton()->click();
    EXPECT_EQ(clicked, 1);
    // An empty list is allowed and gives no banners.
    const ui::PermissionGuidanceList granted({});
    EXPECT_TRUE(granted.findChildren<ui::PermissionGuidanceBanner *>().isEmpty());
}

TEST(NotificationTexts, FollowTheStateAndKeepTheHintFirst)
{
    platform::RecordingNotificationCenter center;
    NotificationPermissionMonitor monitor(center);
    // With the state a new monitor has here, there is nothing to ask for and the headline is
    // empty.
    EXPECT_FALSE(monitor.needsAttention());
    EXPECT_TRUE(monitor.headline(QStringLiteral("Vellomar")).isEmpty());
    monitor.setStateForTesting(NotificationPermissionState::notDetermined);
    EXPECT_EQ(monitor.headline(QStringLiteral("A")), QStringLiteral("Allow notifications for A"));
    EXPECT_EQ(monitor.primaryButtonTitle(), QStringLiteral("Allow notifications"));
    // The message is the hint followed by a sentence that starts with a space. With an empty hint
    // that space is left at the front, so it belongs to the expected text.
    EXPECT_EQ(monitor.message(QStringLiteral("A"), QString()),
              QStringLiteral(" The system will ask once. You can turn alerts off later in A or in the desktop's settings."));
    notifications::MacPermissionPane::setProgramFinderForTesting(
        [](const QString &program) -> QString { return QStringLiteral("/usr/bin/") + program; });
    monitor.setStateForTesting(NotificationPermissionState::alertsDisabled);
    EXPECT_EQ(monitor.primaryButtonTitle(), QStringLiteral("Open Notifications settings"));
    EXPECT_EQ(monitor.message(QStringLiteral("A"), QStringLiteral("Hint.")),
              QStringLiteral("Hint. Notifications are allowed but alerts are turned off for A. Turn on notifications "
                             "for A in your desktop's settings."));
    notifications::MacPermissionPane::setProgramFinderForTesting([](const QString &) { return QString(); });
    // The state has not changed since the last title, only the finder has. The title is therefore
    // worked out on each call and not kept, and it is empty when no settings program could be
    // opened.
    EXPECT_TRUE(monitor.primaryButtonTitle().isEmpty());
    monitor.setStateForTesting(NotificationPermissionState::denied);
    EXPECT_TRUE(monitor.primaryButtonTitle().isEmpty());
    notifications::MacPermissionPane::setProgramFinderForTesting(
        [](const QString &program) { return QStandardPaths::findExecutable(program); });
}

TEST(MacPermissionPanes, TryTheOtherSettingsProgramWhenTheFirstDoesNotStart)
{
    notifications::MacPermissionPane::setProgramFinderForTesting(
        [](const QString &program) -> QString { return QStringLiteral("/usr/bin/") + program; });
    QStringList tried;
    // Only systemsettings "starts". The end of the path is compared because the launcher receives
    // the full path from the finder.
    notifications::MacPermissionPane::setLauncherForTesting([&](const QString &program, const QStringList &) {
        tried.append(program);
        return program.endsWith(QLatin1String("systemsettings"));
    });
    qputenv("XDG_CURRENT_DESKTOP", "GNOME");
    notifications::MacPermissionPane::openNotificationSettings(QStringLiteral("vellomar"));
    // On GNOME its own control center comes first. It fails to start here, so the other program is
    // tried after it, and the list shows both in that order.
    EXPECT_EQ(tried, (QStringList{QStringLiteral("/usr/bin/gnome-control-center"),
                                  QStringLiteral("/usr/bin/systemsettings")}));
    // Emptied so that the next comparison holds the KDE attempts alone.
    tried.clear();
    qputenv("XDG_CURRENT_DESKTOP", "KDE");
    notifications::MacPermissionPane::openNotificationSettings(QStringLiteral("vellomar"));
    // On KDE systemsettings is first and starts, so the search stops after one attempt.
    EXPECT_EQ(tried, QStringList{QStringLiteral("/usr/bin/systemsettings")});
    qunsetenv("XDG_CURRENT_DESKTOP");
    notifications::MacPermissionPane::setLauncherForTesting(nullptr);
    notifications::MacPermissionPane::setProgramFinderForTesting(
        [](const QString &program) { return QStandardPaths::findExecutable(program); });
}

TEST(MacPermissionPanes, OnlyNotificationsOpensASettingsProgram)
{
    // Just one of the settings programs is installed, which leaves a single possible command.
    notifications::MacPermissionPane::setProgramFinderForTesting([](const QString &program) {
        return program == QLatin1String("systemsettings") ? QStringLiteral("/usr/bin/systemsettings") : QString();
    });
    using Pane = notifications::MacPermissionPane::Pane;
    const auto command = notifications::MacPermissionPane::settingsCommand(Pane::notifications);
    ASSERT_TRUE(command.has_value());
    EXPECT_EQ(command->arguments, QStringList{QStringLiteral("kcm_notifications")});
    // The camera has no command although systemsettings is there: the result depends on the pane
    // and not only on the installed programs.
    EXPECT_FALSE(notifications::MacPermissionPane::settingsCommand(Pane::camera).has_value());
    EXPECT_EQ(notifications::MacPermissionPane::fromId(QStringLiteral("camera")), Pane::camera);
    // An unknown id gives no value and does not fall back to some pane.
    EXPECT_FALSE(notifications::MacPermissionPane::fromId(QStringLiteral("nope")).has_value());
    notifications::MacPermissionPane::setProgramFinderForTesting([](const QString &) { return QString(); });
    // The same pane that had a command above has none once no program is found, so callers have to
    // check the result before they use it.
    EXPECT_FALSE(notifications::MacPermissionPane::settingsCommand(Pane::notifications).has_value());
    notifications::MacPermissionPane::setProgramFinderForTesting(
        [](const QString &program) { return QStandardPaths::findExecutable(program); });
}
