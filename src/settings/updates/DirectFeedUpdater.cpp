#include "settings/updates/DirectFeedUpdater.h"

#include "settings/updates/Ed25519.h"
#include "platform/AppPaths.h"
#include "platform/AutomationPolicy.h"
#include "platform/FileOps.h"
#include "platform/JsonConventions.h"
#include "platform/Preferences.h"

#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStandardPaths>
#include <QUuid>

#include <cerrno>

namespace vellomar::settings {
namespace {

const QString kLastCheckKey = QStringLiteral("vellomar.updates.lastCheckAt");
constexpr qint64 kFeedByteCap = 1 << 20;
constexpr qint64 kSignatureByteCap = 1024;
constexpr qint64 kDownloadByteCap = qint64(2) << 30;

platform::Error failure(const QString &message)
{
    return {0, message};
}

// The file name a download keeps: the last part of its address, never a path of its own.
QString downloadFileName(const AppcastItem &item)
{
    const QString name = item.url.fileName();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QChar(0)))
        return QStringLiteral("Vellomar-%1").arg(item.shortVersion).replace(QLatin1Char('/'), QLatin1Char('-'));
    return name;
}

QString numberedName(const QString &name, int number)
{
    if (number == 1)
        return name;
    // "Vellomar-1.3.0.tar.gz" becomes "Vellomar-1.3.0 2.tar.gz": the version's dots are no suffix.
    QString suffix = QFileInfo(name).suffix();
    if (!suffix.isEmpty() && name.chopped(suffix.size() + 1).endsWith(QLatin1String(".tar")))
        suffix.prepend(QLatin1String("tar."));
    const QString stem = suffix.isEmpty() ? name : name.left(name.size() - suffix.size() - 1);
    return suffix.isEmpty() ? QStringLiteral("%1 %2").arg(stem).arg(number)
                            : QStringLiteral("%1 %2.%3").arg(stem).arg(number).arg(suffix);
}

} // namespace

DirectFeedUpdater::DirectFeedUpdater(Options options, QObject *parent)
    : QObject(parent), m_options(std::move(options)), m_network(new QNetworkAccessManager(this))
{
    m_network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    m_firstCheck.setSingleShot(true);
    m_firstCheck.setTimerType(Qt::CoarseTimer);
    m_dailyCheck.setTimerType(Qt::CoarseTimer);
    connect(&m_firstCheck, &QTimer::timeout, this, [this] {
        checkForUpdates(false);
        m_dailyCheck.start(m_options.schedule.interval);
    });
    connect(&m_dailyCheck, &QTimer::timeout, this, [this] { checkForUpdates(false); });
}

DirectFeedUpdater::~DirectFeedUpdater() = default;

bool DirectFeedUpdater::isConfigured() const
{
    return m_options.configuration.isConfigured();
}

bool DirectFeedUpdater::canCheckForUpdates() const
{
    return isConfigured() && !platform::isAutomatedRun() && !m_checking;
}

std::optional<QDateTime> DirectFeedUpdater::lastCheckDate() const
{
    const QVariant stored = platform::openAppUserDefaults()->value(kLastCheckKey);
    if (!stored.isValid())
        return std::nullopt;
    bool ok = false;
    const double seconds = stored.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return platform::fromReferenceSeconds(seconds);
}

void DirectFeedUpdater::start()
{
    if (m_started || !isConfigured() || platform::isAutomatedRun())
        return;
    m_started = true;
    m_firstCheck.start(m_options.schedule.firstCheck);
}

void DirectFeedUpdater::fetch(const QUrl &url, qint64 byteCap, std::function<void(platform::Result<QByteArray>)> done)
{
    if (url.scheme() != QLatin1String("https")) {
        done(failure(QStringLiteral("Only secure (https) addresses are used for updates.")));
        return;
    }
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    if (m_options.ssl)
        request.setSslConfiguration(*m_options.ssl);
    QNetworkReply *reply = m_network->get(request);
    auto tooLarge = std::make_shared<bool>(false);
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply, byteCap, tooLarge](qint64 received, qint64 total) {
        if (received > byteCap || total > byteCap) {
            *tooLarge = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [reply, byteCap, tooLarge, done = std::move(done)] {
        reply->deleteLater();
        if (*tooLarge)
            return done(failure(QStringLiteral("The update server sent more data than expected.")));
        if (reply->error() != QNetworkReply::NoError)
            return done(failure(QStringLiteral("The update server could not be reached: %1").arg(reply->errorString())));
        if (reply->url().scheme() != QLatin1String("https"))
            return done(failure(QStringLiteral("Only secure (https) addresses are used for updates.")));
        const QByteArray bytes = reply->read(byteCap + 1);
        if (bytes.size() > byteCap)
            return done(failure(QStringLiteral("The update server sent more data than expected.")));
        done(bytes);
    });
}

void DirectFeedUpdater::checkForUpdates(bool userInitiated)
{
    if (!isConfigured() || m_checking)
        return;
    m_checking = true;
    Q_EMIT checkingChanged();
    const QUrl feedUrl = m_options.configuration.feedUrl;
    QUrl signatureUrl = feedUrl;
    signatureUrl.setPath(feedUrl.path() + QStringLiteral(".sig"));
    auto feed = std::make_shared<std::optional<platform::Result<QByteArray>>>();
    auto signature = std::make_shared<std::optional<platform::Result<QByteArray>>>();
    auto settle = [this, feed, signature, userInitiated] {
        if (!*feed || !*signature)
            return;
        UpdateCheckOutcome outcome;
        outcome.userInitiated = userInitiated;
        if (!(*feed)->ok())
            outcome.message = (*feed)->error().message;
        else if (!(*signature)->ok())
            outcome.message = (*signature)->error().message;
        else {
            const auto decoded = QByteArray::fromBase64Encoding((*signature)->value().trimmed(),
                                                                QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded || !verifyEd25519(m_options.configuration.publicKey(), (*feed)->value(), decoded.decoded)) {
                outcome.message = QStringLiteral("The update feed is not signed by Vellomar's key, so it was ignored.");
            } else if (const auto items = parseAppcast((*feed)->value()); !items.ok()) {
                outcome.message = items.error().message;
            } else if (const auto newest = newestBuildAbove(items.value(), m_options.currentBuild)) {
                outcome.kind = UpdateCheckOutcome::Kind::newerBuild;
                outcome.item = newest;
            } else {
                outcome.kind = UpdateCheckOutcome::Kind::upToDate;
            }
        }
        finishCheck(outcome);
    };
    fetch(feedUrl, kFeedByteCap, [feed, settle](platform::Result<QByteArray> result) {
        *feed = std::move(result);
        settle();
    });
    fetch(signatureUrl, kSignatureByteCap, [signature, settle](platform::Result<QByteArray> result) {
        *signature = std::move(result);
        settle();
    });
}

void DirectFeedUpdater::finishCheck(UpdateCheckOutcome outcome)
{
    if (outcome.kind != UpdateCheckOutcome::Kind::failed) {
        const auto defaults = platform::openAppUserDefaults();
        defaults->setValue(kLastCheckKey, platform::toReferenceSeconds(m_options.clock()));
        defaults->sync();
    }
    m_checking = false;
    Q_EMIT checkingChanged();
    Q_EMIT checkFinished(outcome);
}

void DirectFeedUpdater::download(const AppcastItem &item)
{
    if (!isConfigured()) {
        Q_EMIT downloadFinished({}, QStringLiteral("Updates are not configured in this build."));
        return;
    }
    if (item.length > kDownloadByteCap) {
        Q_EMIT downloadFinished({}, QStringLiteral("The update is larger than Vellomar accepts."));
        return;
    }
    fetch(item.url, item.length, [this, item](platform::Result<QByteArray> bytes) {
        if (!bytes.ok())
            return Q_EMIT downloadFinished({}, bytes.error().message);
        if (bytes.value().size() != item.length)
            return Q_EMIT downloadFinished({}, QStringLiteral("The update did not arrive whole, so it was not kept."));
        if (!verifyEd25519(m_options.configuration.publicKey(), bytes.value(), item.signature))
            return Q_EMIT downloadFinished(
                {}, QStringLiteral("The update is not signed by Vellomar's key, so it was not kept."));
        keepVerifiedDownload(item, bytes.value());
    });
}

void DirectFeedUpdater::keepVerifiedDownload(const AppcastItem &item, const QByteArray &bytes)
{
    const QString folder = m_options.downloadFolder.isEmpty()
        ? QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)
        : m_options.downloadFolder;
    if (platform::Status made = platform::makeDirectories(folder); !made)
        return Q_EMIT downloadFinished({}, made.error().message);
    // Written whole into our private temporary folder, then moved into place without
    // replacing anything the user has.
    const QString name = downloadFileName(item);
    const QString staging = platform::privateTempDirectory() + QStringLiteral("/vellomar-download-")
        + QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
        QFile file(staging);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()
            || !file.flush()) {
            file.remove();
            return Q_EMIT downloadFinished({}, QStringLiteral("The update could not be saved in %1.").arg(folder));
        }
    }
    for (int number = 1; number < 1000; ++number) {
        const QString target = folder + QLatin1Char('/') + numberedName(name, number);
        const platform::Status moved = platform::moveFile(staging, target);
        if (moved)
            return Q_EMIT downloadFinished(target, {});
        if (moved.error().code != EEXIST) {
            QFile::remove(staging);
            return Q_EMIT downloadFinished({}, moved.error().message);
        }
    }
    QFile::remove(staging);
    Q_EMIT downloadFinished({}, QStringLiteral("The update could not be saved in %1.").arg(folder));
}

} // namespace vellomar::settings
