/*
 * Runs the background monitor: it samples the running applications on a timer and hands each
 * sample, and each start, stop, sleep and wake note, to StabilityHistoryWriter. Two flags,
 * monitoring and paused, steer everything; start, stop, pause, resume and restoreAtLaunch change
 * them, and sampleNow does nothing unless the monitor is on and not paused. CPU shares are
 * differences between two samples, so the task times and moment of the previous one are kept
 * between calls and cleared together on sleep and stop. Saves and appends finish on the writer's
 * worker, and their failures come back as saveFailed. After a change of state the status line and
 * the tray menu are rebuilt from the flags.
 */
#include "stability/StabilityMonitorController.h"

#include "stability/SleepWakeSource.h"
#include "stability/StabilityHistoryStore.h"
#include "stability/StabilityHistoryWriter.h"
#include "stability/StatusItemPresenter.h"
#include "platform/LoginItem.h"
#include "platform/WhenFinished.h"

#include <algorithm>
#include <memory>

#include <unistd.h>

namespace vellomar::stability {
namespace {

const QString kRegisteredMessage = QStringLiteral("Will reopen at login while the monitor is on (the desktop's autostart programs).");
// Ends with an open bracket; registerLoginItem() adds the error text and closes it.
const QString kRegisterFailedPrefix = QStringLiteral(
    "The system blocked login relaunch — add Vellomar to the desktop's autostart programs, or start the monitor again "
    "after reboot. (");
const QString kUnregisterFailedPrefix = QStringLiteral("Could not remove Login Item automatically: ");

// The elapsed time a CPU share is measured over is never below this, so a resume right after
// a sample cannot blow one tick of CPU up into a huge percentage.
constexpr double kMinimumElapsedSeconds = 0.5;
// Stands in for the elapsed time when there is no previous sample. There are no earlier task times
// then either, so the shares of such a sample are 0.
constexpr double kFirstElapsedSeconds = 60.0;

// Only ever shortens: resizing a shorter list would pad it with empty snapshots.
void keepFirst(QList<StabilityProcessSnapshot> &list, int count)
{
    if (list.size() > count)
        list.resize(count);
}

} // namespace

// The probes are shared by the functions below, so they live as long as any copy of the
// environment. `applications` is held as a plain pointer and has to outlive those copies.
StabilityMonitorController::Environment
StabilityMonitorController::Environment::system(const platform::RunningApplications *applications)
{
    auto probes = std::make_shared<platform::ProcessProbes>();
    Environment environment;
    if (applications)
        environment.runningApplications = [applications] { return applications->list(); };
    environment.processUsage = [probes](int32_t pid) { return probes->usage(pid); };
    environment.freeMemoryBytes = [probes] { return probes->freeMemoryBytes(); };
    environment.physicalMemoryBytes = [probes] { return probes->physicalMemoryBytes(); };
    environment.thermalState = [probes] { return probes->thermalState(); };
    environment.ownPid = static_cast<int32_t>(getpid());
    return environment;
}

// Sets the timer up without starting it; nothing is sampled until start() or restoreAtLaunch(). A
// tick still queued when the monitor is paused or stopped comes to nothing, because sampleNow()
// checks the flags again.
StabilityMonitorController::StabilityMonitorController(Environment environment, Collaborators collaborators, QObject *parent)
    : QObject(parent), m_environment(std::move(environment)), m_collaborators(collaborators)
{
    m_timer.setInterval(kSampleInterval);
    m_timer.setTimerType(Qt::PreciseTimer);
    // A queued call: a tick never samples inside whatever the event loop was doing.
    connect(&m_timer, &QTimer::timeout, this, [this] {
        QMetaObject::invokeMethod(this, &StabilityMonitorController::sampleNow, Qt::QueuedConnection);
    });
}

// Writes no stop note and leaves the saved state alone, so a monitor that was on when the
// application quit is found on by restoreAtLaunch().
StabilityMonitorController::~StabilityMonitorController()
{
    removeSleepWakeObservers();
}

// Brings back the saved state without saving it again. The flags are set first because sampleNow()
// and the status line depend on them. A monitor saved as paused gets its tray item and sleep
// observers back, but no timer, start note or sample.
void StabilityMonitorController::restoreAtLaunch()
{
    const auto prefs = StabilityHistoryStore::loadPrefs();
    if (!prefs || !prefs->monitoringEnabled)
        return;
    setMonitoring(true);
    setPaused(prefs->paused);
    // The entry was registered by the start that this restores; only the wish comes back.
    if (m_collaborators.loginItem)
        m_collaborators.loginItem->noteWanted(platform::LoginItemOwner::stabilityMonitor);
    installStatusItem();
    installSleepWakeObservers();
    if (!m_isPaused) {
        startTimer();
        appendNote(StabilitySampleKind::start, QStringLiteral("Restored after launch"));
        sampleNow();
    }
    updateStatusLine();
    updateActivationPolicy();
}

void StabilityMonitorController::reportFailedSave(QFuture<platform::Status> saved)
{
    // Written on the history's worker: a monitor stopped and destroyed at once must not hear back.
    platform::whenFinished(this, saved, [this](const platform::Status &status) {
        if (!status.ok())
            Q_EMIT saveFailed(QStringLiteral("The stability monitor's state could not be saved: %1")
                                  .arg(status.error().message));
    });
}

void StabilityMonitorController::reportFailedAppend(QFuture<platform::Status> appended)
{
    // A full disk fails every sample: the user hears of it once, and again only after a
    // sample was kept in between.
    platform::whenFinished(this, appended, [this](const platform::Status &status) {
        // Compared with the previous outcome before that is overwritten below: for kept, failed,
        // failed, kept, failed the user hears of the second and the fifth.
        if (!status.ok() && !m_historyAppendFailing)
            Q_EMIT saveFailed(QStringLiteral("The stability history could not be saved: %1").arg(status.error().message));
        m_historyAppendFailing = !status.ok();
    });
}

// The flags have to be set before sampleNow(), which would otherwise return at once. Does nothing
// when the monitor is already on, so a second call adds no second start note.
void StabilityMonitorController::start()
{
    if (m_isMonitoring)
        return;
    // By position: monitoring on, not paused, relaunch at login wanted.
    reportFailedSave(StabilityHistoryWriter::savePrefs({true, false, true}));
    setMonitoring(true);
    setPaused(false);
    setLoginItemMessage(registerLoginItem());
    installStatusItem();
    installSleepWakeObservers();
    // Asked for before the first sample; the writer keeps the order, so the note comes ahead of it
    // in the history.
    appendNote(StabilitySampleKind::start, QStringLiteral("Monitor started by user"));
    startTimer();
    // The timer first fires after a full interval, so the first sample is taken by hand.
    sampleNow();
    updateStatusLine();
    updateActivationPolicy();
}

void StabilityMonitorController::pause()
{
    if (!m_isMonitoring || m_isPaused)
        return;
    changePaused(true);
}

void StabilityMonitorController::resume()
{
    if (!m_isMonitoring || !m_isPaused)
        return;
    changePaused(false);
}

void StabilityMonitorController::changePaused(bool paused)
{
    // Comes before sampleNow(), which returns while the paused flag is still set.
    setPaused(paused);
    reportFailedSave(StabilityHistoryWriter::savePaused(paused));
    if (paused) {
        stopTimer();
    } else {
        startTimer();
        sampleNow();
    }
    updateStatusLine();
    rebuildMenu();
}

// Undoes start(): the stop note and the cleared state are handed to the writer first, and quitting
// the application comes last, after the login item and the tray item have been dealt with.
void StabilityMonitorController::stop(bool quitAppIfNoWindow)
{
    if (!m_isMonitoring) {
        // Saved as on while off in memory (the launch restore was skipped): go on, so the
        // saved state and the login item are cleaned up too.
        const auto prefs = StabilityHistoryStore::loadPrefs();
        // Off in memory and not saved as on: there is nothing to undo except a tray item that may
        // still be there.
        if (!prefs || !prefs->monitoringEnabled) {
            removeStatusItem();
            return;
        }
    }
    stopTimer();
    removeSleepWakeObservers();
    appendNote(StabilitySampleKind::stop, QStringLiteral("Monitor quit by user"));
    // A later start must not measure CPU shares against times from before this stop.
    m_previousTaskTimes.clear();
    m_previousSampleAt.reset();
    reportFailedSave(StabilityHistoryWriter::savePrefs({false, false, false}));
    setMonitoring(false);
    setPaused(false);
    setLoginItemMessage(unregisterLoginItem());
    removeStatusItem();
    updateStatusLine();
    if (m_collaborators.shell)
        m_collaborators.shell->setKeepsRunningWithoutWindows(false);
    // The tray menu passes true here; an open main window still keeps the application running.
    if (quitAppIfNoWindow && m_collaborators.shell && !m_collaborators.shell->hasVisibleMainWindow())
        m_collaborators.shell->quit();
}

void StabilityMonitorController::openMainWindow()
{
    if (!m_collaborators.shell)
        return;
    m_collaborators.shell->openMainWindow();
}

void StabilityMonitorController::updateActivationPolicy()
{
    // Without a tray the monitor has nowhere to live, so the last window still ends the
    // application as usual.
    if (m_collaborators.shell)
        m_collaborators.shell->setKeepsRunningWithoutWindows(m_isMonitoring && hasTray());
}

// Takes one sample: reads the CPU time and memory of each listed application, turns the CPU times
// into shares against the previous sample, and appends the largest users with the system's memory
// and thermal readings.
void StabilityMonitorController::sampleNow()
{
    if (!m_isMonitoring || m_isPaused)
        return;
    const QDateTime now = m_environment.now();
    // A clock set back makes the difference negative; the lower limit turns that into 0.5 s as
    // well.
    const double elapsed = m_previousSampleAt
        ? std::max(kMinimumElapsedSeconds, static_cast<double>(m_previousSampleAt->msecsTo(now)) / 1000.0)
        : kFirstElapsedSeconds;
    // At least 1, because the share is divided by it.
    const int cores = std::max(1, m_environment.processorCount ? m_environment.processorCount() : 1);

    QHash<int32_t, uint64_t> taskTimes;
    QList<StabilityProcessSnapshot> snapshots;
    for (const platform::RunningApplication &application : m_environment.runningApplications()) {
        // Leaves out entries without a valid pid or a name, this application itself and the
        // excluded desktop ids.
        if (application.pid < 1 || application.pid == m_environment.ownPid || application.name.isEmpty()
            || (application.desktopId && m_excludingBundleIDs.contains(*application.desktopId)))
            continue;
        const auto usage = m_environment.processUsage ? m_environment.processUsage(application.pid) : std::nullopt;
        const uint64_t total = usage ? usage->cpuNanoseconds : 0;
        taskTimes.insert(application.pid, total);
        double cpuPercent = 0;
        const auto previous = m_previousTaskTimes.constFind(application.pid);
        // An application seen for the first time has no earlier value and stays at 0. So does one
        // whose total went down, as when a new process got an old pid; the unsigned subtraction
        // would wrap there.
        if (previous != m_previousTaskTimes.cend() && *previous <= total && elapsed > 0) {
            // Nanoseconds to seconds, over the elapsed time, shared across the cores: 12e9 ns more
            // in 60 s on 4 cores is 12 / 60 * 100 / 4 = 5 %, so 100 stands for all cores busy.
            cpuPercent = static_cast<double>(total - *previous) / 1e9 / elapsed * 100.0 / cores;
            cpuPercent = std::clamp(cpuPercent, 0.0, cores * 100.0);
        }
        snapshots.append({application.pid, application.name, application.desktopId, cpuPercent,
                          usage ? usage->residentBytes : 0});
    }
    // Replaces the whole table, so applications that have ended drop out of it.
    m_previousTaskTimes = taskTimes;
    m_previousSampleAt = now;
    // Kept apart from m_previousSampleAt: sleep and stop clear that one, while this one stays for
    // the "last … ago" text.
    m_lastSampleAt = now;
    Q_EMIT lastSampleAtChanged();

    QList<StabilityProcessSnapshot> topCPU = snapshots;
    // Stable, so equal shares keep the order of the application list; in a first sample, where all
    // are 0, the list is simply its beginning.
    std::stable_sort(topCPU.begin(), topCPU.end(),
                     [](const auto &a, const auto &b) { return a.cpuPercent > b.cpuPercent; });
    QList<StabilityProcessSnapshot> topRAM = snapshots;
    std::stable_sort(topRAM.begin(), topRAM.end(),
                     [](const auto &a, const auto &b) { return a.residentBytes > b.residentBytes; });
    // Cut only after sorting, so the entries that go are the smallest.
    keepFirst(topCPU, kTopListLimit);
    keepFirst(topRAM, kTopListLimit);

    StabilityEvent event;
    event.ts = now;
    event.kind = StabilitySampleKind::sample;
    // A reading that is not available is stored as 0, not left out of the event.
    event.freeBytes = m_environment.freeMemoryBytes ? m_environment.freeMemoryBytes().value_or(0) : 0;
    event.physicalBytes = m_environment.physicalMemoryBytes ? m_environment.physicalMemoryBytes().value_or(0) : 0;
    event.thermalRaw = static_cast<int>(m_environment.thermalState ? m_environment.thermalState()
                                                                   : platform::ThermalState::nominal);
    event.topCPU = topCPU;
    event.topRAM = topRAM;
    reportFailedAppend(StabilityHistoryWriter::appendEvent(event));
    updateStatusLine();
}

// Also runs while paused, so the sleep is noted in the history either way. The sample after waking
// finds no earlier times and shows shares of 0.
void StabilityMonitorController::handleSleep()
{
    if (!m_isMonitoring)
        return;
    stopTimer();
    appendNote(StabilitySampleKind::sleep, QStringLiteral("Computer sleeping — sampling paused"));
    // No CPU share is measured across a sleep.
    m_previousTaskTimes.clear();
    m_previousSampleAt.reset();
    updateStatusLine();
}

void StabilityMonitorController::handleWake()
{
    if (!m_isMonitoring)
        return;
    appendNote(StabilitySampleKind::wake, QStringLiteral("Computer woke — sampling resumes if not paused"));
    // A pause made before the sleep outlasts it: the wake is noted, but the timer stays off.
    if (!m_isPaused) {
        startTimer();
        sampleNow();
    }
    updateStatusLine();
}

// Signals only a real change, and after the field is set, so a slot that asks the controller sees
// the new value. setPaused() and setLoginItemMessage() work the same way.
void StabilityMonitorController::setMonitoring(bool monitoring)
{
    if (m_isMonitoring == monitoring)
        return;
    m_isMonitoring = monitoring;
    Q_EMIT isMonitoringChanged(monitoring);
}

void StabilityMonitorController::setPaused(bool paused)
{
    if (m_isPaused == paused)
        return;
    m_isPaused = paused;
    Q_EMIT isPausedChanged(paused);
}

void StabilityMonitorController::setLoginItemMessage(const QString &message)
{
    if (m_loginItemMessage == message)
        return;
    m_loginItemMessage = message;
    Q_EMIT loginItemMessageChanged(message);
}

// The event carries only time, kind and note; its readings and lists stay unset, so they are
// absent from the stored line.
void StabilityMonitorController::appendNote(StabilitySampleKind kind, const QString &note)
{
    StabilityEvent event;
    event.ts = m_environment.now();
    event.kind = kind;
    event.note = note;
    reportFailedAppend(StabilityHistoryWriter::appendEvent(event));
}

void StabilityMonitorController::startTimer()
{
    // Starting a running timer begins its interval again, so a wake without a sleep before it does
    // not double the ticks.
    m_timer.start();
}

void StabilityMonitorController::stopTimer()
{
    m_timer.stop();
}

// Installs at most once, but refreshes the menu on each call; without a tray, and with nothing
// installed, rebuildMenu() returns at once.
void StabilityMonitorController::installStatusItem()
{
    if (m_collaborators.statusItem && hasTray() && !m_collaborators.statusItem->isInstalled())
        m_collaborators.statusItem->install();
    rebuildMenu();
}

void StabilityMonitorController::removeStatusItem()
{
    if (m_collaborators.statusItem && m_collaborators.statusItem->isInstalled())
        m_collaborators.statusItem->remove();
}

// The menu holds copies of the status line and the paused flag, so it has to be set again whenever
// either changes.
void StabilityMonitorController::rebuildMenu()
{
    if (!m_collaborators.statusItem || !m_collaborators.statusItem->isInstalled())
        return;
    // The menu's functions are kept by the status item and may be called after the controller is
    // gone; the pointer is null then and they do nothing.
    QPointer<StabilityMonitorController> self(this);
    StatusMenu menu;
    menu.statusLine = m_statusLine;
    menu.paused = m_isPaused;
    menu.openMain = [self] {
        if (self)
            self->openMainWindow();
    };
    menu.pauseOrResume = [self] {
        if (!self)
            return;
        // Decided when the entry is chosen, by the state at that moment and not by the one the
        // menu was built with.
        if (self->isPaused())
            self->resume();
        else
            self->pause();
    };
    menu.quitMonitor = [self] {
        if (self)
            self->stop(true);
    };
    // The menu may be opened minutes after the last sample: its "last … ago" is taken then.
    menu.statusLineNow = [self] { return self ? self->refreshStatusLine() : QString(); };
    m_collaborators.statusItem->setMenu(menu);
}

// Works the text out from the flags, off before paused before sampling, and signals it only when
// it differs. It does not rebuild the menu, so an opening menu can call it through statusLineNow
// without being replaced.
QString StabilityMonitorController::refreshStatusLine()
{
    QString line;
    if (!m_isMonitoring)
        line = QStringLiteral("Monitor off");
    else if (m_isPaused)
        line = QStringLiteral("Paused — no new samples");
    else if (m_lastSampleAt)
        line = QStringLiteral("Sampling · last ") + shortRelativeTime(*m_lastSampleAt, m_environment.now());
    else
        line = QStringLiteral("Sampling…");
    if (line != m_statusLine) {
        m_statusLine = line;
        Q_EMIT statusLineChanged(line);
    }
    return m_statusLine;
}

void StabilityMonitorController::updateStatusLine()
{
    (void)refreshStatusLine();
    rebuildMenu();
}

void StabilityMonitorController::installSleepWakeObservers()
{
    // Drops the earlier connections first; a second set would handle each sleep and wake twice.
    removeSleepWakeObservers();
    if (!m_collaborators.sleepWake)
        return;
    m_sleepWakeConnections = {
        connect(m_collaborators.sleepWake, &SleepWakeSource::willSleep, this, &StabilityMonitorController::handleSleep),
        connect(m_collaborators.sleepWake, &SleepWakeSource::didWake, this, &StabilityMonitorController::handleWake),
    };
}

void StabilityMonitorController::removeSleepWakeObservers()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_sleepWakeConnections))
        disconnect(connection);
    m_sleepWakeConnections.clear();
}

// Returns the message to show: empty without a login item, otherwise the success text or the
// failure with its reason.
QString StabilityMonitorController::registerLoginItem()
{
    if (!m_collaborators.loginItem)
        return {};
    const platform::Status status = m_collaborators.loginItem->want(platform::LoginItemOwner::stabilityMonitor);
    return status.ok() ? kRegisteredMessage : kRegisterFailedPrefix + status.error().message + QLatin1Char(')');
}

QString StabilityMonitorController::unregisterLoginItem()
{
    if (!m_collaborators.loginItem)
        return {};
    // Releases only the monitor's own wish: the entry stays while the rules still want it.
    const platform::Status status = m_collaborators.loginItem->release(platform::LoginItemOwner::stabilityMonitor);
    return status.ok() ? QString() : kUnregisterFailedPrefix + status.error().message;
}

// Needs a status item that also reports a tray as available; installStatusItem() and
// updateActivationPolicy() both depend on it.
bool StabilityMonitorController::hasTray() const
{
    return m_collaborators.statusItem && m_collaborators.statusItem->isAvailable();
}

QString shortRelativeTime(const QDateTime &then, const QDateTime &now)
{
    // A `then` later than `now`, after a clock change, counts as 0 seconds ago.
    const qint64 seconds = std::max<qint64>(0, then.secsTo(now));
    if (seconds < 60)
        return QStringLiteral("%1 sec. ago").arg(seconds);
    // Whole units, rounded down: 3599 s is "59 min. ago", 7200 s is "2 hr. ago" and 90000 s is "1
    // day ago".
    if (seconds < 3600)
        return QStringLiteral("%1 min. ago").arg(seconds / 60);
    if (seconds < 86400)
        return QStringLiteral("%1 hr. ago").arg(seconds / 3600);
    const qint64 days = seconds / 86400;
    return QStringLiteral("%1 %2 ago").arg(days).arg(days == 1 ? QStringLiteral("day") : QStringLiteral("days"));
}

} // namespace vellomar::stability
