/*
 * Runs the update cycle over HTTPS: a check fetches the feed and its detached signature side by
 * side, verifies the feed's raw bytes, and only then parses them and looks for a higher build
 * number. A download goes from download() through receiveDownloadBytes() and finishDownload() to
 * keepVerifiedDownload(), and once its request is sent it ends in endDownload(). Its state lives
 * in m_download, whose presence means that a download is running, while m_checking does the same
 * for checks. Aborting a reply runs its finished handler at once, so the code records the reason
 * before it aborts and touches no download state afterwards.
 */
#include "settings/updates/DirectFeedUpdater.h"

#include "settings/updates/PartialDownloadNote.h"
#include "platform/FileOps.h"
#include "platform/JsonConventions.h"
#include "platform/OwnFiles.h"
#include "platform/Preferences.h"
#include "settings/updates/Ed25519.h"

#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStandardPaths>
#include <QUuid>

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace vellomar::settings {
namespace {

// Seconds since the reference date; NaN reads as never.
const platform::Preference<double> kLastCheck{QStringLiteral("vellomar.updates.lastCheckAt"), qQNaN()};
constexpr qint64 kFeedByteCap = 1 << 20;
// The base64 text of a 64-byte signature is 88 characters, so this cap leaves ample room for white
// space.
constexpr qint64 kSignatureByteCap = 1024;
// The shift needs the 64-bit operand: 2 << 30 is 2,147,483,648, one more than a 32-bit int can
// hold.
constexpr qint64 kDownloadByteCap = qint64(2) << 30;
const QString kStalledMessage =
    QStringLiteral("The update server stopped answering, so Vellomar gave up waiting. Try again later.");

platform::Error failure(const QString &message)
{
    return {0, message};
}

// The file name a download keeps: the last part of its address, never a path of its own.
QString downloadFileName(const AppcastItem &item)
{
    const QString name = item.url.fileName();
    // An address whose path ends in a slash has no file name, and "." or ".." would name a folder.
    // These cases fall back to a name built from the version, with slashes replaced so that it
    // stays a single path component.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QChar(0)))
        return QStringLiteral("Vellomar-%1").arg(item.shortVersion).replace(QLatin1Char('/'), QLatin1Char('-'));
    return name;
}

QString numberedName(const QString &name, int number)
{
    // Number 1 stands for the unnumbered name, so the first visible copy keeps the name from the
    // address and numbering starts at 2.
    if (number == 1)
        return name;
    // "Vellomar-1.3.0.tar.gz" becomes "Vellomar-1.3.0 2.tar.gz": the version's dots are no suffix.
    QString suffix = QFileInfo(name).suffix();
    // For "Vellomar-1.3.0.tar.gz" the suffix is "gz"; cutting its two letters and the dot leaves a
    // name ending in ".tar", so the suffix grows to "tar.gz" and the stem becomes
    // "Vellomar-1.3.0".
    if (!suffix.isEmpty() && name.chopped(suffix.size() + 1).endsWith(QLatin1String(".tar")))
        suffix.prepend(QLatin1String("tar."));
    const QString stem = suffix.isEmpty() ? name : name.left(name.size() - suffix.size() - 1);
    return suffix.isEmpty() ? QStringLiteral("%1 %2").arg(stem).arg(number)
                            : QStringLiteral("%1 %2.%3").arg(stem).arg(number).arg(suffix);
}

} // namespace

// The state of one running download, owned by m_download from the moment the request is sent until
// endDownload() takes it out.
struct DirectFeedUpdater::Download {
    AppcastItem item;
    QString folder;
    QFile file; // the hidden file in `folder` that receives the bytes
    std::optional<platform::OwnFile> made; // that file as this download created it
    QPointer<QNetworkReply> reply;
    // Shared with the stall timer's handler, which belongs to the reply and so must not depend on
    // this struct still existing.
    std::shared_ptr<bool> stalled = std::make_shared<bool>(false);
    // Bytes taken from the reply so far; the total must equal item.length exactly for the file to
    // be kept.
    qint64 received = 0;
    bool cancelled = false;
    QString failure; // the first thing that went wrong while receiving
};

DirectFeedUpdater::DirectFeedUpdater(Options options, QObject *parent)
    : QObject(parent), m_options(std::move(options)), m_network(new QNetworkAccessManager(this))
{
    // Redirects are followed, but not from https down to http.
    m_network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    m_firstCheck.setSingleShot(true);
    m_firstCheck.setTimerType(Qt::CoarseTimer);
    m_dailyCheck.setTimerType(Qt::CoarseTimer);
    // The repeating timer starts only when the first one fires. With the default schedule the
    // checks come 45 seconds after start() and then at 24-hour steps from there.
    connect(&m_firstCheck, &QTimer::timeout, this, [this] {
        checkForUpdates(false);
        m_dailyCheck.start(m_options.schedule.interval);
    });
    connect(&m_dailyCheck, &QTimer::timeout, this, [this] { checkForUpdates(false); });
}

DirectFeedUpdater::~DirectFeedUpdater()
{
    // A download cut short by quitting leaves nothing behind in the download folder.
    if (m_download) {
        // Destroying the network manager later also ends this reply. Without the disconnect, its
        // signals could reach slots that use the download being torn down here.
        if (m_download->reply)
            m_download->reply->disconnect(this);
        m_download->file.close();
        // Should it stay, the note lets the next download start take it away.
        if (m_download->made && platform::removeOwnFile(*m_download->made).ok())
            PartialDownloadNote::forget();
    }
}

bool DirectFeedUpdater::isConfigured() const
{
    return m_options.configuration.isConfigured();
}

bool DirectFeedUpdater::canCheckForUpdates() const
{
    return isConfigured() && !m_options.automatedRun && !m_checking;
}

std::optional<QDateTime> DirectFeedUpdater::lastCheckDate() const
{
    const double seconds = kLastCheck.read();
    // NaN is not equal even to itself, so the "never" value has to be recognised with qIsNaN
    // rather than a comparison.
    if (qIsNaN(seconds))
        return std::nullopt;
    return platform::fromReferenceSeconds(seconds);
}

void DirectFeedUpdater::start()
{
    if (m_started || !isConfigured() || m_options.automatedRun)
        return;
    m_started = true;
    m_firstCheck.start(m_options.schedule.firstCheck);
}

// Hands the body or an error to `done`. For an address that is not https, `done` runs before this
// function returns, so callers must have their state ready before calling.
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
    auto stalled = std::make_shared<bool>(false);
    watchForStall(reply, stalled);
    auto tooLarge = std::make_shared<bool>(false);
    // `total` is the announced length, or -1 when unknown, in which case only the received count
    // can trip the cap. An announced 5,000 bytes against a cap of 1,024 ends the request at the
    // first progress signal.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply, byteCap, tooLarge](qint64 received, qint64 total) {
        if (received > byteCap || total > byteCap) {
            *tooLarge = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [reply, byteCap, tooLarge, stalled, done = std::move(done)] {
        // The reply is still emitting its signal here, so its deletion waits for the event loop.
        reply->deleteLater();
        // The two flags come before the reply's own error, because an abort also sets an error and
        // would otherwise be reported as an unreachable server.
        if (*stalled)
            return done(failure(kStalledMessage));
        if (*tooLarge)
            return done(failure(QStringLiteral("The update server sent more data than expected.")));
        if (reply->error() != QNetworkReply::NoError)
            return done(failure(QStringLiteral("The update server could not be reached: %1").arg(reply->errorString())));
        // After redirects, url() is the address that actually answered, so the scheme is tested
        // again.
        if (reply->url().scheme() != QLatin1String("https"))
            return done(failure(QStringLiteral("Only secure (https) addresses are used for updates.")));
        // One byte beyond the cap is enough to tell an oversized body from one that exactly fills
        // it, without reading the rest.
        const QByteArray bytes = reply->read(byteCap + 1);
        if (bytes.size() > byteCap)
            return done(failure(QStringLiteral("The update server sent more data than expected.")));
        done(bytes);
    });
}

void DirectFeedUpdater::watchForStall(QNetworkReply *reply, std::shared_ptr<bool> stalled) const
{
    // As a child of the reply, the timer goes away with it and cannot fire on a deleted reply.
    auto *timer = new QTimer(reply);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, reply, [reply, stalled] {
        *stalled = true;
        reply->abort();
    });
    // Starting a running timer begins its countdown anew, so the limit applies to each silent
    // stretch and not to the whole transfer. A slow but steady download may take far longer than
    // `transferTimeout`.
    const auto restart = [timer, timeout = m_options.transferTimeout] { timer->start(timeout); };
    connect(reply, &QNetworkReply::downloadProgress, timer, restart);
    connect(reply, &QNetworkReply::metaDataChanged, timer, restart);
    // The reply outlives its finished signal until deleteLater() takes effect, so the timer is
    // stopped explicitly.
    connect(reply, &QNetworkReply::finished, timer, &QTimer::stop);
    // The first countdown begins now, which covers a server that sends nothing at all.
    restart();
}

void DirectFeedUpdater::checkForUpdates(bool userInitiated)
{
    if (!isConfigured() || m_checking)
        return;
    m_checking = true;
    Q_EMIT checkingChanged();
    const QUrl feedUrl = m_options.configuration.feedUrl;
    QUrl signatureUrl = feedUrl;
    // The suffix is added to the path alone, so a query in the feed's address stays behind it:
    // "/appcast.xml?a=1" gives "/appcast.xml.sig?a=1".
    signatureUrl.setPath(feedUrl.path() + QStringLiteral(".sig"));
    // The outer optional is empty until that request has ended, whether well or badly. Both
    // holders are shared because the handlers run after this function has returned.
    auto feed = std::make_shared<std::optional<platform::Result<QByteArray>>>();
    auto signature = std::make_shared<std::optional<platform::Result<QByteArray>>>();
    // Called as each request ends, in either order; the first call finds the other holder empty
    // and returns, and the second decides the outcome.
    auto settle = [this, feed, signature, userInitiated] {
        if (!*feed || !*signature)
            return;
        // The outcome starts as `failed`, so the error branches need to set only a message.
        UpdateCheckOutcome outcome;
        outcome.userInitiated = userInitiated;
        if (!(*feed)->ok())
            outcome.message = (*feed)->error().message;
        else if (!(*signature)->ok())
            outcome.message = (*signature)->error().message;
        else {
            // Strict decoding rejects white space too, so the line break that often ends a text
            // file is trimmed first.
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
    // The check ends on the window's thread: its time is stored on the preferences' worker, and
    // lastCheckDate() reads it at once.
    if (outcome.kind != UpdateCheckOutcome::Kind::failed)
        kLastCheck.writeSoon(platform::toReferenceSeconds(m_options.clock()), this, [this](const platform::Error &error) {
            Q_EMIT saveFailed(QStringLiteral("The time of the last update check could not be saved: %1").arg(error.message));
        });
    // Cleared before the signals go out, so a slot that reacts to them can already start another
    // check.
    m_checking = false;
    Q_EMIT checkingChanged();
    Q_EMIT checkFinished(outcome);
}

// Refusals and setup errors are reported through downloadFinished with an empty path. They all
// return before m_download is set, so a later call can start afresh.
void DirectFeedUpdater::download(const AppcastItem &item)
{
    if (m_download)
        return;
    if (!isConfigured()) {
        Q_EMIT downloadFinished({}, QStringLiteral("Updates are not configured in this build."));
        return;
    }
    if (item.length > kDownloadByteCap) {
        Q_EMIT downloadFinished({}, QStringLiteral("The update is larger than Vellomar accepts."));
        return;
    }
    if (item.url.scheme() != QLatin1String("https")) {
        Q_EMIT downloadFinished({}, QStringLiteral("Only secure (https) addresses are used for updates."));
        return;
    }
    auto download = std::make_unique<Download>();
    download->item = item;
    download->folder = m_options.downloadFolder.isEmpty()
        ? QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)
        : m_options.downloadFolder;
    if (platform::Status made = platform::makeDirectories(download->folder); !made) {
        Q_EMIT downloadFinished({}, made.error().message);
        return;
    }
    // What an earlier download that never ended (the app quit or crashed) left behind: only
    // the file it noted, and only while it is still that file.
    PartialDownloadNote::removeNoted();
    // Hidden, so the rules and Downloads Dust leave it alone.
    download->file.setFileName(download->folder + QLatin1Char('/') + PartialDownloadNote::prefix()
                               + QUuid::createUuid().toString(QUuid::WithoutBraces));
    // NewOnly refuses a path that already exists. Unbuffered passes each write straight to the
    // system, so a full disk shows up at the write that hits it.
    if (!download->file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
        Q_EMIT downloadFinished({}, QStringLiteral("The update could not be saved in %1: %2")
                                        .arg(download->folder, download->file.errorString()));
        return;
    }
    // Noted before the first byte goes in, so a crash never leaves an unnoted file behind.
    download->made = platform::recordOwnFile(download->file.fileName(), download->file.handle());
    // A file whose identity could not be recorded cannot be noted either, so that case is turned
    // into an I/O error and shares the clean-up below.
    const platform::Status noted = download->made
        ? PartialDownloadNote::note(download->made->path(), download->made->identity())
        : platform::Status(platform::Error::fromErrno(EIO, download->file.fileName()));
    if (!noted) {
        download->file.close();
        if (download->made)
            (void)platform::removeOwnFile(*download->made);
        Q_EMIT downloadFinished({}, QStringLiteral("The update could not be saved in %1: %2")
                                        .arg(download->folder, noted.error().message));
        return;
    }
    QNetworkRequest request(item.url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    if (m_options.ssl)
        request.setSslConfiguration(*m_options.ssl);
    QNetworkReply *reply = m_network->get(request);
    download->reply = reply;
    watchForStall(reply, download->stalled);
    // Both slots connected below dereference m_download, so it must be in place before they can
    // run.
    m_download = std::move(download);
    connect(reply, &QNetworkReply::readyRead, this, &DirectFeedUpdater::receiveDownloadBytes);
    connect(reply, &QNetworkReply::finished, this, &DirectFeedUpdater::finishDownload);
    Q_EMIT downloadProgress(0, item.length);
}

void DirectFeedUpdater::cancelDownload()
{
    if (!m_download)
        return;
    // Set before the abort, which runs finishDownload() at once and frees the Download; m_download
    // must not be used after that call.
    m_download->cancelled = true;
    if (m_download->reply)
        m_download->reply->abort(); // finishes the reply, which ends the download
}

void DirectFeedUpdater::receiveDownloadBytes()
{
    Download &download = *m_download;
    // The reply is drained even after a failure, and what it still delivers is dropped.
    const QByteArray bytes = download.reply->readAll();
    if (!download.failure.isEmpty())
        return;
    download.received += bytes.size();
    // With a feed length of 1,000 and 990 bytes received, a further 20 makes 1,010: the transfer
    // stops there and that chunk is not written.
    if (download.received > download.item.length) {
        download.failure = QStringLiteral("The update did not arrive whole, so it was not kept.");
        // The abort can end the download and free `download`, so the return must follow directly.
        download.reply->abort();
        return;
    }
    // A short write and the -1 of a failed one both differ from the chunk's size.
    if (download.file.write(bytes) != bytes.size()) {
        download.failure = QStringLiteral("The update could not be saved in %1: %2")
                               .arg(download.folder, download.file.errorString());
        download.reply->abort();
        return;
    }
    Q_EMIT downloadProgress(download.received, download.item.length);
}

// Picks the one reason to report. Cancelling comes first, then a recorded failure, then a stall,
// because each of these may have aborted the reply and left a generic network error on it.
void DirectFeedUpdater::finishDownload()
{
    Download &download = *m_download;
    QNetworkReply *reply = download.reply;
    if (reply->error() == QNetworkReply::NoError && download.failure.isEmpty())
        receiveDownloadBytes(); // whatever arrived with the end
    reply->deleteLater();
    if (download.cancelled)
        return endDownload({}, {});
    if (!download.failure.isEmpty())
        return endDownload({}, download.failure);
    if (*download.stalled)
        return endDownload({}, kStalledMessage);
    if (reply->error() != QNetworkReply::NoError)
        return endDownload({}, QStringLiteral("The update server could not be reached: %1").arg(reply->errorString()));
    if (reply->url().scheme() != QLatin1String("https"))
        return endDownload({}, QStringLiteral("Only secure (https) addresses are used for updates."));
    // Surplus bytes were caught on arrival, so this finds a transfer that ended early without a
    // network error.
    if (download.received != download.item.length)
        return endDownload({}, QStringLiteral("The update did not arrive whole, so it was not kept."));
    const QString error = keepVerifiedDownload(download);
    endDownload(error.isEmpty() ? download.file.fileName() : QString(), error);
}

// Returns an empty string once the file has its visible name, otherwise the reason; the caller
// then has endDownload() remove the hidden file.
QString DirectFeedUpdater::keepVerifiedDownload(Download &download)
{
    // On disk before it gets its visible name, so a crash never leaves a cut-short update
    // under the name the user would open.
    QFile &file = download.file;
    if (!file.flush() || ::fsync(file.handle()) != 0) {
        // A failed flush leaves its error in the QFile, whereas fsync reports only through errno.
        const QString reason = file.error() != QFileDevice::NoError ? file.errorString()
                                                                     : QString::fromLocal8Bit(std::strerror(errno));
        return QStringLiteral("The update could not be saved in %1: %2").arg(download.folder, reason);
    }
    // The file was opened for writing only, so it is reopened to check what was actually stored.
    file.close();
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("The update could not be read back: %1").arg(file.errorString());
    // Mapped rather than read, so a large download is never held in memory.
    const qint64 size = file.size();
    // A zero-length range cannot be mapped, so an empty file skips mapping and is checked as an
    // empty message.
    const uchar *mapped = size > 0 ? file.map(0, size) : nullptr;
    if (size > 0 && !mapped)
        return QStringLiteral("The update could not be read back: %1").arg(file.errorString());
    // fromRawData borrows the mapped bytes without copying them, so `contents` must not be read
    // once the mapping is gone.
    const QByteArray contents = QByteArray::fromRawData(reinterpret_cast<const char *>(mapped), size);
    const bool verified = verifyEd25519(m_options.configuration.publicKey(), contents, download.item.signature);
    file.close();
    if (!verified)
        return QStringLiteral("The update is not signed by Vellomar's key, so it was not kept.");
    if (!download.made)
        return QStringLiteral("The update could not be saved in %1.").arg(download.folder);
    const QString name = downloadFileName(download.item);
    // A taken name leads to the next number, from the plain name through " 2" up to " 999"; any
    // other error ends the search at once.
    for (int number = 1; number < 1000; ++number) {
        const QString target = download.folder + QLatin1Char('/') + numberedName(name, number);
        const auto moved = platform::moveOwnFile(*download.made, target);
        if (moved) {
            // finishDownload() reports file.fileName() as the result, so it has to follow the
            // move.
            file.setFileName(target);
            return {};
        }
        if (moved.error().code != EEXIST)
            return moved.error().message;
    }
    return QStringLiteral("The update could not be saved in %1.").arg(download.folder);
}

void DirectFeedUpdater::endDownload(const QString &path, const QString &error)
{
    // Taking the state out first makes isDownloading() false for the slots below, which may start
    // a new download. The local owner must last to the end of the function, since `error` can
    // refer to the failure text inside it.
    std::unique_ptr<Download> download = std::move(m_download);
    const bool cancelled = download->cancelled;
    if (path.isEmpty()) {
        download->file.close();
        // The note is dropped only once the file is gone; otherwise removeNoted() can try again at
        // the next download.
        if (download->made && platform::removeOwnFile(*download->made).ok())
            PartialDownloadNote::forget();
    } else {
        PartialDownloadNote::forget();
    }
    if (cancelled)
        Q_EMIT downloadCancelled();
    else
        Q_EMIT downloadFinished(path, error);
}

} // namespace vellomar::settings
