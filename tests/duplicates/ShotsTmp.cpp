/*
 * Saves pictures of the duplicate screens to /tmp/shots for a person to look at. Library and Exact
 * are taken once with nothing scanned, then a small made-up tree is scanned and Library, Exact and
 * Review are taken. The pictures are not compared with anything; the assertions only cover the
 * start-up load and the scan.
 */
#include "DuplicatesTestSupport.h"

#include "app/AppState.h"
#include "core/quarantine/QuarantineStore.h"
#include "duplicates/ExactDuplicatesView.h"
#include "duplicates/LibraryView.h"
#include "duplicates/MediaThumbnail.h"
#include "duplicates/ReviewView.h"
#include "platform/LaunchArguments.h"
#include "support/TestEnvironment.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace vellomar::testing {

// Gives each picture the same size and waits, for 10 seconds at most, until no thumbnail reports
// that it is loading. The events left over are then processed, so the last layout changes are in
// before the grab.
static void settle(QWidget *w)
{
    w->resize(860, 720);
    w->show();
    QTest::qWaitFor([w] {
        for (auto *t : w->findChildren<duplicates::MediaThumbnail *>())
            if (t->isLoading()) return false;
        return true;
    }, 10000);
    QCoreApplication::processEvents();
}

TEST(Shots, Grab)
{
    QTemporaryDir root(testHomeDirectory() + QStringLiteral("/shots-XXXXXX"));
    QDir().mkpath(QStringLiteral("/tmp/shots"));
    auto state = std::make_unique<app::AppState>(std::make_unique<core::QuarantineStore>(root.path() + "/store"), 0);
    QSignalSpy loaded(state.get(), &app::AppState::initialStateLoaded);
    ASSERT_TRUE(loaded.wait(10000));
    state->setAutoCleanExact(false);
    {
        duplicates::LibraryView v(*state); settle(&v); v.grab().save("/tmp/shots/library-empty.png");
        duplicates::ExactDuplicatesView e(*state); settle(&e); e.grab().save("/tmp/shots/exact-empty.png");
    }
    const QString tree = root.path() + "/Pictures";
    // Two files with the same bytes in different folders make an exact group.
    writeBytes(tree + "/music/song.mp3", QByteArray(4000, 's'));
    writeBytes(tree + "/backup/song.mp3", QByteArray(4000, 's'));
    writeBytes(tree + "/docs/report.pdf", QByteArray(90000, 'p'));
    writeBytes(tree + "/docs/report copy.pdf", QByteArray(90000, 'p'));
    QImage sunset = gradientImage(640, 400);
    QDir().mkpath(tree + "/camera"); QDir().mkpath(tree + "/export");
    sunset.save(tree + "/camera/IMG_2041.jpg", "JPEG", 90);
    QFile::copy(tree + "/camera/IMG_2041.jpg", tree + "/export/IMG_2041 (1).jpg");
    QImage beach = gradientImage(300, 400).mirrored(true, false);
    QDir().mkpath(tree + "/shots");
    beach.save(tree + "/shots/beach.png", "PNG", 100);
    // One changed pixel and another PNG quality make a file that differs in its bytes but looks
    // almost the same, so it is no exact copy of the first.
    beach.setPixel(5, 5, qRgb(255, 255, 255));
    beach.save(tree + "/shots/beach-edit.png", "PNG", 0);
    auto scan = state->startScan({tree});
    ASSERT_TRUE(QTest::qWaitFor([&] { return scan.isFinished(); }, 20000));
    duplicates::LibraryView v(*state); settle(&v); v.grab().save("/tmp/shots/library.png");
    duplicates::ExactDuplicatesView e(*state); settle(&e); e.grab().save("/tmp/shots/exact.png");
    duplicates::ReviewView r(*state); settle(&r); r.grab().save("/tmp/shots/review.png");
}

} // namespace vellomar::testing
