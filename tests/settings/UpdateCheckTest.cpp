/*
 * Runs a DirectFeedUpdater against a server the test controls and checks what it reports, what it
 * stores and what it leaves on disk. The fixture serves a signed feed and a package, builds
 * updaters whose running build is 120, and turns their asynchronous signals into plain return
 * values through check() and download(). A typical test first gets an item from a good check, then
 * changes what the server sends or where it stops, and looks at the outcome and the download
 * folder. The updater works from the event loop, so waits must keep that loop running. The last
 * two tests need no server and cover the texts about the time of the last check.
 */
#include "UpdateFeedServer.h"

#include "settings/UpdatePrompts.h"
#include "settings/updates/Appcast.h"
#include "settings/updates/DirectFeedUpdater.h"
#include "settings/updates/UpdateConfiguration.h"
#include "settings/updates/UpdateCoordinator.h"
#include "platform/AppPaths.h"
#include "platform/Preferences.h"
#include "support/FaultPlan.h"
#include "support/MainThreadFileWrites.h"

#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>

using namespace vellomar::settings;
using namespace std::chrono_literals;

namespace {

// 29 bytes repeated 100 times make 2900, an even number, so the tests that stall the server
// half-way expect exactly 1450 bytes.
const QByteArray kDownload = QByteArray("Vellomar-1.3.0 package bytes ").repeated(100);

// For a test where nothing may happen on the 10 ms schedule: a timer started after the
// schedule's, and longer than several of its intervals, fires after any of them would have.
void waitLongerThanTheSchedule()
{
    // ASSERT_TRUE returns from the function it stands in, so a failure here ends this helper and
    // is recorded, but the calling test goes on.
    QTimer later;
    later.setSingleShot(true);
    later.setTimerType(Qt::PreciseTimer);
    QSignalSpy fired(&later, &QTimer::timeout);
    // 100 ms spans ten of the 10 ms intervals the callers use. The precise timer type keeps it
    // from firing early.
    later.start(100);
    ASSERT_TRUE(fired.wait(30000));
}

// Builds a feed with a single item. The default build of 130 is above the 120 that makeUpdater
// sets, so the item counts as newer. The signature given here is the one for the package; the
// feed's own signature is served separately by setFeed.
QByteArray feedWith(const QString &downloadUrl, qint64 length, const QByteArray &signature, qint64 build = 130)
{
    // The arg() calls replace one after another, so a URL with a percent sign and a digit in it
    // would be taken for a later placeholder. Base64 text has no percent sign.
    return QStringLiteral("<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Vellomar</title>"
                          "<item><title>Vellomar 1.3.0</title><enclosure url=\"%1\" length=\"%2\" version=\"%3\" "
                          "shortVersion=\"1.3.0\" edSignature=\"%4\"/></item></channel></rss>")
        .arg(downloadUrl)
        .arg(length)
        .arg(build)
        .arg(QString::fromLatin1(signature.toBase64()))
        .toUtf8();
}

// Every test gets a new fixture, so served paths, the signing key and downloaded files do not
// carry over. The updaters are locals of the test bodies and go before the server and the folder
// they use.
class UpdateCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed assertion in SetUp keeps the test body from running, so a machine without TLS
        // support gives one clear failure instead of a series of timeouts.
        ASSERT_TRUE(QSslSocket::supportsSsl());
        serveValidFeed();
    }

    // The length and the signature in the feed come from kDownload whatever is passed in, so
    // another argument would serve a package that does not match its item.
    void serveValidFeed(const QByteArray &download = kDownload)
    {
        server.serve(QStringLiteral("/pkg/Vellomar-1.3.0.tar.gz"), download);
        setFeed(feedWith(server.baseUrl() + QStringLiteral("/pkg/Vellomar-1.3.0.tar.gz"), kDownload.size(),
                         key.sign(kDownload)));
    }

    // Serves the feed and its signature together, because a new feed beside the old signature
    // would be rejected. Without a signature argument the exact feed bytes are signed with the
    // fixture's key. An empty QByteArray is still a value and is served as it is.
    void setFeed(const QByteArray &feed, std::optional<QByteArray> signature = std::nullopt)
    {
        server.serve(QStringLiteral("/apps/vellomar/appcast.xml"), feed);
        server.serve(QStringLiteral("/apps/vellomar/appcast.xml.sig"), signature.value_or(key.sign(feed).toBase64()));
    }

    // Each call gives an independent updater on the same server and download folder. Tests use
    // this to set two timeouts side by side, or to stand for the application starting again.
    std::unique_ptr<DirectFeedUpdater> makeUpdater(const QString &publicKeyBase64, UpdateSchedule schedule = {},
                                                   std::chrono::milliseconds transferTimeout = 30s,
                                                   bool automatedRun = false)
    {
        DirectFeedUpdater::Options options;
        options.automatedRun = automatedRun;
        options.transferTimeout = transferTimeout;
        options.configuration = {QUrl(server.baseUrl() + QStringLiteral("/apps/vellomar/appcast.xml")),
                                 QUrl(server.baseUrl() + QStringLiteral("/apps/vellomar/")), publicKeyBase64};
        options.schedule = schedule;
        // Below the 130 of the default feed and equal to the 120 that the up-to-date test serves.
        options.currentBuild = 120;
        options.downloadFolder = downloads.path();
        options.ssl = server.clientConfiguration();
        return std::make_unique<DirectFeedUpdater>(options);
    }

    // Runs one check to its end. The wait counts only signals emitted while it runs, so the check
    // must finish from the event loop and not inside checkForUpdates().
    UpdateCheckOutcome check(DirectFeedUpdater &updater)
    {
        QSignalSpy finished(&updater, &DirectFeedUpdater::checkFinished);
        updater.checkForUpdates(true);
        EXPECT_TRUE(finished.wait(30000));
        // A timeout has already been recorded as a failure above. The default outcome only avoids
        // reading from an empty spy.
        return finished.isEmpty() ? UpdateCheckOutcome{} : finished.first().first().value<UpdateCheckOutcome>();
    }

    // Returns the path and the error text from the signal. Tests expect an empty path on failure,
    // and a timeout gives two empty strings.
    std::pair<QString, QString> download(DirectFeedUpdater &updater, const AppcastItem &item)
    {
        QSignalSpy finished(&updater, &DirectFeedUpdater::downloadFinished);
        updater.download(item);
        EXPECT_TRUE(finished.wait(30000));
        if (finished.isEmpty())
            return {};
        return {finished.first().at(0).toString(), finished.first().at(1).toString()};
    }

    [[nodiscard]] QStringList leftovers() const
    {
        // Unfinished downloads have names that begin with a dot. Without QDir::Hidden they would
        // not be listed, and the tests for an empty folder would pass with a partial file still
        // there.
        return QDir(downloads.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }

    UpdateFeedServer server;
    TestSigningKey key;
    // The directory and what is in it are removed when the fixture is destroyed.
    QTemporaryDir downloads;
};

} // namespace

TEST_F(UpdateCheckTest, AVerifiedFeedOffersTheNewerBuildAndItsVerifiedDownloadIsKept)
{
    const auto updater = makeUpdater(QString::fromLatin1(key.publicKey().toBase64()));
    ASSERT_TRUE(updater->isConfigured());
    const UpdateCheckOutcome outcome = check(*updater);
    ASSERT_EQ(outcome.kind, UpdateCheckOutcome::Kind::newerBuild) << outcome.message.toStdString();
    EXPECT_EQ(outcome.item->shortVersion, QStringLiteral("1.3.0"));
    EXPECT_TRUE(updater->lastCheckDate().has_value());

    const auto [path, error] = download(*updater, *outcome.item);
    ASSERT_FALSE(path.isEmpty()) << error.toStdString();
    EXPECT_EQ(path, downloads.filePath(QStringLiteral("Vellomar-1.3.0.tar.gz")));
    QFile kept(path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), kDownload);

    // A second download never replaces the first.
    const auto [second, secondError] = download(*updater, *outcome.item);
    // The number goes before the whole .tar.gz ending, not just before .gz.
    EXPECT_EQ(second, downloads.filePath(QStringLiteral("Vellomar-1.3.0 2.tar.gz")));
}

TEST_F(UpdateCheckTest, AFeedAtOrBelowTheRunningBuildIsUpToDate)
{
    const auto updater = makeUpdater(QString::fromLatin1(key.publicKey().toBase64()));
    // The boundary case: build 120 is offered to running build 120. The package address is not
    // served and the length does not fit the signed text, which does not matter because the item
    // is not downloaded.
    setFeed(feedWith(server.baseUrl() + QStringLiteral("/pkg/x.tar.gz"), 10, key.sign("x"), 120));
    EXPECT_EQ(check(*updater).kind, UpdateCheckOutcome::Kind::upToDate);
}

// A check ends on the window's thread: its time went to the preferences file there, with the
// file's syncs. It is stored on the preferences' worker and read back at once; a store that
// cannot be written is still said.
TEST_F(UpdateCheckTest, ACheckStoresItsTimeOffTheWindowsThread)
{
    const struct {
        const char *name;
        int writeFault;
    } cases[] = {{"stored", 0}, {"the store cannot be written", ENOSPC}};
    const auto updater = makeUpdater(QString::fromLatin1(key.publicKey().toBase64()));
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Storing nullopt clears the key. The preferences outlive a case, so without this the time
        // stored by the first case would still be there when the second expects none.
        ASSERT_TRUE(vellomar::platform::storePreference(vellomar::platform::PreferenceStore::app,
                                                        QStringLiteral("vellomar.updates.lastCheckAt"), std::nullopt)
                        .ok());
        QSignalSpy saveFailed(updater.get(), &DirectFeedUpdater::saveFailed);
        QStringList written;
        {
            // The fault is in force only while this object lives. An empty path text and a fault
            // of 0 make the first case record without failing anything.
            vellomar::testing::MainThreadFileWrites writes(testCase.writeFault ? QStringLiteral(".conf") : QString(),
                                                           testCase.writeFault);
            EXPECT_EQ(check(*updater).kind, UpdateCheckOutcome::Kind::newerBuild);
            // Copied before finishPreferenceWrites(), so the list covers the check alone and
            // nothing that the flush may do.
            written = writes.paths();
            // Has to stay inside the block: the worker's write must take place while the fault is
            // still in force, or the ENOSPC case could store its time after all.
            vellomar::platform::finishPreferenceWrites();
        }
        // Comparing the joined paths with an empty text makes a failure print which files were
        // touched.
        EXPECT_EQ(written.join(QLatin1Char('\n')).toStdString(), "") << "written or synced on the window's thread";
        if (testCase.writeFault) {
            // The failure reaches this thread through the event loop, after the check itself has
            // been reported as successful.
            ASSERT_TRUE(saveFailed.wait(30000));
            EXPECT_TRUE(saveFailed.first().first().toString().startsWith(
                QStringLiteral("The time of the last update check could not be saved")));
            // A time that could not be stored is not kept in memory either, so the updater does
            // not show a time that would be gone after a restart.
            EXPECT_FALSE(updater->lastCheckDate().has_value());
        } else {
            EXPECT_TRUE(updater->lastCheckDate().has_value());
            EXPECT_TRUE(vellomar::platform::openAppUserDefaults()->contains(QStringLiteral("vellomar.updates.lastCheckAt")));
            EXPECT_EQ(saveFailed.count(), 0);
        }
    }
}

TEST_F(UpdateCheckTest, AFeedThatDoesNotVerifyIsRejectedWithAMessage)
{
    const QByteArray feed = feedWith(server.baseUrl() + QStringLiteral("/pkg/Vellomar-1.3.0.tar.gz"),
                                     kDownload.size(), key.sign(kDownload));
    QByteArray changed = feed;
    // The first match is in the item's title, which becomes 9.3.0. The XML stays well formed and
    // the build number stays 130, so only the signature can give the change away.
    changed[changed.indexOf("1.3.0")] = '9';
    TestSigningKey otherKey;
    // This feed is signed correctly further down, so its rejection must come from the http address
    // and not from the signature.
    const QByteArray httpFeed =
        feedWith(QStringLiteral("http://127.0.0.1/pkg/x.tar.gz"), kDownload.size(), key.sign(kDownload));
    const struct {
        const char *name;
        QByteArray feed;
        std::optional<QByteArray> signature; // nullopt: no .sig at all
    } cases[] = {
        {"a changed feed byte", changed, key.sign(feed).toBase64()},
        {"an empty signature", feed, QByteArray()},
        {"a signature by another key", feed, otherKey.sign(feed).toBase64()},
        {"a signature that is no base64", feed, QByteArray("not base64!")},
        {"no signature", feed, std::nullopt},
        {"a signed feed with an http download address", httpFeed, key.sign(httpFeed).toBase64()},
    };
    const auto updater = makeUpdater(QString::fromLatin1(key.publicKey().toBase64()));
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Served directly and not through setFeed, which would sign the feed when the signature is
        // nullopt and so undo the case without one.
        server.serve(QStringLiteral("/apps/vellomar/appcast.xml"), testCase.feed);
        if (testCase.signature)
            server.serve(QStringLiteral("/apps/vellomar/appcast.xml.sig"), *testCase.signature);
        else
            server.remove(QStringLiteral("/apps/vellomar/appcast.xml.sig"));
        const UpdateCheckOutcome outcome = check(*updater);
        EXPECT_EQ(outcome.kind, UpdateCheckOutcome::Kind::failed);
        EXPECT_FALSE(outcome.message.isEmpty());
    }
    // None of the failed checks counts as a check made, so no time was recorded.
    EXPECT_FALSE(updater->lastCheckDate().has_value());
}

TEST_F(UpdateCheckTest, ADownloadThatDoesNotMatchItsItemIsNotKept)
{
    const auto updater = makeUpdater(QString::fromLatin1(key.publicKey().toBase64()));
    const UpdateCheckOutcome outcome = check(*updater);
    ASSERT_EQ(outcome.kind, UpdateCheckOutcome::Kind::newerBuild);

    QByteArray changed = kDownload;
    // The length stays 2900, so only the signature tells this package from the right one. The
    // other two cases have 2899 and 2901 bytes against the 2900 in the feed.
    changed[10] = 'X';
    const struct {
        const char *name;
        QByteArray served;
    } cases[] = {{"a changed byte", changed}, {"a shorter download", kDownload.left(kDownload.size() - 1)},
                 {"a longer download", kDownload + "!"}};
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        server.serve(QStringLiteral("/pkg/Vellomar-1.3.0.tar.gz"), testCase.served);
        const auto [path, error] = download(*updater, *outcome.item);
        EXPECT_TRUE(path.isEmpty());
        EXPECT_FALSE(error.isEmpty());
        // Neither the finished name nor a hidden partial file may remain, and this is looked at
        // after each case so that one case cannot hide another's leftovers.
        EXPECT_EQ(leftovers(), QStringList());
    }
}

TEST_F(UpdateCheckTest, AServerThatStopsAnsweringEndsTheCheckWithAnError)
{
    const auto updater = makeUpdater(QString::fromLatin1(key.publicKey().toBase64()), {}, 300ms);
    // With 0 the server holds back the feed from its first byte, so the 300 ms transfer timeout is
    // what ends the check.
    server.stallAfter(QStringLiteral("/apps/vellomar/appcast.xml"), 0);
    const UpdateCheckOutcome outcome = check(*updater);
    EXPECT_EQ(outcome.kind, UpdateCheckOutcome::Kind::failed);
    EXPECT_TRUE(outcome.message.contains(QStringLiteral("stopped answering"))) << outcome.message.toStdString();
    EXPECT_FALSE(updater->isChecking());
    // The user can check again at once.
    EXPECT_TRUE(updater->canCheckForUpdates());
}

TEST_F(UpdateCheckTest, ADownloadIsWrittenAsItArrivesAndAStallOrACancelLeavesNothing)
{
    const QString packagePath = QStringLiteral("/pkg/Vellomar-1.3.0.tar.gz");
    const auto patient = makeUpdater(QString::fromLatin1(key.publicKey().toBase64()));
    // The item is fetched before the package is stalled. Both updaters then use this one item, and
    // only their timeouts differ: 30 s for the patient one and 3 s for the other.
    const UpdateCheckOutcome outcome = check(*patient);
    ASSERT_EQ(outcome.kind, UpdateCheckOutcome::Kind::newerBuild);
    // Long enough for a connection on a loaded machine, short enough for a test.
    const auto updater = makeUpdater(QString::fromLatin1(key.publicKey().toBase64()), {}, 3s);
    const qint64 half = kDownload.size() / 2;
    server.stallAfter(packagePath, half);

    // While the server holds back the rest, what arrived is already in a hidden file of the
    // download folder and reported; a second download does not start beside it.
    QSignalSpy progress(updater.get(), &DirectFeedUpdater::downloadProgress);
    // Both spies exist before the download starts, so no early signal is missed.
    QSignalSpy finished(updater.get(), &DirectFeedUpdater::downloadFinished);
    updater->download(*outcome.item);
    // Reports can come in several steps, so the wait is for the last one to reach 1450 of 2900
    // bytes. Waiting for just the first could catch the file at a smaller size.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !progress.isEmpty() && progress.last().at(0).toLongLong() == half; },
                                10000));
    EXPECT_EQ(progress.last().at(1).toLongLong(), kDownload.size());
    EXPECT_TRUE(updater->isDownloading());
    const QStringList partial = leftovers();
    ASSERT_EQ(partial.size(), 1);
    EXPECT_TRUE(partial.first().startsWith(QLatin1Char('.')));
    // The size is read from the file system, so equality shows that the reported bytes have been
    // written out and are not held in a buffer.
    EXPECT_EQ(QFileInfo(downloads.filePath(partial.first())).size(), half);
    updater->download(*outcome.item);
    EXPECT_EQ(leftovers().size(), 1);

    // No further byte: the download ends with an error and its hidden file goes.
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_TRUE(finished.first().at(0).toString().isEmpty());
    EXPECT_TRUE(finished.first().at(1).toString().contains(QStringLiteral("stopped answering")));
    EXPECT_FALSE(updater->isDownloading());
    EXPECT_EQ(leftovers(), QStringList());

    // Cancelled half-way: nothing is kept and nothing is reported as a failure.
    QSignalSpy patientProgress(patient.get(), &DirectFeedUpdater::downloadProgress);
    QSignalSpy cancelled(patient.get(), &DirectFeedUpdater::downloadCancelled);
    QSignalSpy patientFinished(patient.get(), &DirectFeedUpdater::downloadFinished);
    // The server still stops half-way, but this updater waits 30 s, so the cancel comes well
    // before its own timeout could end the download.
    patient->download(*outcome.item);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !patientProgress.isEmpty() && patientProgress.last().at(0).toLongLong() == half; }, 10000));
    patient->cancelDownload();
    // No event loop runs between the cancel and these checks, so the signal and the removal of the
    // hidden file must both happen inside cancelDownload().
    EXPECT_EQ(cancelled.size(), 1);
    EXPECT_TRUE(patientFinished.isEmpty());
    EXPECT_EQ(leftovers(), QStringList());

    // The next download of the whole file is kept.
    server.stallAfter(packagePath, -1);
    const auto [path, error] = download(*patient, *outcome.item);
    EXPECT_EQ(path, downloads.filePath(QStringLiteral("Vellomar-1.3.0.tar.gz"))) << error.toStdString();
    EXPECT_EQ(leftovers(), QStringList{QStringLiteral("Vellomar-1.3.0.tar.gz")});
}

// Only the hidden file a download noted before its first byte is taken away at the next
// download start, and only while it is still that file: a user's file of a similar name, or a
// file that took the noted name since, stays.
TEST_F(UpdateCheckTest, TheNextDownloadRemovesOnlyTheUnfinishedDownloadItNoted)
{
    const QString packagePath = QStringLiteral("/pkg/Vellomar-1.3.0.tar.gz");
    const auto checker = makeUpdater(QString::fromLatin1(key.publicKey().toBase64()));
    const UpdateCheckOutcome outcome = check(*checker);
    ASSERT_EQ(outcome.kind, UpdateCheckOutcome::Kind::newerBuild);
    // Has the same prefix as the updater's hidden files, so a clean-up that went by name alone
    // would delete it.
    const QString usersOwn = downloads.filePath(QStringLiteral(".vellomar-download-x"));
    {
        QFile file(usersOwn);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("the user's own file");
    }

    // A download cut short by quitting, whose hidden file could not be removed then.
    const auto leaveUnfinished = [&]() -> QString {
        const qint64 half = kDownload.size() / 2;
        server.stallAfter(packagePath, half);
        auto quitting = makeUpdater(QString::fromLatin1(key.publicKey().toBase64()));
        QSignalSpy progress(quitting.get(), &DirectFeedUpdater::downloadProgress);
        quitting->download(*outcome.item);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return !progress.isEmpty() && progress.last().at(0).toLongLong() == half; }, 10000));
        QStringList partial = leftovers();
        partial.removeAll(QStringLiteral(".vellomar-download-x"));
        EXPECT_EQ(partial.size(), 1);
        {
            // The fault covers only the destruction of the updater. It has to end with this block,
            // or the later download could not remove the file and the test would fail for the
            // wrong reason.
            vellomar::platform::FaultPlan plan;
            plan.failOperation(vellomar::platform::FileOperation::Remove, QStringLiteral(".vellomar-download-"), EIO);
            quitting.reset();
        }
        server.stallAfter(packagePath, -1);
        return partial.isEmpty() ? QString() : downloads.filePath(partial.first());
    };

    const struct {
        const char *name;
        bool replacedSince; // another file took the noted name before the next start
    } cases[] = {{"still the file noted", false}, {"another file under the noted name", true}};
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const QString unfinished = leaveUnfinished();
        ASSERT_FALSE(unfinished.isEmpty());
        ASSERT_TRUE(QFileInfo::exists(unfinished));
        if (testCase.replacedSince) {
            // Made before the noted file goes, so it cannot be given the freed inode number.
            {
                QFile file(unfinished + QStringLiteral(".new"));
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write("another file now");
            }
            // std::rename replaces an existing target, while QFile::rename refuses to. The path
            // stays the same but now leads to a different file.
            ASSERT_EQ(std::rename(QFile::encodeName(unfinished + QStringLiteral(".new")).constData(),
                                  QFile::encodeName(unfinished).constData()),
                      0);
        }

        // A new updater knows nothing of the one that was destroyed, so the note it acts on must
        // have been stored outside that object.
        const auto updater = makeUpdater(QString::fromLatin1(key.publicKey().toBase64()));
        const auto [path, error] = download(*updater, *outcome.item);
        ASSERT_FALSE(path.isEmpty()) << error.toStdString();
        // The noted file is gone in the first case. In the second the path still exists, because
        // what is there now is not the file that was noted.
        EXPECT_EQ(QFileInfo::exists(unfinished), testCase.replacedSince);
        EXPECT_TRUE(QFileInfo::exists(usersOwn));
        // Frees the plain package name again and keeps the folder as the next round expects it.
        ASSERT_TRUE(QFile::remove(path));
        if (testCase.replacedSince) {
            ASSERT_TRUE(QFile::remove(unfinished));
        }

        // The note is forgotten either way: the next start removes nothing.
        const QString keptAgain = downloads.filePath(QStringLiteral(".vellomar-download-y"));
        // A copy with the updater's prefix made after the clean-up. It would be lost if a later
        // start still removed files by pattern.
        ASSERT_TRUE(QFile::copy(usersOwn, keptAgain));
        const auto [again, againError] = download(*updater, *outcome.item);
        ASSERT_FALSE(again.isEmpty()) << againError.toStdString();
        EXPECT_TRUE(QFileInfo::exists(keptAgain));
        ASSERT_TRUE(QFile::remove(again));
        ASSERT_TRUE(QFile::remove(keptAgain));
    }
    EXPECT_EQ(leftovers(), QStringList{QStringLiteral(".vellomar-download-x")});
}

TEST_F(UpdateCheckTest, TheDownloadShowsItsProgressAndItsCancelButtonStopsIt)
{
    const QString packagePath = QStringLiteral("/pkg/Vellomar-1.3.0.tar.gz");
    const auto updater = makeUpdater(QString::fromLatin1(key.publicKey().toBase64()));
    const UpdateCheckOutcome outcome = check(*updater);
    ASSERT_EQ(outcome.kind, UpdateCheckOutcome::Kind::newerBuild);
    server.stallAfter(packagePath, kDownload.size() / 2);
    QWidget window;
    window.show();
    // Made before the download starts, so that it sees the download's signals from the beginning.
    // Declared after the window and the updater, it is also destroyed before both.
    UpdatePrompts prompts(*updater, &window);
    QSignalSpy cancelled(updater.get(), &DirectFeedUpdater::downloadCancelled);

    updater->download(*outcome.item);
    QProgressDialog *progress = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            progress = window.findChild<QProgressDialog *>(QStringLiteral("updateDownloadProgress"));
            // The dialog shows thousandths: 1450 of 2900 bytes gives 500. Waiting for that value
            // also makes sure that the download has stalled before the button is pressed.
            return progress && progress->isVisible() && progress->value() == 500;
        },
        10000));
    auto *cancel = progress->findChild<QPushButton *>();
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton);
    // The click is handled at once, so the cancel is complete when mouseClick() returns.
    EXPECT_EQ(cancelled.size(), 1);
    EXPECT_FALSE(updater->isDownloading());
    EXPECT_EQ(leftovers(), QStringList());
    // Closed, and no failure alert for a cancel the user asked for.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return window.findChild<QProgressDialog *>(QStringLiteral("updateDownloadProgress")) == nullptr; }, 5000));
    EXPECT_EQ(window.findChild<QMessageBox *>(QStringLiteral("updateAlert")), nullptr);
}

TEST_F(UpdateCheckTest, WithoutAUsableKeyNothingIsEverFetched)
{
    // The text made from 31 bytes is proper base64, so decoding alone does not make a key usable.
    for (const QString &keyText : {QStringLiteral("REPLACE_WITH_FEED_PUBLIC_KEY"), QStringLiteral("AAAA"),
                                   QString::fromLatin1(QByteArray(31, 'k').toBase64()), QString()}) {
        SCOPED_TRACE(keyText.toStdString());
        // A short schedule, so that one which did start would show itself within the wait below.
        const auto updater = makeUpdater(keyText, {10ms, 10ms});
        EXPECT_FALSE(updater->isConfigured());
        EXPECT_FALSE(updater->canCheckForUpdates());
        QSignalSpy finished(updater.get(), &DirectFeedUpdater::checkFinished);
        QSignalSpy checking(updater.get(), &DirectFeedUpdater::checkingChanged);
        updater->start();
        // A check asked for by the user is refused too, not only those of the schedule.
        updater->checkForUpdates(true);
        // What must not happen is a check. The schedule's 10 ms timers were started before
        // this longer one, so a check they started would have begun by the time it fires.
        waitLongerThanTheSchedule();
        EXPECT_TRUE(checking.isEmpty());
        EXPECT_TRUE(finished.isEmpty());
    }
    // Counted over all the key texts together. It would also catch a connection that no signal
    // reported.
    EXPECT_EQ(server.connections(), 0);
}

TEST_F(UpdateCheckTest, TheScheduleChecksOnceAfterTheFirstDelayThenAtEachInterval)
{
    const auto updater = makeUpdater(QString::fromLatin1(key.publicKey().toBase64()), {150ms, 600ms});
    QElapsedTimer clock;
    QList<qint64> starts;
    // The signal comes at both the start and the end of a check, so isChecking() picks out the
    // starts.
    QObject::connect(updater.get(), &DirectFeedUpdater::checkingChanged, [&] {
        if (updater->isChecking())
            starts.append(clock.elapsed());
    });
    QSignalSpy finished(updater.get(), &DirectFeedUpdater::checkFinished);
    clock.start();
    updater->start();
    updater->start(); // a second start changes nothing
    // Waiting for the second result as well as the second start lets the running check end before
    // the updater goes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return starts.size() >= 2 && finished.size() >= 2; }, 30000));
    // Coarse timers may fire up to 5 % early; the times are when each check started.
    EXPECT_GE(starts[0], 142);
    // 95 % of 600 ms is 570, and of 150 ms about 142, which is the bound for the first delay.
    EXPECT_GE(starts[1] - starts[0], 570);
    EXPECT_FALSE(finished.first().first().value<UpdateCheckOutcome>().userInitiated);
    // The checks start at about 150 and 750 ms and the next is due near 1350. A third start by now
    // would mean that the second start() had set up another schedule.
    EXPECT_EQ(starts.size(), 2);
}

TEST_F(UpdateCheckTest, AnAutomatedRunNeverStartsTheSchedule)
{
    // The key is usable here, so the automated run flag is the only thing that can hold back the
    // schedule.
    const auto updater = makeUpdater(QString::fromLatin1(key.publicKey().toBase64()), {10ms, 10ms}, 30s, true);
    QSignalSpy checking(updater.get(), &DirectFeedUpdater::checkingChanged);
    updater->start();
    EXPECT_FALSE(updater->canCheckForUpdates());
    // What must not happen is a check; see waitLongerThanTheSchedule.
    waitLongerThanTheSchedule();
    EXPECT_TRUE(checking.isEmpty());
    EXPECT_EQ(server.connections(), 0);
}

TEST(UpdateSummary, SaysWhenUpdatesWereLastChecked)
{
    DirectFeedUpdater::Options options;
    options.configuration = {};
    DirectFeedUpdater updater(options);
    UpdateCoordinator coordinator(updater);
    // Without any check made there is no time to tell, and the summary falls back to this general
    // sentence.
    EXPECT_EQ(coordinator.lastCheckSummary(), QStringLiteral("Vellomar checks for updates once per day in the background."));

    const QDateTime now = QDateTime::currentDateTime();
    // Whole units are counted and the rest is dropped: 8 days read as 1 week. A negative number
    // lies in the future, so -7200 becomes "in 2 hours".
    const struct {
        qint64 secondsAgo;
        const char *text;
    } cases[] = {{0, "0 seconds ago"},  {1, "1 second ago"},  {300, "5 minutes ago"},
                 {3600, "1 hour ago"},  {86400 * 2, "2 days ago"}, {-7200, "in 2 hours"},
                 {86400 * 8, "1 week ago"}};
    for (const auto &testCase : cases)
        EXPECT_EQ(relativeTimeText(now.addSecs(-testCase.secondsAgo), now), QLatin1String(testCase.text));
}

TEST(UpdateCheck, RelativeTimeCountsCalendarMonthsInTheCurrentLocale)
{
    const QDateTime now(QDate(2026, 3, 31), QTime(12, 0));
    // 30 days before 31 March is 1 March: less than a whole calendar month.
    EXPECT_EQ(relativeTimeText(now.addDays(-30), now), QStringLiteral("4 weeks ago"));
    // One month after 28 February is 28 March, which has passed by 31 March, so a whole month
    // counts.
    EXPECT_EQ(relativeTimeText(QDateTime(QDate(2026, 2, 28), QTime(12, 0)), now), QStringLiteral("1 month ago"));
    // A year and almost four months: only the largest whole unit is named.
    EXPECT_EQ(relativeTimeText(QDateTime(QDate(2024, 12, 1), QTime(12, 0)), now), QStringLiteral("1 year ago"));
    // A default-constructed QLocale holds the current default. It is put back at the end because
    // the setting applies to the whole process and would reach later tests. EXPECT_EQ does not
    // return on failure, so the restore is reached.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(relativeTimeText(now.addDays(-2), now), QStringLiteral("vor 2 Tagen"));
    QLocale::setDefault(saved);
}
