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
// only once the signature verifies against the built-in key. A download is kept only when its
// length and its own Ed25519 signature match the feed's item; it is then moved, never over an
// existing file, into the download folder. Nothing downloaded is ever opened or run.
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
        // Where a verified download goes; the user's download folder when empty.
        QString downloadFolder;
        // TLS settings for every request (tests trust their own certificate here).
        std::optional<QSslConfiguration> ssl;
        std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };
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

    // Starts the schedule: one background check after `firstCheck`, then one every
    // `interval`. Does nothing when not configured or in an automated run, or when started.
    void start();
    // Checks now; ignored while a check runs or when not configured.
    void checkForUpdates(bool userInitiated);
    // Fetches and verifies `item`'s download; ends with downloadFinished.
    void download(const AppcastItem &item);

Q_SIGNALS:
    void checkingChanged();
    void checkFinished(const vellomar::settings::UpdateCheckOutcome &outcome);
    // `path` of the kept file, or an empty path and the reason it was not kept.
    void downloadFinished(const QString &path, const QString &error);

private:
    void fetch(const QUrl &url, qint64 byteCap, std::function<void(platform::Result<QByteArray>)> done);
    void finishCheck(UpdateCheckOutcome outcome);
    void keepVerifiedDownload(const AppcastItem &item, const QByteArray &bytes);

    Options m_options;
    QNetworkAccessManager *m_network;
    QTimer m_firstCheck;
    QTimer m_dailyCheck;
    bool m_started = false;
    bool m_checking = false;
};

} // namespace vellomar::settings
