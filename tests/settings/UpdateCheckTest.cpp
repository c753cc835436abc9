#include "UpdateFeedServer.h"

#include "settings/updates/Appcast.h"
#include "settings/updates/DirectFeedUpdater.h"
#include "settings/updates/UpdateConfiguration.h"
#include "settings/updates/UpdateCoordinator.h"
#include "platform/AppPaths.h"
#include "platform/AutomationPolicy.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace vellomar::settings;
using namespace std::chrono_literals;

namespace {

const QByteArray kDownload = QByteArray("Vellomar-1.3.0 package bytes ").repeated(100);

// For a test where nothing may happen on the 10 ms schedule: a timer started after the
// schedule's, and longer than several of its intervals, fires after any of them would have.
void waitLongerThanTheSchedule()
{
    QTimer later;
    later.setSingleShot(true);
    later.setTimerType(Qt::PreciseTimer);
    QSignalSpy fired(&later, &QTimer::timeout);
    later.start(100);
    ASSERT_TRUE(fired.wait(30000));
}

QByteArray feedWith(const QString &downloadUrl, qint64 length, const QByteArray &signature, qint64 build = 130)
{
    return QStringLiteral("<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Vellomar</title>"
                          "<item><title>Vellomar 1.3.0</title><enclosure url=\"%1\" length=\"%2\" version=\"%3\" "
                          "shortVersion=\"1.3.0\" edSignature=\"%4\"/></item></channel></rss>")
        .arg(downloadUrl)
        .arg(length)
        .arg(build)
        .arg(QString::fromLatin1(signature.toBase64()))
        .toUtf8();
}

class UpdateCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QSslSocket::supportsSsl());
        serveValidFeed();
    }

    void serveValidFeed(const QByteArray &download = kDownload)
    {
        server.serve(QStringLiteral("/pkg/Vellomar-1.3.0.tar.gz"), download);
        setFeed(feedWith(server.baseUrl() + QStringLiteral("/pkg/Vellomar-1.3.0.tar.gz"), kDownload.size(),
                         key.sign(kDownload)));
    }

    void setFeed(const QByteArray &feed, std::optional<QByteArray> signature = std::nullopt)
    {
        server.serve(QStringLiteral("/apps/vellomar/appcast.xml"), feed);
        server.serve(QStringLiteral("/apps/vellomar/appcast.xml.sig"), signature.value_or(key.sign(feed).toBase64()));
    }

    std::unique_ptr<DirectFeedUpdater> makeUpdater(const QString &publicKeyBase64, UpdateSchedule schedule = {})
    {
        DirectFeedUpdater::Options options;
        options.configuration = {QUrl(server.baseUrl() + QStringLiteral("/apps/vellomar/appcast.xml")),
                                 QUrl(server.baseUrl() + QStringLiteral("/apps/vellomar/")), publicKeyBase64};
        options.schedule = schedule;
        options.currentBuild = 120;
        options.downloadFolder = downloads.path();
        options.ssl = server.clientConfiguration();
        return std::make_unique<DirectFeedUpdater>(options);
    }

    UpdateCheckOutcome check(DirectFeedUpdater &updater)
    {
        QSignalSpy finished(&updater, &DirectFeedUpdater::checkFinished);
        updater.checkForUpdates(true);
        EXPECT_TRUE(finished.wait(30000));
        return finished.isEmpty() ? UpdateCheckOutcome{} : finished.first().first().value<UpdateCheckOutcome>();
    }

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
        QStringList names = QDir(downloads.path()).entryList(QDir::Files | QDir::Hidden);
        names += QDir(vellomar::platform::privateTempDirectory())
                     .entryList({QStringLiteral("vellomar-download-*")}, QDir::Files | QDir::Hidden);
        return names;
    }

    UpdateFeedServer server;
    TestSigningKey key;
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
    EXPECT_EQ(second, downloads.filePath(QStringLiteral("Vellomar-1.3.0 2.tar.gz")));
}

TEST_F(UpdateCheckTest, AFeedAtOrBelowTheRunningBuildIsUpToDate)
{
    const auto updater = makeUpdater(QString::fromLatin1(key.publicKey().toBase64()));
    setFeed(feedWith(server.baseUrl() + QStringLiteral("/pkg/x.tar.gz"), 10, key.sign("x"), 120));
    EXPECT_EQ(check(*updater).kind, UpdateCheckOutcome::Kind::upToDate);
}

TEST_F(UpdateCheckTest, AFeedThatDoesNotVerifyIsRejectedWithAMessage)
{
    const QByteArray feed = feedWith(server.baseUrl() + QStringLiteral("/pkg/Vellomar-1.3.0.tar.gz"),
                                     kDownload.size(), key.sign(kDownload));
    QByteArray changed = feed;
    changed[changed.indexOf("1.3.0")] = '9';
    TestSigningKey otherKey;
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
        server.serve(QStringLiteral("/apps/vellomar/appcast.xml"), testCase.feed);
        if (testCase.signature)
            server.serve(QStringLiteral("/apps/vellomar/appcast.xml.sig"), *testCase.signature);
        else
            server.remove(QStringLiteral("/apps/vellomar/appcast.xml.sig"));
        const UpdateCheckOutcome outcome = check(*updater);
        EXPECT_EQ(outcome.kind, UpdateCheckOutcome::Kind::failed);
        EXPECT_FALSE(outcome.message.isEmpty());
    }
    EXPECT_FALSE(updater->lastCheckDate().has_value());
}

TEST_F(UpdateCheckTest, ADownloadThatDoesNotMatchItsItemIsNotKept)
{
    const auto updater = makeUpdater(QString::fromLatin1(key.publicKey().toBase64()));
    const UpdateCheckOutcome outcome = check(*updater);
    ASSERT_EQ(outcome.kind, UpdateCheckOutcome::Kind::newerBuild);

    QByteArray changed = kDownload;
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
        EXPECT_EQ(leftovers(), QStringList());
    }
}

TEST_F(UpdateCheckTest, WithoutAUsableKeyNothingIsEverFetched)
{
    for (const QString &keyText : {QStringLiteral("REPLACE_WITH_FEED_PUBLIC_KEY"), QStringLiteral("AAAA"),
                                   QString::fromLatin1(QByteArray(31, 'k').toBase64()), QString()}) {
        SCOPED_TRACE(keyText.toStdString());
        const auto updater = makeUpdater(keyText, {10ms, 10ms});
        EXPECT_FALSE(updater->isConfigured());
        EXPECT_FALSE(updater->canCheckForUpdates());
        QSignalSpy finished(updater.get(), &DirectFeedUpdater::checkFinished);
        QSignalSpy checking(updater.get(), &DirectFeedUpdater::checkingChanged);
        updater->start();
        updater->checkForUpdates(true);
        // What must not happen is a check. The schedule's 10 ms timers were started before
        // this longer one, so a check they started would have begun by the time it fires.
        waitLongerThanTheSchedule();
        EXPECT_TRUE(checking.isEmpty());
        EXPECT_TRUE(finished.isEmpty());
    }
    EXPECT_EQ(server.connections(), 0);
}

TEST_F(UpdateCheckTest, TheScheduleChecksOnceAfterTheFirstDelayThenAtEachInterval)
{
    const auto updater = makeUpdater(QString::fromLatin1(key.publicKey().toBase64()), {150ms, 600ms});
    QElapsedTimer clock;
    QList<qint64> starts;
    QObject::connect(updater.get(), &DirectFeedUpdater::checkingChanged, [&] {
        if (updater->isChecking())
            starts.append(clock.elapsed());
    });
    QSignalSpy finished(updater.get(), &DirectFeedUpdater::checkFinished);
    clock.start();
    updater->start();
    updater->start(); // a second start changes nothing
    ASSERT_TRUE(QTest::qWaitFor([&] { return starts.size() >= 2 && finished.size() >= 2; }, 30000));
    // Coarse timers may fire up to 5 % early; the times are when each check started.
    EXPECT_GE(starts[0], 142);
    EXPECT_GE(starts[1] - starts[0], 570);
    EXPECT_FALSE(finished.first().first().value<UpdateCheckOutcome>().userInitiated);
    EXPECT_EQ(starts.size(), 2);
}

TEST_F(UpdateCheckTest, AnAutomatedRunNeverStartsTheSchedule)
{
    vellomar::platform::installAutomationPolicy(vellomar::platform::AutomationPolicy{true, {}});
    const auto updater = makeUpdater(QString::fromLatin1(key.publicKey().toBase64()), {10ms, 10ms});
    QSignalSpy checking(updater.get(), &DirectFeedUpdater::checkingChanged);
    updater->start();
    EXPECT_FALSE(updater->canCheckForUpdates());
    // What must not happen is a check; see waitLongerThanTheSchedule.
    waitLongerThanTheSchedule();
    EXPECT_TRUE(checking.isEmpty());
    vellomar::platform::installAutomationPolicy(std::nullopt);
    EXPECT_EQ(server.connections(), 0);
}

TEST(UpdateSummary, SaysWhenUpdatesWereLastChecked)
{
    DirectFeedUpdater::Options options;
    options.configuration = {};
    DirectFeedUpdater updater(options);
    UpdateCoordinator coordinator(updater);
    EXPECT_EQ(coordinator.lastCheckSummary(), QStringLiteral("Vellomar checks for updates once per day in the background."));

    const QDateTime now = QDateTime::currentDateTime();
    const struct {
        qint64 secondsAgo;
        const char *text;
    } cases[] = {{0, "0 seconds ago"},  {1, "1 second ago"},  {300, "5 minutes ago"},
                 {3600, "1 hour ago"},  {86400 * 2, "2 days ago"}, {-7200, "in 2 hours"}};
    for (const auto &testCase : cases)
        EXPECT_EQ(relativeTimeText(now.addSecs(-testCase.secondsAgo), now), QLatin1String(testCase.text));
}
