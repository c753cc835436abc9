#pragma once

#include "stability/StabilityEvent.h"
#include "platform/Error.h"
#include "platform/ProcessProbes.h"
#include "platform/RunningApplications.h"

#include <QDateTime>
#include <QHash>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <optional>

namespace vellomar::platform {
class LoginItem;
}

namespace vellomar::stability {

class ApplicationShell;
class SleepWakeSource;
class StatusItemPresenter;

// The optional background sampler. While on it shows a tray item, samples every 60 s the
// applications using the most CPU and memory plus the machine's free memory and thermal
// state, appends each sample and each start, stop, sleep and wake to the stability history,
// and keeps the process alive without windows (when a tray exists). Its on/paused/off state
// survives restarts in "prefs.json"; while on it wants the login item.
// One instance, owned by the application object and handed to its readers. Main thread only;
// the collaborators must outlive it.
class StabilityMonitorController final : public QObject {
    Q_OBJECT
public:
    // What the monitor reads from the machine; tests replace any of it.
    struct Environment {
        std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
        std::function<QList<platform::RunningApplication>()> runningApplications = [] {
            return QList<platform::RunningApplication>{};
        };
        std::function<std::optional<platform::ProcessUsage>(int32_t)> processUsage;
        std::function<std::optional<int64_t>()> freeMemoryBytes;
        std::function<std::optional<int64_t>()> physicalMemoryBytes;
        std::function<int()> processorCount = &platform::ProcessProbes::processorCount;
        std::function<platform::ThermalState()> thermalState;
        int32_t ownPid = 0;

        // The real machine: /proc, /sys/class/thermal, this process's id, the given apps.
        [[nodiscard]] static Environment system(const platform::RunningApplications *applications);
    };

    struct Collaborators {
        platform::LoginItem *loginItem = nullptr;
        StatusItemPresenter *statusItem = nullptr; // none: no tray
        ApplicationShell *shell = nullptr;         // none: nothing to show or quit
        SleepWakeSource *sleepWake = nullptr;      // none: no sleep notices
    };

    static constexpr int kTopListLimit = 15;
    static constexpr std::chrono::milliseconds kSampleInterval{60000};

    StabilityMonitorController(Environment environment, Collaborators collaborators, QObject *parent = nullptr);
    ~StabilityMonitorController() override;
    Q_DISABLE_COPY_MOVE(StabilityMonitorController)

    [[nodiscard]] bool isMonitoring() const { return m_isMonitoring; }
    [[nodiscard]] bool isPaused() const { return m_isPaused; }
    [[nodiscard]] std::optional<QDateTime> lastSampleAt() const { return m_lastSampleAt; }
    [[nodiscard]] QString loginItemMessage() const { return m_loginItemMessage; }
    [[nodiscard]] QString statusLine() const { return m_statusLine; }
    [[nodiscard]] bool isTimerRunning() const { return m_timer.isActive(); }

    // Resumes a monitor that was on at the last quit; never registers the login item again.
    void restoreAtLaunch();
    void start();
    void pause();
    void resume();
    // Turns the monitor off. With `quitAppIfNoWindow` the application also quits when no
    // main window is visible (the tray's "Quit monitor").
    void stop(bool quitAppIfNoWindow);
    void openMainWindow();
    void updateActivationPolicy();
    void sampleNow();

    void handleSleep();
    void handleWake();

Q_SIGNALS:
    void isMonitoringChanged(bool isMonitoring);
    void isPausedChanged(bool isPaused);
    void lastSampleAtChanged();
    void loginItemMessageChanged(const QString &message);
    void statusLineChanged(const QString &line);
    // The saved on/off/paused state could not be written (the next launch may not resume as
    // the user left it), or the history could not keep a sample or note (said once until a
    // sample is kept again). The message says why.
    void saveFailed(const QString &message);

private:
    void setMonitoring(bool monitoring);
    void setPaused(bool paused);
    void changePaused(bool paused);
    void setLoginItemMessage(const QString &message);
    void appendNote(StabilitySampleKind kind, const QString &note);
    void reportFailedSave(QFuture<platform::Status> saved);
    void reportFailedAppend(QFuture<platform::Status> appended);
    void startTimer();
    void stopTimer();
    void installStatusItem();
    void removeStatusItem();
    void rebuildMenu();
    // Takes the status line as of now (the relative time from the clock's current reading),
    // says when it changed and gives it; leaves the menu as it is.
    QString refreshStatusLine();
    // Refreshes the status line and rebuilds the menu around it.
    void updateStatusLine();
    void installSleepWakeObservers();
    void removeSleepWakeObservers();
    [[nodiscard]] QString registerLoginItem();
    [[nodiscard]] QString unregisterLoginItem();
    [[nodiscard]] bool hasTray() const;

    Environment m_environment;
    Collaborators m_collaborators;
    const QSet<QString> m_excludingBundleIDs = platform::ownApplicationIdentifiers();

    bool m_isMonitoring = false;
    bool m_isPaused = false;
    bool m_historyAppendFailing = false;
    std::optional<QDateTime> m_lastSampleAt;
    QString m_loginItemMessage;
    QString m_statusLine = QStringLiteral("Monitor off");
    QTimer m_timer;
    QList<QMetaObject::Connection> m_sleepWakeConnections;
    QHash<int32_t, uint64_t> m_previousTaskTimes;
    std::optional<QDateTime> m_previousSampleAt;
};

// "Sampling · last 3 min. ago": the short relative text of `then` seen from `now`.
[[nodiscard]] QString shortRelativeTime(const QDateTime &then, const QDateTime &now);

} // namespace vellomar::stability
