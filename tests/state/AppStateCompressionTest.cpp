/*
 * Drives the compression controller that an AppState owns, on generated JPEG files, and checks
 * what arrives in the AppState: quarantine records, change signals and the last error. The tests
 * that compress choose the quarantine policy first, add paths, then wait for the run to end before
 * they read outcomes or files. One path through the state is a row's failure, which leaves the
 * last error empty; the other is the error closure, which sets it.
 */
#include "AppStateTestSupport.h"

#include "compress/CompressionController.h"
#include "media/MediaFixtures.h"
#include "platform/FaultInjection.h"
#include "support/FaultPlan.h"

#include <cerrno>

namespace vellomar::testing {
namespace {

using compress::CompressionController;
using compress::CompressionOriginalPolicy;
using compress::CompressionSettings;
using compress::CompressionStatus;

class AppStateCompressionTest : public AppStateFixture {
protected:
    // Uses EXPECT because ASSERT cannot return from a function with a result: after a failed write
    // the path still comes back, and the test goes on with it.
    QString photo(const QString &name)
    {
        const QString path = userFolder + QLatin1Char('/') + name;
        EXPECT_TRUE(media::testing::writeImage(path, media::testing::detailedImage(480, 320), "jpeg", 98));
        return path;
    }

    // Gives false when no finish signal arrives within 60 seconds. wait() counts only signals that
    // come while it waits, so this relies on run() returning before the run has finished.
    bool runToEnd(CompressionController &engine)
    {
        QSignalSpy finished(&engine, &CompressionController::runFinished);
        engine.run();
        return finished.wait(60000);
    }
};

TEST_F(AppStateCompressionTest, AnOriginalBecomesACompressedRecordOfTheQuarantine)
{
    app::AppState &app = makeState();
    CompressionController &engine = app.compression();
    QSignalSpy changed(&app, &app::AppState::changed);
    CompressionSettings settings;
    settings.originalPolicy = CompressionOriginalPolicy::quarantine;
    engine.setSettings(settings);
    const QString original = photo(QStringLiteral("sunset.jpg"));
    engine.add({original});
    EXPECT_GE(changed.count(), 1); // the engine's changes reach AppState's observers

    ASSERT_TRUE(runToEnd(engine));
    ASSERT_EQ(engine.outcomes().first().status.kind, CompressionStatus::Kind::finished)
        << engine.outcomes().first().statusText().toStdString();
    // Must stop the test here if it fails, since first() needs a list that is not empty.
    ASSERT_EQ(app.quarantine().size(), 1);
    const core::QuarantineRecord record = app.quarantine().first();
    EXPECT_EQ(record.source, core::QuarantineSource::compressed);
    EXPECT_EQ(record.reason, QStringLiteral("Original of a file you compressed"));
    EXPECT_EQ(record.originalPath, original);
    EXPECT_EQ(record.keeperPath, std::nullopt);
    EXPECT_EQ(record.kindRaw, QStringLiteral("photo"));
    EXPECT_TRUE(QFile::exists(original)); // the smaller version took its name
    expectAgreement();
    EXPECT_EQ(app.lastError(), std::nullopt);
}

TEST_F(AppStateCompressionTest, AFailingQuarantineFailsTheRowAndLeavesBothFiles)
{
    app::AppState &app = makeState();
    CompressionController &engine = app.compression();
    CompressionSettings settings;
    settings.originalPolicy = CompressionOriginalPolicy::quarantine;
    engine.setSettings(settings);
    const QString original = photo(QStringLiteral("harbour.jpg"));
    // Taken before the run, so that the later comparison shows whether the original was replaced
    // by a smaller version.
    const qint64 size = QFileInfo(original).size();
    engine.add({original});
    platform::FaultPlan faults;
    // The original's move into the quarantine now fails as on a full disk. The plan has to stay in
    // scope until the run has ended.
    faults.failOperation(platform::FileOperation::Rename, original, ENOSPC);
    ASSERT_TRUE(runToEnd(engine));
    EXPECT_EQ(engine.outcomes().first().status.kind, CompressionStatus::Kind::failed);
    EXPECT_TRUE(app.quarantine().isEmpty());
    EXPECT_EQ(QFileInfo(original).size(), size);
    // Hidden files are listed too, so a leftover temporary dot file would also break the match.
    EXPECT_EQ(QDir(userFolder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("harbour.jpg")});
    // Compression failures are shown on their rows, never as the alert.
    EXPECT_EQ(app.lastError(), std::nullopt);
    expectAgreement();
}

// The store passes over a file it already holds and records nothing: the row must fail and
// nothing may be written into the store beside it.
TEST_F(AppStateCompressionTest, AnOriginalTheStoreDidNotTakeFailsTheRow)
{
    app::AppState &app = makeState();
    CompressionController &engine = app.compression();
    CompressionSettings settings;
    settings.originalPolicy = CompressionOriginalPolicy::quarantine;
    engine.setSettings(settings);
    engine.add({photo(QStringLiteral("pier.jpg"))});
    ASSERT_TRUE(runToEnd(engine));
    ASSERT_EQ(app.quarantine().size(), 1);
    const QString stored = app.quarantine().first().quarantinePath;
    // The lambda's file closes on return, before the second run works on the same path.
    const QByteArray storedBytes = [&stored] {
        QFile file(stored);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();

    // Drops the first run's row, so that first() below is the outcome for the stored file.
    engine.clear();
    engine.add({stored});
    ASSERT_TRUE(runToEnd(engine));
    const CompressionStatus status = engine.outcomes().first().status;
    EXPECT_EQ(status.kind, CompressionStatus::Kind::failed) << engine.outcomes().first().statusText().toStdString();
    EXPECT_EQ(app.quarantine().size(), 1);
    QFile file(stored);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), storedBytes);
    expectAgreement();
}

TEST_F(AppStateCompressionTest, TheErrorClosureShowsItsMessage)
{
    app::AppState &app = makeState();
    // Checked with ASSERT because the next line calls the closure, which must be set for that.
    ASSERT_TRUE(app.compression().onError());
    app.compression().onError()(QStringLiteral("Something about a file."));
    EXPECT_EQ(app.lastError(), QStringLiteral("Something about a file."));
}

} // namespace
} // namespace vellomar::testing
