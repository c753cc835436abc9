/*
 * Drives the main window with clicks, keys and menu actions and compares what it shows with the
 * AppState beneath it. The fixture builds the state and waits for its first load; most tests then
 * call open(), either past the legal gate or in front of it, while the banner test puts its banner
 * on a bare widget. Widgets and actions are found by object name, so those names are part of what
 * is held fixed. Scans run on small real files and are waited for by spinning the event loop. A
 * check with no wait before it requires the window to follow at once.
 */
#include "app/ContentView.h"
#include "app/MainWindow.h"
#include "app/SidebarView.h"
#include "automation/AutomatedLaunch.h"
#include "core/files/FolderChoosers.h"
#include "duplicates/ScanProgressBanner.h"
#include "filerules/screens/FileRulesView.h"
#include "platform/AppPaths.h"
#include "platform/HomeLayout.h"
#include "platform/LaunchArguments.h"
#include "platform/Preferences.h"
#include "settings/LegalAcceptanceStore.h"
#include "state/AppState.h"
#include "support/TestTree.h"
#include "ui/EmptyStateView.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace vellomar::app {
namespace {

// Searches all descendants by object name and type, and returns null when nothing matches. Tests
// that go on to use a doubtful result assert on it first. With several matches the result is just
// one of them.
template <typename T>
T *child(const QWidget &parent, const char *name)
{
    return parent.findChild<T *>(QString::fromLatin1(name));
}

// The search covers all descendants, so an action owned by a menu is found as well as one owned by
// the window. Null means the window has no such action, which is how the screenshot test tells
// "absent" from "disabled".
QAction *action(const QWidget &window, const char *name)
{
    return window.findChild<QAction *>(QString::fromLatin1(name));
}

// Each test gets a new fixture object, with its own state, window and temporary folder. Stored
// preferences can outlive it, so the test that accepts the legal gate clears the acceptance before
// and after.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The arguments are replaced before the state is built, so nothing made from here on sees
        // the flags of the test runner itself.
        platform::setLaunchArgumentsForTesting({QStringLiteral("vellomar")});
        m_state = automation::makeAppState();
        // The spy exists only once makeAppState() has returned, so the signal has to come later,
        // from the event loop that wait() runs. An emission during construction would be missed
        // and the wait would time out after 30 seconds.
        QSignalSpy loaded(m_state.get(), &AppState::initialStateLoaded);
        ASSERT_TRUE(loaded.wait(30000));
    }
    void TearDown() override
    {
        // The window works on the state it was given, so it has to go first. The launch arguments
        // come back last, when nothing built on the override is left.
        m_window.reset();
        m_state.reset();
        platform::clearLaunchArgumentsOverride();
    }
    // False opens the window on the legal gate, where contentView() is null; true opens it on the
    // application. A failed ASSERT in here leaves only this helper, not the test that called it.
    void open(bool hasAcceptedLegal)
    {
        m_window = std::make_unique<MainWindow>(*m_state, hasAcceptedLegal);
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    }
    // A folder with three copies of one file and two of another: two exact groups.
    QString duplicateFolder()
    {
        // The two groups differ in both content and size (4096 bytes of 'a', 8192 of 'b'), so no
        // file of one can match a file of the other. A second call writes the same five files
        // again.
        const QString folder = m_files.path();
        vellomar::testing::writeFileContents(folder + QStringLiteral("/a1.jpg"), QByteArray(4096, 'a'));
        vellomar::testing::writeFileContents(folder + QStringLiteral("/a2.jpg"), QByteArray(4096, 'a'));
        vellomar::testing::writeFileContents(folder + QStringLiteral("/a3.jpg"), QByteArray(4096, 'a'));
        vellomar::testing::writeFileContents(folder + QStringLiteral("/b1.mov"), QByteArray(8192, 'b'));
        vellomar::testing::writeFileContents(folder + QStringLiteral("/b2.mov"), QByteArray(8192, 'b'));
        return folder;
    }
    // Needs an open window that is past the gate, since it goes through contentView() without a
    // null check.
    [[nodiscard]] QLabel *badge(AppSection section) const
    {
        return m_window->contentView()->sidebar()->row(section)->badge();
    }

    std::unique_ptr<AppState> m_state;
    std::unique_ptr<MainWindow> m_window;
    QTemporaryDir m_files;
};

TEST_F(MainWindowTest, SidebarListsTheSectionsInTheirGroupsWithNavigationIdentifiers)
{
    open(true);
    // The rows stand in the order expected from top to bottom, because the loop compares each
    // row's position with the one before it.
    const struct {
        const char *identifier;
        const char *title;
    } rows[] = {{"nav-library", "Library"},   {"nav-exact", "Exact"}, {"nav-review", "Review"},
                {"nav-quarantine", "Quarantine"}, {"nav-compress", "Compress"}, {"nav-file", "File"},
                {"nav-utilities", "Utilities"}, {"nav-settings", "Settings"}};
    // Starts below zero so that a first row at y = 0 still counts as lower than "nothing". The y()
    // values are relative to the parent widget, so they can be compared as long as the rows share
    // one parent.
    int previousTop = -1;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.identifier);
        auto *widget = child<QAbstractButton>(*m_window, row.identifier);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->text(), QString::fromUtf8(row.title));
        EXPECT_GT(widget->y(), previousTop);
        previousTop = widget->y();
    }
    EXPECT_NE(child<QLabel>(*m_window, "sidebarHeader-Browse"), nullptr);
    EXPECT_NE(child<QLabel>(*m_window, "sidebarHeader-Maintain"), nullptr);
    EXPECT_EQ(child<QPushButton>(*m_window, "sidebarScanButton")->text(), QStringLiteral("Scan folders"));
    // size() leaves out the window frame, so this is the area of the content: 1100 by 720 as first
    // shown.
    EXPECT_EQ(m_window->size(), QSize(1100, 720));
}

TEST_F(MainWindowTest, SelectionFollowsRowsAndStateAndMakesAFreshScreen)
{
    open(true);
    auto *content = m_window->contentView();
    for (AppSection section : kAllSections) {
        SCOPED_TRACE(rawValue(section).toStdString());
        // Kept only to compare addresses. The click may destroy this screen, so it must not be
        // used through this pointer afterwards.
        QWidget *before = content->currentScreen();
        QTest::mouseClick(content->sidebar()->row(section), Qt::LeftButton);
        EXPECT_EQ(m_state->selectedSection(), section);
        // The Library is already selected when the window opens, so clicking it need not make a
        // new screen. Every other section must.
        if (section != AppSection::library) {
            EXPECT_NE(content->currentScreen(), before);
        }
        EXPECT_EQ(content->currentScreen()->property("appSection").toString(), rawValue(section));
    }
    // The opposite direction: the section is set on the state, without a click, and the checked
    // row has to follow.
    m_state->setSelectedSection(AppSection::file);
    EXPECT_TRUE(content->sidebar()->row(AppSection::file)->isChecked());
    EXPECT_FALSE(content->sidebar()->row(AppSection::settings)->isChecked());
    // Every section has its own screen now; none is the stand-in.
    EXPECT_NE(qobject_cast<filerules::screens::FileRulesView *>(content->currentScreen()), nullptr);
    EXPECT_EQ(qobject_cast<ui::EmptyStateView *>(content->currentScreen()), nullptr);
}

TEST_F(MainWindowTest, BadgesCountGroupsAndRecordsAndHideAtZero)
{
    open(true);
    // With the automatic clean-up off, the exact groups stay in the list after the scan, where the
    // badge can count them.
    m_state->setAutoCleanExact(false);
    // isVisibleTo() asks whether the badge itself was hidden below the window, whatever the
    // window's own state on the screen is.
    for (AppSection section : kAllSections)
        EXPECT_FALSE(badge(section)->isVisibleTo(m_window.get()));

    auto scan = m_state->startScan({duplicateFolder()});
    // Waiting this way keeps the event loop running, which the results need to reach the state on
    // this thread.
    ASSERT_TRUE(QTest::qWaitFor([&scan] { return scan.isFinished(); }, 30000));
    // A future can also finish after a failed scan, so the error is checked before the groups are
    // counted.
    ASSERT_EQ(m_state->lastError(), std::nullopt);
    ASSERT_EQ(m_state->exactGroups().size(), 2);
    // Groups, not files: five copies in two groups read 2.
    EXPECT_TRUE(badge(AppSection::exact)->isVisibleTo(m_window.get()));
    EXPECT_EQ(badge(AppSection::exact)->text(), QStringLiteral("2"));
    EXPECT_FALSE(badge(AppSection::library)->isVisibleTo(m_window.get()));
    EXPECT_FALSE(badge(AppSection::quarantine)->isVisibleTo(m_window.get()));

    // A copy, since quarantining changes the state's list while the group's size is still needed
    // below.
    const core::DuplicateGroup first = m_state->exactGroups().first();
    auto moved = m_state->quarantineDuplicates(first);
    ASSERT_TRUE(QTest::qWaitFor([&moved] { return moved.isFinished(); }, 30000));
    // One copy of the group stays where it is and the others become records: the group of three
    // gives "2", the group of two gives "1". Working from the group's size makes the check
    // independent of which group comes first.
    EXPECT_EQ(badge(AppSection::quarantine)->text(), QString::number(first.items.size() - 1));
    EXPECT_TRUE(badge(AppSection::quarantine)->isVisibleTo(m_window.get()));
    // Compares the badge with the state's own list, so it proves that the two agree rather than a
    // fixed count.
    EXPECT_EQ(badge(AppSection::exact)->text(), QString::number(m_state->exactGroups().size()));
}

TEST_F(MainWindowTest, ScanCommandsAreDisabledWhileScanningButClearMenuIsNot)
{
    open(true);
    m_state->setAutoCleanExact(false);
    // A recent folder has to be listed, or there would be no recentFolderAction to look up further
    // down.
    m_state->setRecentScanFolders({m_files.path()});
    auto *scanFolders = action(*m_window, "scanFoldersAction");
    auto *scanButton = child<QPushButton>(*m_window, "sidebarScanButton");
    auto *spinner = child<QWidget>(*m_window, "scanningIndicator");
    ASSERT_NE(scanFolders, nullptr);
    EXPECT_EQ(scanFolders->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
    EXPECT_EQ(scanFolders->text(), QStringLiteral("Scan Folders…"));

    auto scan = m_state->startScan({duplicateFolder()});
    // No event has been processed since startScan(), so the state must report the scan, and the
    // commands must be disabled, before that call returns.
    ASSERT_TRUE(m_state->isScanning());
    EXPECT_FALSE(scanFolders->isEnabled());
    EXPECT_FALSE(scanButton->isEnabled());
    EXPECT_TRUE(spinner->isVisible());
    EXPECT_FALSE(action(*m_window, "recentFolderAction")->isEnabled());
    EXPECT_TRUE(action(*m_window, "clearRecentMenuAction")->isEnabled());

    // Nothing is waited for after the future ends: by then the commands have to be enabled again
    // and the spinner hidden.
    ASSERT_TRUE(QTest::qWaitFor([&scan] { return scan.isFinished(); }, 30000));
    EXPECT_TRUE(scanFolders->isEnabled());
    EXPECT_TRUE(scanButton->isEnabled());
    EXPECT_FALSE(spinner->isVisible());
    EXPECT_TRUE(action(*m_window, "recentFolderAction")->isEnabled());
}

TEST_F(MainWindowTest, ScanBannerStaysAfterAFinishedScanWithAFullBarAndNoCancel)
{
    QWidget screen;
    // The screen is the parent and owns the banner, hence the plain new. Both are gone when the
    // test body ends, before TearDown() destroys the state that the banner was given.
    auto &banner = *new duplicates::ScanProgressBanner(*m_state, &screen);
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    EXPECT_FALSE(banner.isVisible());
    m_state->setAutoCleanExact(false);
    auto scan = m_state->startScan({duplicateFolder()});
    EXPECT_TRUE(banner.isVisible());
    EXPECT_TRUE(child<QPushButton>(banner, "scanProgressCancelButton")->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&scan] { return scan.isFinished(); }, 30000));
    // Fixes how the scan ended before looking at the banner, since a cancelled or failed scan
    // would also finish the future.
    ASSERT_EQ(m_state->scanProgress().phase, core::ScanProgress::Phase::finished);
    EXPECT_TRUE(banner.isVisible());
    EXPECT_FALSE(child<QPushButton>(banner, "scanProgressCancelButton")->isVisible());
    const auto *bar = child<QProgressBar>(banner, "scanProgressBar");
    // Compared with the bar's own maximum, so the check holds for any range the banner chooses.
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(child<QLabel>(banner, "scanProgressStatus")->text(), m_state->scanProgress().statusText());
}

TEST_F(MainWindowTest, OpenRecentListsFoldersAndClearMenuForgetsThem)
{
    open(true);
    auto *menu = child<QMenu>(*m_window, "openRecentMenu");
    ASSERT_NE(menu, nullptr);
    // Renders the menu as a list of titles with "-" for a separator. The actions are read anew on
    // each call, so it also follows a menu that is filled again later.
    auto titles = [menu] {
        QStringList result;
        for (QAction *item : menu->actions())
            result.append(item->isSeparator() ? QStringLiteral("-") : item->text());
        return result;
    };
    EXPECT_EQ(titles(), QStringList{QStringLiteral("No Recent Folders")});

    const QString home = platform::HomeLayout::userHome();
    {
        auto defaults = platform::openAppUserDefaults();
        // The stored list is planted separately from the state's list below. The check after Clear
        // Menu then proves that the preference was removed and not just the list in memory.
        defaults->setValue(QStringLiteral("scanFolderRecentPaths"), QStringList{home + QStringLiteral("/Pictures")});
    }
    // One folder inside the home folder and one elsewhere. The first must read "~/Pictures"; the
    // second is expected as abbreviateHomePath() gives it.
    m_state->setRecentScanFolders({home + QStringLiteral("/Pictures"), QStringLiteral("/srv/photos")});
    EXPECT_EQ(titles(), (QStringList{QStringLiteral("~/Pictures"), core::abbreviateHomePath(QStringLiteral("/srv/photos")),
                                     QStringLiteral("-"), QStringLiteral("Clear Menu")}));

    action(*m_window, "clearRecentMenuAction")->trigger();
    EXPECT_TRUE(m_state->recentScanFolders().isEmpty());
    EXPECT_FALSE(platform::isPreferenceStored(platform::PreferenceStore::app, QStringLiteral("scanFolderRecentPaths")));
    // The list and the preference must be empty as soon as trigger() returns, but the menu is
    // given time to fill itself again. On a timeout the titles found are printed, joined with "|".
    EXPECT_TRUE(QTest::qWaitFor([&] { return titles() == QStringList{QStringLiteral("No Recent Folders")}; }, 30000))
        << titles().join(QLatin1Char('|')).toStdString();
}

TEST_F(MainWindowTest, WhileTheGateShowsScanCommandsDoNothing)
{
    open(false);
    EXPECT_NE(child<QWidget>(*m_window, "legalAcceptanceView"), nullptr);
    EXPECT_EQ(m_window->contentView(), nullptr);
    // Never created, so opening it would leave a visible trace: an error and a shorter list.
    const QString gone = m_files.path() + QStringLiteral("/gone");
    m_state->setRecentScanFolders({gone});
    action(*m_window, "recentFolderAction")->trigger();
    action(*m_window, "scanFoldersAction")->trigger();
    // The commands decide as they are triggered: an open of the gone folder would have set
    // the error and dropped it from the list before trigger() returned.
    EXPECT_FALSE(m_state->isScanning());
    EXPECT_EQ(m_state->lastError(), std::nullopt);
    EXPECT_EQ(m_state->recentScanFolders(), QStringList{gone});
    // Clear Menu is the exception: it starts no scan and works in front of the gate too.
    action(*m_window, "clearRecentMenuAction")->trigger();
    EXPECT_TRUE(m_state->recentScanFolders().isEmpty());
}

TEST_F(MainWindowTest, AcceptingTheGateShowsTheApplicationAtOnce)
{
    // An acceptance left in the preferences would make the later check of the stored value pass
    // without the click.
    ASSERT_TRUE(settings::clearLegalAcceptance().ok());
    open(false);
    child<QAbstractButton>(*m_window, "legalAgreeToggle")->click();
    QTest::mouseClick(child<QPushButton>(*m_window, "legalAcceptButton"), Qt::LeftButton);
    EXPECT_TRUE(m_window->hasAcceptedLegal());
    ASSERT_NE(m_window->contentView(), nullptr);
    EXPECT_TRUE(settings::hasAcceptedCurrentLegal());
    // The gate may outlive the click for a moment, and a widget can be found by name until it is
    // destroyed. The application's view, by contrast, has to exist at once.
    ASSERT_TRUE(QTest::qWaitFor([this] { return child<QWidget>(*m_window, "legalAcceptanceView") == nullptr; }));
    EXPECT_NE(child<QAbstractButton>(*m_window, "nav-library"), nullptr);
    // The acceptance was really stored, so it is removed again for the tests that follow.
    ASSERT_TRUE(settings::clearLegalAcceptance().ok());
}

TEST_F(MainWindowTest, UpdatesAreDisabledAndScreenshotsNeedTheirFlag)
{
    open(true);
    auto *updates = action(*m_window, "checkForUpdatesAction");
    ASSERT_NE(updates, nullptr);
    EXPECT_EQ(updates->text(), QStringLiteral("Check for Updates…"));
    EXPECT_FALSE(updates->isEnabled());
    // Without the flag the action does not exist at all; it is not just disabled.
    EXPECT_EQ(action(*m_window, "captureMarketingScreenshotAction"), nullptr);

    // The first window goes before the arguments change, and a second is built on the same state,
    // so the flags are in place while its menus are made. TearDown() removes the override.
    m_window.reset();
    platform::setLaunchArgumentsForTesting(
        {QStringLiteral("vellomar"), QStringLiteral("--uitesting"), QStringLiteral("--uitesting-marketing-screenshots")});
    open(true);
    auto *capture = action(*m_window, "captureMarketingScreenshotAction");
    ASSERT_NE(capture, nullptr);
    EXPECT_EQ(capture->text(), QStringLiteral("Capture Marketing Screenshot"));
    EXPECT_EQ(capture->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::ALT | Qt::Key_S));
    EXPECT_FALSE(action(*m_window, "checkForUpdatesAction")->isEnabled());
}

TEST_F(MainWindowTest, ErrorsShowInTheAlertAndOKClearsThem)
{
    open(true);
    m_state->setLastError(QStringLiteral("The disk is full."));
    QMessageBox *alert = nullptr;
    // The alert is looked up on every poll because it need not exist yet when the error is set.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        alert = m_window->findChild<QMessageBox *>(QStringLiteral("errorAlert"));
        return alert && alert->isVisible();
    }));
    EXPECT_EQ(alert->windowTitle(), QStringLiteral("Something went wrong"));
    EXPECT_EQ(alert->informativeText(), QStringLiteral("The disk is full."));
    QTest::mouseClick(alert->findChild<QPushButton *>(QStringLiteral("errorAlertOKButton")), Qt::LeftButton);
    EXPECT_EQ(m_state->lastError(), std::nullopt);

    // A second error must bring the alert up again after the first was dismissed. The poll also
    // compares the text, so an alert that still shows the first message does not end the wait.
    m_state->setLastError(QStringLiteral("Again."));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        alert = m_window->findChild<QMessageBox *>(QStringLiteral("errorAlert"));
        return alert && alert->isVisible() && alert->informativeText() == QStringLiteral("Again.");
    }));
    // Escape has to clear the error just as the OK button does.
    QTest::keyClick(alert, Qt::Key_Escape);
    EXPECT_EQ(m_state->lastError(), std::nullopt);
}

TEST_F(MainWindowTest, AOneLineErrorShowsOnOneLineInTheAlert)
{
    open(true);
    const QString message = QStringLiteral("Couldn\u2019t move \u201Choliday.jpg\u201D because the disk is full.");
    m_state->setLastError(message);
    QMessageBox *alert = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        alert = m_window->findChild<QMessageBox *>(QStringLiteral("errorAlert"));
        return alert && alert->isVisible();
    }));
    // This is the object name Qt itself gives the informative label inside a QMessageBox; the
    // assertion below stops the test if a Qt build names it otherwise.
    auto *label = alert->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"));
    ASSERT_NE(label, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return label->width() > 0; }));
    // The label has to be at least as wide as the whole message set on one line in its own font.
    EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(message));
    // At a width of 10000 the message surely fits on one line, so that height is the height of one
    // line. Text wrapped at the real width would need more and the two would differ.
    EXPECT_EQ(label->heightForWidth(label->width()), label->heightForWidth(10000)) << "one line, not three";
}

TEST_F(MainWindowTest, TheSidebarIsAListForTheKeyboard)
{
    open(true);
    // Keyboard focus belongs to the active window, and showing a window does not activate it on
    // every platform. Without this, hasFocus() could stay false.
    QApplication::setActiveWindow(m_window.get());
    auto *sidebar = m_window->contentView()->sidebar();
    SidebarRow *library = sidebar->row(AppSection::library);
    ASSERT_EQ(m_state->selectedSection(), AppSection::library);
    // The selected row is the sidebar's one Tab stop.
    EXPECT_TRUE(library->focusPolicy() & Qt::TabFocus);
    // The policies are bit sets: Qt::StrongFocus contains the Tab bit, Qt::ClickFocus does not. A
    // row may therefore still take focus by a click and pass here.
    EXPECT_FALSE(sidebar->row(AppSection::exact)->focusPolicy() & Qt::TabFocus);
    library->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(library->hasFocus());
    const QImage focused = library->grab().toImage();

    // Each step starts where the previous one ended. Down, Down, Up goes from Library to Exact,
    // Review and back to Exact; End then jumps to the last section. Down on the last and Up on the
    // first stay put, so the list does not wrap around.
    const struct {
        Qt::Key key;
        AppSection expected;
    } steps[] = {
        {Qt::Key_Down, AppSection::exact},     {Qt::Key_Down, AppSection::review},
        {Qt::Key_Up, AppSection::exact},       {Qt::Key_End, kAllSections.back()},
        {Qt::Key_Down, kAllSections.back()},   {Qt::Key_Home, AppSection::library},
        {Qt::Key_Up, AppSection::library},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(rawValue(step.expected).toStdString());
        // The key goes to whichever widget has the focus, not to a fixed row, so a step that fails
        // to move the focus also upsets the next one.
        QTest::keyClick(QApplication::focusWidget(), step.key);
        EXPECT_EQ(m_state->selectedSection(), step.expected);
        EXPECT_EQ(QApplication::focusWidget(), sidebar->row(step.expected));
        EXPECT_TRUE(sidebar->row(step.expected)->focusPolicy() & Qt::TabFocus);
    }
    // A section chosen elsewhere takes the focus ring along.
    m_state->setSelectedSection(AppSection::file);
    EXPECT_EQ(QApplication::focusWidget(), sidebar->row(AppSection::file));
    // The Library must be selected again before the second picture is taken; otherwise the two
    // would differ by the selection and prove nothing about the focus.
    m_state->setSelectedSection(AppSection::library);
    // The focus is drawn: the focused row looks different once the focus leaves it.
    m_window->findChild<QPushButton *>(QStringLiteral("sidebarScanButton"))->setFocus(Qt::TabFocusReason);
    EXPECT_NE(library->grab().toImage(), focused);
}

TEST_F(MainWindowTest, SpokenNamesAreTheLabelsNotTheIdentifiers)
{
    open(true);
    auto *scan = child<QPushButton>(*m_window, "sidebarScanButton");
    ASSERT_NE(scan, nullptr);
    QAccessibleInterface *button = QAccessible::queryAccessibleInterface(scan);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(QAccessible::Name), QStringLiteral("Scan folders"));
    QAccessibleInterface *row = QAccessible::queryAccessibleInterface(m_window->contentView()->sidebar()->row(AppSection::exact));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->text(QAccessible::Name), QStringLiteral("Exact"));
    // Every button says what it shows, never its identifier.
    int checked = 0;
    for (QPushButton *candidate : m_window->findChildren<QPushButton *>()) {
        // A button without an object name has no identifier to give away, and a hidden one is not
        // read out.
        if (candidate->objectName().isEmpty() || !candidate->isVisible())
            continue;
        SCOPED_TRACE(candidate->objectName().toStdString());
        const QString spoken = QAccessible::queryAccessibleInterface(candidate)->text(QAccessible::Name);
        EXPECT_NE(spoken, candidate->objectName());
        EXPECT_FALSE(spoken.isEmpty());
        ++checked;
    }
    // Keeps the loop from passing by skipping every button.
    EXPECT_GE(checked, 2);
}

TEST_F(MainWindowTest, TheSpinnerShowsOnlyWhileAScanRunsAndTakesNoRoomFromTheScreen)
{
    open(true);
    auto *spinner = child<QWidget>(*m_window, "scanningIndicator");
    ASSERT_NE(spinner, nullptr);
    // Starting a scan may replace the screen. The guarded pointer then turns null instead of
    // dangling.
    QPointer<QWidget> screen = m_window->contentView()->currentScreen();
    // Both rectangles are taken in the window's coordinates, since the screen and the spinner may
    // have different parents.
    const QRect screenAt(screen->mapTo(m_window.get(), QPoint(0, 0)), screen->size());
    EXPECT_FALSE(spinner->isVisible());
    auto scan = m_state->startScan({duplicateFolder()});
    EXPECT_TRUE(spinner->isVisible());
    // Lets pending layout work run. Without it the screen could not have moved yet and the
    // comparison would prove nothing.
    QApplication::processEvents();
    // A small scan may already be over, or the screen replaced, after the events ran. The place is
    // compared only while the same screen stands and the scan still runs.
    if (screen && m_state->isScanning()) {
        EXPECT_EQ(QRect(screen->mapTo(m_window.get(), QPoint(0, 0)), screen->size()), screenAt);
    }
    EXPECT_FALSE(screenAt.intersects(QRect(spinner->mapTo(m_window.get(), QPoint(0, 0)), spinner->size())));
    ASSERT_TRUE(QTest::qWaitFor([&scan] { return scan.isFinished(); }, 30000));
    EXPECT_FALSE(spinner->isVisible());
}

} // namespace
} // namespace vellomar::app
