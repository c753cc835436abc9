#pragma once

#include "settings/updates/Appcast.h"
#include "settings/updates/UpdateConfiguration.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace vellomar::settings {

// When checks run after start(): once after `firstCheck`, then every `interval`.
struct UpdateSchedule {
    std::chrono::milliseconds firstCheck{45'000};
    std::chrono::milliseconds interval{86'400'000};
};

// What one check found.
struct UpdateCheckOutcome {
    enum class Kind { upToDate, newerBuild, failed };
    Kind kind = Kind::failed;
    bool userInitiated = false;
    std::optional<AppcastItem> item; // with newerBuild
    QString message;                 // with failed
};

// Looks for newer builds in the signed feed and fetches one when the user asks. The feed
// ("appcast.xml") and its detached signature (the same address + ".sig": base64 of the
// Ed25519 signature of the feed's exact bytes) are fetched over https only; the XML is read
// only once the signature verifies against the built-in key. A download is streamed into a
// hidden file in the download folder (a dot name, which the rules and Downloads Dust leave
// alone), one download at a time, and kept only when its length and its own Ed25519
// signature match the feed's item; it is then renamed, never over an existing file, to its
// visible name. The hidden file is noted before its first byte (PartialDownloadNote), and the
// next download start removes only that file, while it still is the one noted. Nothing
// downloaded is ever opened or run.
// A request that receives no byte for `transferTimeout` ends with an error, so a server that
// accepts the connection and never answers cannot hold a check or a download for ever.
// Not configured (see UpdateConfiguration): no request is ever made. Main thread.
class DirectFeedUpdater final : public QObject {
    Q_OBJECT
public:
    struct Options {
        UpdateConfiguration configuration = UpdateConfiguration::built();
        UpdateSchedule schedule;
        // The build number of the running application; a feed item is newer when its build
        // number is higher.
        qint64 currentBuild = 0;
        // An automated run never checks, on its schedule or on request (the app passes the
        // run's policy).
        bool automatedRun = false;
        // Where a verified download goes; the user's download folder when empty.
        QString downloadFolder;
        // TLS settings for every request (tests trust their own certificate here).
        std::optional<QSslConfiguration> ssl;
        std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };
        // How long a request may go without receiving a byte before it is given up.
        std::chrono::milliseconds transferTimeout{30'000};
    };

    explicit DirectFeedUpdater(Options options, QObject *parent = nullptr);
    ~DirectFeedUpdater() override;
    Q_DISABLE_COPY_MOVE(DirectFeedUpdater)

    [[nodiscard]] bool isConfigured() const;
    // Configured, not an automated run and no check under way.
    [[nodiscard]] bool canCheckForUpdates() const;
    [[nodiscard]] bool isChecking() const { return m_checking; }
    // When the last check completed (found up to date or a newer build); none before any.
    [[nodiscard]] std::optional<QDateTime> lastCheckDate() const;
    [[nodiscard]] const UpdateConfiguration &configuration() const { return m_options.configuration; }
    [[nodiscard]] bool isAutomatedRun() const { return m_options.automatedRun; }

    // Starts the schedule: one background check after `firstCheck`, then one every
    // `interval`. Does nothing when not configured or in an automated run, or when started.
    void start();
    // Checks now; ignored while a check runs or when not configured.
    void checkForUpdates(bool userInitiated);
    // Fetches and verifies `item`'s download; ends with downloadFinished, or downloadCancelled
    // after cancelDownload(). Ignored while a download runs.
    void download(const AppcastItem &item);
    [[nodiscard]] bool isDownloading() const { return m_download != nullptr; }
    // Stops the running download and removes what it had written.
    void cancelDownload();

Q_SIGNALS:
    void checkingChanged();
    void checkFinished(const vellomar::settings::UpdateCheckOutcome &outcome);
    // `path` of the kept file, or an empty path and the reason it was not kept.
    void downloadFinished(const QString &path, const QString &error);
    void downloadCancelled();
    // Bytes received so far of `total`.
    void downloadProgress(qint64 received, qint64 total);
    // The time of the last check could not be stored; the message says why.
    void saveFailed(const QString &message);

private:
    void fetch(const QUrl &url, qint64 byteCap, std::function<void(platform::Result<QByteArray>)> done);
    void finishCheck(UpdateCheckOutcome outcome);
    struct Download;
    // Ends `request` with `failed` after `transferTimeout` without a byte; `stalled` tells the
    // reply's finished handler that the timer, not the server, ended it.
    void watchForStall(QNetworkReply *reply, std::shared_ptr<bool> stalled) const;
    void receiveDownloadBytes();
    void finishDownload();
    [[nodiscard]] QString keepVerifiedDownload(Download &download);
    void endDownload(const QString &path, const QString &error);

    Options m_options;
    QNetworkAccessManager *m_network;
    QTimer m_firstCheck;
    QTimer m_dailyCheck;
    bool m_started = false;
    bool m_checking = false;
    std::unique_ptr<Download> m_download;
};

} // namespace vellomar::settings
