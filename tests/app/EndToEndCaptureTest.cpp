/*
 * Launches the whole application inside the test process, once per state to be shown, and checks
 * the screenshot it writes along with the files and preferences it leaves behind. A test prepares
 * data on disk, builds launch arguments, and hands runAndCapture a readiness check that is polled
 * until the window shows the wanted state. The checks may also press buttons, so they have to
 * tolerate being called many times. Data must be in place before the launch, and the suite
 * variable set in SetUp must stay set until the last look at the run's store.
 */
#include "EndToEndRun.h"
#include "core/files/QuarantineManifest.h"
#include "core/quarantine/QuarantineStore.h"
#include "platform/AppPaths.h"
#include "platform/HomeLayout.h"
#include "platform/Preferences.h"
#include "state/AppSection.h"
#include "utilities/UtilitySession.h"
#include "utilities/screens/UtilitiesView.h"
#include "utilities/screens/UtilityToolPresentation.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QFileInfo>
#include <QFile>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace vellomar::app {
namespace {

// Gives each test a new screenshot folder and names the suite its launches run under. Tests that
// need the user's own, suite-less settings do not use this fixture.
class EndToEndCaptureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes GoogleTest skip the test body, so no launch is given an
        // unusable folder.
        ASSERT_TRUE(m_shots.isValid());
        qputenv("VELLOMAR_TEST_SUITE", "EndToEndCapture");
    }
    void TearDown() override { qunsetenv("VELLOMAR_TEST_SUITE"); }

    // The capture name and folder passed here decide the path a test opens afterwards:
    // "quarantine-icons" is looked for as quarantine-icons.png in m_shots. The list holds no legal
    // acceptance, so callers that want to get past the gate add that argument themselves.
    [[nodiscard]] QStringList screenshotArguments(const QString &captureName) const
    {
        return {QStringLiteral("--uitesting"), QStringLiteral("--uitesting-marketing-screenshots"),
                QStringLiteral("--uitesting-capture-name=") + captureName,
                QStringLiteral("--uitesting-screenshot-dir=") + m_shots.path()};
    }

    // Deletes itself with the fixture object, so a PNG from one test can never satisfy another.
    QTemporaryDir m_shots;
};

TEST_F(EndToEndCaptureTest, CapturesTheMainWindowOfEverySection)
{
    // One full launch and quit per section. The section's raw value serves as capture name, goto
    // argument, sidebar row name and file name, so all four have to agree on it.
    for (AppSection section : kAllSections) {
        const QString name = rawValue(section);
        SCOPED_TRACE(name.toStdString());
        runAndCapture(screenshotArguments(name) + QStringList{QStringLiteral("--uitesting-accepted-legal"),
                                                              QStringLiteral("--uitesting-goto=") + name},
                      [&name](QWidget &window) {
                          // The row is looked up anew at each poll because the window may exist
                          // before its sidebar does. A missing row only means not ready yet.
                          auto *row = window.findChild<QAbstractButton *>(QStringLiteral("nav-") + name);
                          return row && row->isChecked();
                      });
        expectScreenshot(QDir(m_shots.path()).filePath(name + QStringLiteral(".png")));
    }
    // The run's preferences stayed in its suite.
    EXPECT_FALSE(platform::openStandardUserDefaults()->contains(QStringLiteral("acceptedLegalVersion")));
}

TEST_F(EndToEndCaptureTest, CapturesTheQuarantineWithRecords)
{
    // Records a scan with auto-clean would have left behind, in the run's own store: three
    // documents and two pictures, so the thumbnails of every mode have something to show.
    const QString store = core::QuarantineStore::defaultRoot();
    ASSERT_TRUE(QDir().mkpath(store));
    QList<core::QuarantineRecord> records;
    // Indices 0 to 2 become text documents and 3 and 4 become pictures. Each has a real file at
    // quarantinePath, while nothing is created at originalPath.
    for (int i = 0; i < 5; ++i) {
        const bool picture = i >= 3;
        core::QuarantineRecord record;
        record.fileName = picture ? QStringLiteral("photo-%1.png").arg(i) : QStringLiteral("copy-%1.txt").arg(i);
        record.originalPath = QDir::homePath() + QStringLiteral("/Documents/") + record.fileName;
        record.quarantinePath = store + QLatin1Char('/') + record.fileName;
        record.kindRaw = picture ? QStringLiteral("photo") : QStringLiteral("document");
        // Gives every record its own time, one minute apart: copy-0.txt is the newest and
        // photo-4.png is four minutes older.
        record.quarantinedAt = QDateTime::currentDateTime().addSecs(-60 * i);
        record.reason = QStringLiteral("Exact duplicate");
        if (picture) {
            QImage image(320, 240, QImage::Format_RGB32);
            // Two different fills, blue for photo-3 and orange for photo-4, keep the two
            // thumbnails apart in the capture.
            image.fill(i == 3 ? QColor(40, 120, 200) : QColor(220, 140, 40));
            ASSERT_TRUE(image.save(record.quarantinePath));
        } else {
            QFile file(record.quarantinePath);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            // The documents differ in size too: 1200, 2400 and 3600 bytes.
            file.write(QByteArray(1200 * (i + 1), 'x'));
        }
        // Read back from disk because the size of an encoded PNG is not known beforehand. The
        // QFile above has left its scope by now, so its buffered bytes are written and counted.
        record.byteSize = QFileInfo(record.quarantinePath).size();
        records.append(record);
    }
    // The manifest goes last, once every file it names exists, and before the first launch that is
    // to show the records.
    ASSERT_TRUE(core::QuarantineManifest::write(records, store + QStringLiteral("/manifest.json")).ok());

    // Each display mode, picked the way a user does, with the view that shows it.
    const QList<QPair<QString, QString>> modes = {{QStringLiteral("list"), QStringLiteral("quarantineRecordList")},
                                                  {QStringLiteral("icons"), QStringLiteral("quarantineIconsGrid")},
                                                  {QStringLiteral("gallery"), QStringLiteral("quarantineGalleryList")},
                                                  {QStringLiteral("filmstrip"), QStringLiteral("quarantineRibbon")}};
    for (const auto &[mode, viewName] : modes) {
        SCOPED_TRACE(mode.toStdString());
        // The list mode saves as quarantine-records.png, the others under their own mode name,
        // such as quarantine-gallery.png.
        const QString capture = mode == QStringLiteral("list") ? QStringLiteral("quarantine-records")
                                                               : QStringLiteral("quarantine-") + mode;
        runAndCapture(screenshotArguments(capture) + QStringList{QStringLiteral("--uitesting-accepted-legal"),
                                                                 QStringLiteral("--uitesting-goto=quarantine")},
                      [&mode, &viewName](QWidget &window) {
                          auto *picker = window.findChild<QAbstractButton *>(QStringLiteral("quarantineDisplayMode-") + mode);
                          if (!picker || !picker->isVisible())
                              return false;
                          // Clicks only while the mode is not chosen yet, so repeated polls do not
                          // press the button again. If the view has not appeared by the end of
                          // this call, a later poll finds it.
                          if (!picker->isChecked())
                              picker->click();
                          auto *view = window.findChild<QAbstractScrollArea *>(viewName);
                          // Visible alone is not enough: a view can be shown before the layout has
                          // given it a useful width.
                          return view && view->isVisible() && view->width() > 100;
                      });
        expectScreenshot(QDir(m_shots.path()).filePath(capture + QStringLiteral(".png")));
    }
    // Takes the invented records away so that a later launch using the same store does not start
    // with them.
    QDir(store).removeRecursively();
}

// Each Maintain tool, chosen by its card and run with "Scan" over a fixture home that holds
// junk in its cache and an old download, captured once its run has left scanning.
TEST_F(EndToEndCaptureTest, CapturesEveryUtilityAfterItsScan)
{
    const QString home = platform::HomeLayout::fixtureHome();
    for (const auto &[relative, bytes] : {std::pair{".cache/someapp/blob.bin", 3'000'000},
                                          std::pair{".cache/thumbnails.db", 200'000},
                                          std::pair{"Downloads/old-installer.zip", 500'000}}) {
        QDir().mkpath(QFileInfo(home + QLatin1Char('/') + QLatin1String(relative)).path());
        QFile file(home + QLatin1Char('/') + QLatin1String(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Sets the length without writing any data, which is enough for a tool that goes by file
        // size and keeps the 3 MB file quick to make.
        ASSERT_TRUE(file.resize(bytes));
        // Dates the file 45 days back. This has to follow the resize, which would otherwise set
        // the modification time to now again.
        file.setFileTime(QDateTime::currentDateTimeUtc().addDays(-45), QFileDevice::FileModificationTime);
    }
    for (const utilities::UtilityKind kind : utilities::allUtilityKinds()) {
        const QString name = QStringLiteral("utilities-") + utilities::rawValue(kind);
        SCOPED_TRACE(name.toStdString());
        // Belongs to one launch: it starts out false for each tool and keeps later polls from
        // pressing Scan again.
        bool started = false;
        runAndCapture(screenshotArguments(name) + QStringList{QStringLiteral("--uitesting-accepted-legal"),
                                                              QStringLiteral("--uitesting-goto=utilities")},
                      [&](QWidget &window) {
                          auto *view = window.findChild<utilities::UtilitiesView *>();
                          if (!view || !view->isVisible())
                              return false;
                          utilities::UtilitySession &session = view->session();
                          if (!started) {
                              auto *card = view->findChild<QAbstractButton *>(utilities::toolCardIdentifier(kind));
                              auto *scan = view->findChild<QAbstractButton *>(QStringLiteral("utilityScanButton"));
                              if (!card || !scan)
                                  return false;
                              // The card goes first, since it selects the tool the scan is meant
                              // for. Returning false afterwards leaves the verdict to a later
                              // poll, after the event loop has had a turn.
                              card->click();
                              scan->click();
                              started = true;
                              return false;
                          }
                          // All three conditions are needed: the session is on this tool, it has
                          // stopped working, and its phase has moved on from scanning. The check
                          // does not ask which phase followed, so a scan that ends in another way
                          // is captured as well.
                          return session.selectedKind() == kind && !session.isBusy()
                              && session.progress().phase != utilities::UtilityPhase::scanning;
                      });
        expectScreenshot(QDir(m_shots.path()).filePath(name + QStringLiteral(".png")));
    }
}

// The File section over a fixture home whose Downloads holds three files the built-in rules
// file. Without watching, the preview lists them as they are; with watching, the first
// automatic pass files them and the activity names them.
class EndToEndFileCaptureTest : public EndToEndCaptureTest {
protected:
    void SetUp() override
    {
        // The base comes first because it names the suite, and the paths below are asked for only
        // after that.
        EndToEndCaptureTest::SetUp();
        downloads = platform::HomeLayout::fixtureHome() + QStringLiteral("/Downloads");
        // Starts from an empty folder, because the tests compare the preview and the folder with
        // exactly the three placed files. A leftover download would make the preview comparison
        // fail until the wait runs out.
        QDir(downloads).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(downloads));
        for (const QString &name : placed) {
            QFile file(downloads + QLatin1Char('/') + name);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("fixture");
        }
    }
    void TearDown() override
    {
        // Undone in reverse order: the folder goes while the suite is still named, then the base
        // clears the variable. This also removes the files that watching moved below Downloads.
        QDir(downloads).removeRecursively();
        EndToEndCaptureTest::TearDown();
    }

    [[nodiscard]] QStringList launchArguments(const QString &captureName) const
    {
        // Accepted legal gets the run past the gate and goto opens the File section, where both
        // tests do their waiting.
        return screenshotArguments(captureName)
            + QStringList{QStringLiteral("--uitesting-accepted-legal"), QStringLiteral("--uitesting-goto=file")};
    }

    // The file names the visible preview list shows, sorted; empty while it is hidden.
    static QStringList previewNames(QWidget &window)
    {
        auto *list = window.findChild<QAbstractItemView *>(QStringLiteral("fileRulesPreviewList"));
        QStringList names;
        if (!list || !list->isVisible() || !list->model())
            return names;
        // The names come from the accessible text of each row, so they match what assistive
        // technology is given and do not depend on how a row is painted.
        for (int row = 0; row < list->model()->rowCount(); ++row)
            names.append(list->model()->index(row, 0).data(Qt::AccessibleTextRole).toString());
        // Makes the comparison with placed independent of the order in which the model lists its
        // rows.
        names.sort();
        return names;
    }

    // Counts by object name at any depth below the window, hidden rows included.
    static int activityRows(QWidget &window)
    {
        return int(window.findChildren<QWidget *>(QStringLiteral("fileRulesActivityRow")).size());
    }

    QString downloads;
    // Kept in the order QStringList::sort gives, which compares code units: the capital S comes
    // before the small i, and "ins" before "inv". A new name has to be inserted at its sorted
    // place or the preview never equals this list.
    const QStringList placed{QStringLiteral("Screenshot 2026-03-01 at 10.00.00.png"),
                             QStringLiteral("insurance-car.pdf"), QStringLiteral("invoice-march.pdf")};
};

TEST_F(EndToEndFileCaptureTest, ThePreviewListsTheFilesInDownloads)
{
    runAndCapture(launchArguments(QStringLiteral("file-preview")),
                  [this](QWidget &window) { return previewNames(window) == placed; });
    expectScreenshot(QDir(m_shots.path()).filePath(QStringLiteral("file-preview.png")));
    // Planning moved nothing.
    EXPECT_EQ(QDir(downloads).entryList(QDir::Files).size(), placed.size());
}

TEST_F(EndToEndFileCaptureTest, WatchingFilesThemAndTheActivityNamesThem)
{
    // Remembers that the preview once showed all three files. That state is gone by the time of
    // the capture, since filing them empties the preview.
    bool listed = false;
    runAndCapture(launchArguments(QStringLiteral("file-watching")) + QStringList{QStringLiteral("--uitesting-file-rules-watch")},
                  [&](QWidget &window) {
                      listed = listed || previewNames(window) == placed;
                      // Ready means three activity rows and no names left in the preview. Either
                      // one alone could hold while the pass is still under way.
                      return activityRows(window) == int(placed.size()) && previewNames(window).isEmpty();
                  });
    EXPECT_TRUE(listed) << "the preview never listed the placed files";
    expectScreenshot(QDir(m_shots.path()).filePath(QStringLiteral("file-watching.png")));
    // Only files directly in Downloads count here, so the Vellomar folder that received them does
    // not disturb the check.
    EXPECT_TRUE(QDir(downloads).entryList(QDir::Files).isEmpty());
    for (const QString &filed : {QStringLiteral("Screenshots/Screenshot 2026-03-01 at 10.00.00.png"),
                                 QStringLiteral("Insurance/insurance-car.pdf"), QStringLiteral("Finance/invoice-march.pdf")})
        EXPECT_TRUE(QFileInfo::exists(downloads + QStringLiteral("/Vellomar/") + filed)) << filed.toStdString();
}

TEST_F(EndToEndCaptureTest, AnAutomatedRunWithoutAcceptedLegalOpensOnTheGate)
{
    // The capture name already ends in .png here, and the file is still expected as gate.png, not
    // with a doubled extension.
    runAndCapture(screenshotArguments(QStringLiteral("gate.png")), [](QWidget &window) {
        return window.findChild<QWidget *>(QStringLiteral("legalAcceptanceView")) != nullptr;
    });
    expectScreenshot(QDir(m_shots.path()).filePath(QStringLiteral("gate.png")));
}

// Without a suite of its own an automated run must leave the user's acceptance, layout and
// support folder as they were.
TEST(EndToEndUserDataTest, AnAutomatedRunWithoutASuiteLeavesTheUsersDataAlone)
{
    qunsetenv("VELLOMAR_TEST_SUITE");
    {
        // The scope drops this settings object before the launch, and sync writes the values out
        // first, so the run meets them on disk as a user's settings would be.
        auto user = platform::openStandardUserDefaults();
        user->setValue(QStringLiteral("acceptedLegalVersion"), 4);
        user->setValue(QStringLiteral("quarantineSortKey"), QStringLiteral("name"));
        user->sync();
    }
    // Both paths are taken while no suite is named, so they are the user's own and not those of
    // the run.
    const QString userSupport = platform::supportDirectory();
    const QString configFolder = QFileInfo(platform::openStandardUserDefaults()->fileName()).path();

    // Neither a capture name nor a folder is given, and no screenshot is checked: this test is
    // about what the run leaves behind.
    runAndCapture({QStringLiteral("--uitesting"), QStringLiteral("--uitesting-marketing-screenshots")},
                  [](QWidget &window) {
                      // The gate has to show although version 4 was stored above, because the run
                      // was not given the accepted-legal argument.
                      return window.findChild<QWidget *>(QStringLiteral("legalAcceptanceView")) != nullptr;
                  });

    // Opened anew to read what is stored after the run.
    auto user = platform::openStandardUserDefaults();
    EXPECT_EQ(user->value(QStringLiteral("acceptedLegalVersion")).toInt(), 4);
    EXPECT_EQ(user->value(QStringLiteral("quarantineSortKey")).toString(), QStringLiteral("name"));
    EXPECT_FALSE(QFileInfo::exists(userSupport + QStringLiteral("/Quarantine")));
    // The run's own suite is gone again.
    EXPECT_TRUE(QDir(configFolder).entryList({QStringLiteral("uitesting-*")}, QDir::Files).isEmpty());
    EXPECT_TRUE(QDir(platform::supportDirectory() + QStringLiteral("/Test"))
                    .entryList({QStringLiteral("uitesting-*")}, QDir::Dirs)
                    .isEmpty());
    // A suite name left in the environment would steer every later lookup in this process away
    // from the user's data.
    EXPECT_FALSE(qEnvironmentVariableIsSet("VELLOMAR_TEST_SUITE"));
}

} // namespace
} // namespace vellomar::app
