/*
 * Checks the launch arguments that fill the application with sample data, by running it once per
 * seed and comparing the screen, the screenshot and the quarantine manifest with a table row.
 * SetUp draws the pictures the seeds read and points the fixture variable at them before the
 * launch. The readiness check then walks the window to the wanted section, mode and card, one
 * condition at a time. A separate test runs the scan seed on a folder without naming a suite and
 * compares the file names before and after.
 */
#include "EndToEndRun.h"

#include "app/ContentView.h"
#include "core/files/QuarantineManifest.h"
#include "platform/AppPaths.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>

#include <algorithm>

namespace vellomar::app {
namespace {

// One row of the table at the end of the file. The last three fields have defaults, so a row that
// only waits for a section can leave them out.
struct SeedRun {
    // Also used for the suite, the capture and the GoogleTest test name, so it must be unique and
    // consist of letters, digits or underscores.
    const char *name;
    QStringList arguments;
    // The exact number of records the manifest must hold after the run; 0 states that the seed
    // quarantines nothing.
    int records;
    // May list several sections separated by a bar, any of which is accepted: "exact|review"
    // splits into exact and review.
    QString section;
    // The sidebar row pressed once the seed settled, the Review mode chosen there, and the
    // card that must then be on screen (none: the section alone).
    QString goTo = {};
    QString reviewMode = {};
    QString card = {};
};

// GoogleTest finds this by argument lookup and prints the name in its messages; without it a
// failing row would appear as raw bytes.
void PrintTo(const SeedRun &run, std::ostream *out)
{
    *out << run.name;
}

// One launch per seed, each its own test process: the seed runs in the run's own suite, then
// the window shows the expected section without an alert and is captured.
class EndToEndSeedTest : public ::testing::TestWithParam<SeedRun> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_shots.isValid() && m_fixtures.isValid());
        // A suite per seed, such as EndToEndSeed-bulk, keeps the records of one seed out of the
        // count of another.
        qputenv("VELLOMAR_TEST_SUITE", QByteArray("EndToEndSeed-") + GetParam().name);
        qputenv("VELLOMAR_UI_FIXTURE_ROOT", QFile::encodeName(m_fixtures.path()));
        for (const char *name : {"red-rocks.jpg", "giraffe.jpg"}) {
            QImage image(320, 240, QImage::Format_RGB32);
            image.fill(QColor(200, 80, 40));
            // Puts 40 white dots on the flat fill, at x = 0, 8, up to 312. The remainder keeps y
            // inside the 240 rows: x = 248 lands on y = 8.
            for (int x = 0; x < 320; x += 8)
                image.setPixelColor(x, x % 240, Qt::white);
            ASSERT_TRUE(image.save(m_fixtures.filePath(QLatin1String(name))));
        }
        // A duplicate pair for the scan seed, and a picture with a retouched copy for Review.
        ASSERT_TRUE(QFile::copy(m_fixtures.filePath(QStringLiteral("giraffe.jpg")),
                                m_fixtures.filePath(QStringLiteral("giraffe copy.jpg"))));
        QImage lighthouse(320, 240, QImage::Format_RGB32);
        // A gradient from dark to bright across both axes: red reaches 254 at x = 319 and green
        // 253 at y = 239, so no value passes the 255 limit.
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x)
                lighthouse.setPixelColor(x, y, QColor(x * 255 / 320, y * 255 / 240, 90));
        ASSERT_TRUE(lighthouse.save(m_fixtures.filePath(QStringLiteral("lighthouse.jpg"))));
        // A single changed pixel makes the second file a near match of the first and not an exact
        // duplicate.
        lighthouse.setPixelColor(10, 10, Qt::white);
        ASSERT_TRUE(lighthouse.save(m_fixtures.filePath(QStringLiteral("lighthouse retouched.jpg"))));
    }
    void TearDown() override
    {
        // Runs after the test body, which still needs the suite to find the run's manifest.
        qunsetenv("VELLOMAR_TEST_SUITE");
        qunsetenv("VELLOMAR_UI_FIXTURE_ROOT");
    }

    QTemporaryDir m_shots;
    QTemporaryDir m_fixtures;
};

TEST_P(EndToEndSeedTest, SeedsItsQuarantineAndShowsItsSection)
{
    const SeedRun run = GetParam();
    const QString name = QLatin1String(run.name);
    // Latched across polls, because an alert that came and went would not be there any more when
    // the capture is taken.
    bool sawAlert = false;
    runAndCapture(QStringList{QStringLiteral("--uitesting"), QStringLiteral("--uitesting-accepted-legal"),
                              QStringLiteral("--uitesting-marketing-screenshots"),
                              QStringLiteral("--uitesting-capture-name=") + name,
                              QStringLiteral("--uitesting-screenshot-dir=") + m_shots.path()}
                      + run.arguments,
                  [&](QWidget &window) {
                      // The content or its screen may not exist at the first polls, which counts
                      // as not ready.
                      auto *content = window.findChild<ContentView *>();
                      if (!content || !content->currentScreen())
                          return false;
                      // Looked at before any of the early returns below, so an alert is noticed
                      // even while the window is still in the wrong section.
                      sawAlert = sawAlert || content->alert();
                      // For the scanReview row both names are needed: the run arrives in exact,
                      // and once the sidebar row is pressed the same check has to let review
                      // through at the next polls.
                      if (!QStringList(run.section.split(QLatin1Char('|')))
                               .contains(content->currentScreen()->property("appSection").toString()))
                          return false;
                      if (!run.goTo.isEmpty()) {
                          auto *row = window.findChild<QAbstractButton *>(QStringLiteral("nav-") + run.goTo);
                          if (!row)
                              return false;
                          // Pressed only while unchecked, since this code runs again at every poll
                          // until the card is there.
                          if (!row->isChecked())
                              row->click();
                          // The press may not have changed the screen yet; going on would search
                          // the old one for segments and cards.
                          if (content->currentScreen()->property("appSection").toString() != run.goTo)
                              return false;
                      }
                      // Does nothing for rows without a Review mode. The segment is recognised by
                      // its modeRaw property, and a chosen one is left alone.
                      for (auto *segment : content->currentScreen()->findChildren<QAbstractButton *>(
                               QStringLiteral("reviewModeSegment")))
                          if (!run.reviewMode.isEmpty() && segment->property("modeRaw").toString() == run.reviewMode
                              && !segment->isChecked())
                              segment->click();
                                            if (!run.card.isEmpty()) {
                          // One card that is really on screen is enough. A card scrolled out of
                          // its viewport can still report itself visible, so the visible region is
                          // asked for as well.
                          const auto cards = content->currentScreen()->findChildren<QWidget *>(run.card);
                          if (std::none_of(cards.cbegin(), cards.cend(), [](QWidget *card) {
                                  return card->isVisible() && !card->visibleRegion().isEmpty();
                              }))
                              return false;
                      }
                      // The compress seed's queue is on screen before the capture.
                      auto *queue = content->currentScreen()->findChild<QLabel *>(QStringLiteral("compressQueueNames"));
                      // Only the compress seed waits for its queue; for the other rows the first
                      // half is true and the label is not looked at.
                      return run.section != QStringLiteral("compress") || (queue && !queue->text().isEmpty());
                  });
    EXPECT_FALSE(sawAlert) << "Something went wrong was shown";
    expectScreenshot(QDir(m_shots.path()).filePath(name + QStringLiteral(".png")));

    // Read from the support folder of the suite that is still named in the environment, which is
    // where the run kept its quarantine.
    const auto manifest =
        core::QuarantineManifest::read(platform::supportDirectory() + QStringLiteral("/Quarantine/manifest.json"));
    // Must succeed for the seeds that expect 0 records too, so reading may not fail there.
    ASSERT_TRUE(manifest.ok());
    EXPECT_EQ(manifest.value().size(), run.records);
    for (const auto &record : manifest.value()) {
        // Records that name no kept file have no folder to compare.
        if (!record.keeperPath)
            continue;
        // The seed folder's "original" keeps only the kept file.
        EXPECT_EQ(QDir(QFileInfo(*record.keeperPath).path()).entryList(QDir::Files),
                  QStringList{QFileInfo(*record.keeperPath).fileName()});
    }
}

// VELLOMAR_UI_FIXTURE_ROOT at a real folder, with no suite named: the run makes its own, the
// scan seed scans the folder with auto-clean on, the groups show, and no file moves (the run's
// Quarantine, removed at its end, would otherwise take the user's copies with it).
TEST(EndToEndRealFolderTest, AnAutomatedScanOfARealFolderShowsTheGroupsAndMovesNothing)
{
    // Both folders belong to the test; the second plays the part of a folder with the user's own
    // pictures.
    QTemporaryDir shots;
    QTemporaryDir real;
    ASSERT_TRUE(shots.isValid() && real.isValid());
    qunsetenv("VELLOMAR_TEST_SUITE");
    qputenv("VELLOMAR_UI_FIXTURE_ROOT", QFile::encodeName(real.path()));
    QImage image(320, 240, QImage::Format_RGB32);
    image.fill(QColor(30, 120, 200));
    ASSERT_TRUE(image.save(real.filePath(QStringLiteral("holiday.jpg"))));
    ASSERT_TRUE(QFile::copy(real.filePath(QStringLiteral("holiday.jpg")), real.filePath(QStringLiteral("holiday copy.jpg"))));
    // Hidden files are included and the order is fixed by name, so an added, removed or renamed
    // file makes the two lists differ.
    const QStringList before = QDir(real.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);

    runAndCapture({QStringLiteral("--uitesting"), QStringLiteral("--uitesting-accepted-legal"),
                   QStringLiteral("--uitesting-marketing-screenshots"), QStringLiteral("--uitesting-capture-name=real"),
                   QStringLiteral("--uitesting-screenshot-dir=") + shots.path(), QStringLiteral("--uitesting-seed-scan")},
                  [](QWidget &window) {
                      // The scan and its clean-up are over once the section after the scan shows.
                      auto *content = window.findChild<ContentView *>();
                      if (!content || !content->currentScreen())
                          return false;
                      const QString section = content->currentScreen()->property("appSection").toString();
                      // Accepting this outcome ends the wait at once if the copies were moved, and
                      // the comparison of the listings then reports it, in place of a timeout
                      // after 60 seconds.
                      if (section == QStringLiteral("quarantine"))
                          return true; // where the run goes when the clean-up moved every copy
                      // The section alone is not enough: at least one group has to be shown, which
                      // proves that the scan found the pair.
                      const auto cards = content->currentScreen()->findChildren<QWidget *>(QStringLiteral("exactGroupCard"));
                      return section == QStringLiteral("exact")
                          && std::any_of(cards.cbegin(), cards.cend(), [](QWidget *card) { return card->isVisible(); });
                  });
    // Cleared before the check so that the variable is gone whatever the result.
    qunsetenv("VELLOMAR_UI_FIXTURE_ROOT");
    EXPECT_EQ(QDir(real.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), before);
}

// A new seed needs only a row here. The two scan rows pass the argument that turns auto-clean off,
// so the groups stay on screen and the record count is 0. The function at the end makes the name
// the last part of the test name, which lets a single seed be selected.
INSTANTIATE_TEST_SUITE_P(
    Seeds, EndToEndSeedTest,
    ::testing::Values(
        SeedRun{"plain", {QStringLiteral("--uitesting-seed-quarantine")}, 1, QStringLiteral("quarantine")},
        SeedRun{"bulk", {QStringLiteral("--uitesting-seed-quarantine-count=12")}, 12, QStringLiteral("quarantine")},
        SeedRun{"missing", {QStringLiteral("--uitesting-seed-quarantine-missing")}, 4, QStringLiteral("quarantine")},
        SeedRun{"mixed", {QStringLiteral("--uitesting-seed-quarantine-mixed")}, 5, QStringLiteral("quarantine")},
        SeedRun{"marketing", {QStringLiteral("--uitesting-seed-quarantine-marketing")}, 2,
                QStringLiteral("quarantine")},
        SeedRun{"scan", {QStringLiteral("--uitesting-seed-scan"), QStringLiteral("--uitesting-no-auto-clean")}, 0,
                QStringLiteral("exact"), QString(), QString(), QStringLiteral("exactGroupCard")},
        SeedRun{"scanReview", {QStringLiteral("--uitesting-seed-scan"), QStringLiteral("--uitesting-no-auto-clean")}, 0,
                QStringLiteral("exact|review"), QStringLiteral("review"), QStringLiteral("list"),
                QStringLiteral("reviewGroupCard")},
        SeedRun{"compress", {QStringLiteral("--uitesting-seed-compress"), QStringLiteral("--uitesting-goto=compress")},
                0, QStringLiteral("compress")},
        SeedRun{"fileRules", {QStringLiteral("--uitesting-seed-file-rules"), QStringLiteral("--uitesting-goto=file")},
                0, QStringLiteral("file")},
        SeedRun{"fileRulesWatching",
                {QStringLiteral("--uitesting-seed-file-rules"), QStringLiteral("--uitesting-file-rules-watch"),
                 QStringLiteral("--uitesting-goto=file")},
                0, QStringLiteral("file")}),
    [](const ::testing::TestParamInfo<SeedRun> &info) { return std::string(info.param.name); });

} // namespace
} // namespace vellomar::app
