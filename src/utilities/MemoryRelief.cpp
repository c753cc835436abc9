/*
 * Lists running applications by resident memory and asks the selected ones to quit, reporting how
 * many closed and roughly what they held. Everything it learns about processes comes through the
 * MemorySources passed in. scanMemory and quitApps both build their rows with memorySnapshot. The
 * selection quitApps receives belongs to an earlier listing, so quitAndWait matches it against a
 * fresh one before asking anything to quit. Memory is read before the request, since a process
 * that has gone can no longer be measured.
 */
#include "utilities/MemoryRelief.h"

#include "platform/ProcessProbes.h"

#include <QHash>
#include <QThread>

#include <algorithm>
#include <chrono>

#include <unistd.h>

namespace vellomar::utilities {
namespace {

const QString kNote = QStringLiteral(
    "Select apps to quit. Vellomar asks apps to quit and never force-quits, so an app with unsaved work may stay open. "
    "Thermal state is CPU heat, not memory pressure.");

// Pairs the record from the fresh listing, which isRunning needs for polling, with the memory
// reading taken before the request.
struct AskedApplication {
    platform::RunningApplication application;
    int64_t residentBytes = 0;
};

// Rows that share a name (two xterms) are told apart by their window's title when it is theirs
// alone among them, else by their pid: "XTerm — notes", "XTerm (1234)".
void distinguishSharedNames(QList<MemoryAppEntry> &apps, const QHash<int32_t, QString> &titles)
{
    // Both counts must be complete before the last loop starts, because that loop rewrites the
    // names they are keyed on. Three XTerm rows titled "notes", "sh" and "sh" with pids 10, 11 and
    // 12 become "XTerm — notes", "XTerm (11)" and "XTerm (12)".
    QHash<QString, int> named;
    for (const MemoryAppEntry &app : apps)
        ++named[app.name];
    QHash<std::pair<QString, QString>, int> titled;
    for (const MemoryAppEntry &app : apps)
        if (named.value(app.name) > 1)
            ++titled[{app.name, titles.value(app.id)}];
    for (MemoryAppEntry &app : apps) {
        if (named.value(app.name) < 2)
            continue;
        const QString title = titles.value(app.id);
        // A title that is empty or merely repeats the name would not tell the rows apart, so such
        // rows fall through to the pid, which is unique among running processes.
        if (!title.isEmpty() && title != app.name && titled.value({app.name, title}) == 1)
            app.name += QStringLiteral(" \u2014 ") + title;
        else
            app.name += QStringLiteral(" (%1)").arg(app.id);
    }
}

} // namespace

MemorySources MemorySources::system()
{
    MemorySources sources;
    sources.applications = platform::makeRunningApplications();
    // Shared ownership keeps the probes alive as long as any copy of residentBytes exists, and
    // lets those copies use the same probes object.
    auto probes = std::make_shared<platform::ProcessProbes>();
    sources.residentBytes = [probes](int32_t pid) -> int64_t {
        const auto usage = probes->usage(pid);
        return usage ? usage->residentBytes : 0;
    };
    sources.thermalState = platform::currentThermalState;
    sources.ownPid = static_cast<int32_t>(::getpid());
    // Blocks the calling thread and always reports true, so with the system sources a quit stops
    // waiting only when all asked have closed or the deadline passes.
    sources.sleep = [](std::chrono::milliseconds duration) {
        QThread::msleep(static_cast<unsigned long>(duration.count()));
        return true;
    };
    return sources;
}

QString thermalStateText(platform::ThermalState state)
{
    switch (state) {
    case platform::ThermalState::nominal: return QStringLiteral("Cool");
    case platform::ThermalState::fair: return QStringLiteral("Warm");
    case platform::ThermalState::serious: return QStringLiteral("Hot");
    case platform::ThermalState::critical: return QStringLiteral("Critical");
    }
    // Reached only by a value outside the enumeration. The switch has no default, so a compiler
    // can warn when a new state lacks a case.
    return QStringLiteral("Unknown");
}

MemorySnapshot memorySnapshot(const MemorySources &sources, const QSet<QString> &excluded)
{
    MemorySnapshot snapshot;
    QHash<int32_t, QString> titles;
    const QList<platform::RunningApplication> running =
        sources.applications ? sources.applications->list() : QList<platform::RunningApplication>{};
    for (const platform::RunningApplication &application : running) {
        if (application.pid <= 0 || application.pid == sources.ownPid || application.name.isEmpty())
            continue;
        // An application without a desktop identifier cannot match the excluded set and is listed.
        if (application.desktopId && excluded.contains(*application.desktopId))
            continue;
        titles.insert(application.pid, application.title);
        // The start time travels with the row so that quitAndWait can later tell this process from
        // another that has reused its pid.
        snapshot.apps.append({application.pid, application.name, application.desktopId,
                              sources.residentBytes ? sources.residentBytes(application.pid) : 0, false,
                              application.startTime});
    }
    // Sorting has to come before the cut below, or the limit would keep the first 40 listed
    // instead of the 40 largest. Rows whose memory could not be read hold 0 and sink to the end.
    std::stable_sort(snapshot.apps.begin(), snapshot.apps.end(),
                     [](const MemoryAppEntry &a, const MemoryAppEntry &b) { return a.residentBytes > b.residentBytes; });
    snapshot.thermal = sources.thermalState ? sources.thermalState() : platform::ThermalState::nominal;
    if (snapshot.apps.size() > kMemoryAppLimit)
        snapshot.apps.resize(kMemoryAppLimit);
    // Runs after the cut, so only names that clash among the visible rows are changed: if the
    // second of two XTerm rows was cut, the first stays plain "XTerm".
    distinguishSharedNames(snapshot.apps, titles);
    return snapshot;
}

QuitOutcome quitAndWait(const QList<MemoryAppEntry> &apps, std::chrono::milliseconds timeout,
                        const MemorySources &sources)
{
    if (!sources.applications)
        return {};
    const QList<platform::RunningApplication> running = sources.applications->list();
    QList<AskedApplication> asked;
    for (const MemoryAppEntry &app : apps) {
        const int32_t pid = app.id;
        const auto found = std::find_if(running.cbegin(), running.cend(), [&app](const platform::RunningApplication &r) {
            // A row with start time 0 is matched by pid alone; otherwise both must agree, so a
            // reused pid is not asked to quit in place of the application that was chosen.
            return r.pid == app.id && (app.startTime == 0 || r.startTime == app.startTime);
        });
        if (found == running.cend() || pid == sources.ownPid)
            continue;
        const int64_t resident = sources.residentBytes ? sources.residentBytes(pid) : 0;
        // Only requests that report success count as asked, so a refused one is neither waited for
        // nor shown as still open.
        if (sources.applications->requestQuit(*found))
            asked.append({*found, resident});
    }
    if (asked.isEmpty())
        return {};

    // The steady clock keeps the wait the same length when the system time is changed meanwhile.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    QuitOutcome outcome;
    outcome.asked = int(asked.size());
    QList<bool> closed(asked.size(), false);
    for (;;) {
        for (qsizetype i = 0; i < asked.size(); ++i) {
            // The flag makes each application count once, however many polls follow its exit.
            if (closed.at(i) || sources.applications->isRunning(asked.at(i).application))
                continue;
            closed[i] = true;
            ++outcome.closed;
            outcome.freedBytes += asked.at(i).residentBytes;
        }
        // Tested after a full pass, so even a timeout of 0 checks every application once. With
        // 2500 ms and a 100 ms interval there are at most about 25 sleeps.
        if (outcome.closed == outcome.asked || std::chrono::steady_clock::now() >= deadline)
            break;
        // A sleep that returns false ends the wait early, and the outcome keeps the counts reached
        // so far.
        if (sources.sleep && !sources.sleep(kQuitPollInterval))
            break;
    }
    return outcome;
}

UtilityReport scanMemory(const MemorySources &sources, const ProgressSink &progress)
{
    progress({UtilityPhase::scanning, 0.3, 0, 0, {}, QStringLiteral("Reading memory\u2026")});
    const MemorySnapshot snapshot = memorySnapshot(sources);
    UtilityReport report;
    report.kind = UtilityKind::memoryRelief;
    report.memoryApps = snapshot.apps;
    // Covers only the rows kept in the snapshot, so applications beyond the limit add nothing to
    // the total.
    for (const MemoryAppEntry &app : snapshot.apps)
        report.bytesFound += app.residentBytes;
    report.itemCount = int(snapshot.apps.size());
    report.note = kNote;
    progress({UtilityPhase::ready, 1.0, report.bytesFound, 0, {},
              QStringLiteral("Thermal state: ") + thermalStateText(snapshot.thermal)});
    return report;
}

UtilityReport quitApps(const UtilityReport &report, const MemorySources &sources, const ProgressSink &progress)
{
    QList<MemoryAppEntry> selected;
    for (const MemoryAppEntry &app : report.memoryApps) {
        if (app.isSelected)
            selected.append(app);
    }
    progress({UtilityPhase::cleaning, 0.2, report.bytesFound, 0, {}, QStringLiteral("Asking apps to quit\u2026")});
    const QuitOutcome outcome = quitAndWait(selected, kQuitTimeout, sources);
    const int n = outcome.asked;
    const int k = outcome.closed;
    QString note;
    QString shortText;
    // Zero asked covers an empty selection, applications that have already gone and requests that
    // did not succeed. With 3 asked and 2 closed, the last branch says 1 is still running and the
    // short text reads "Quit 2 of 3 — 1 still open".
    if (n == 0)
        note = QStringLiteral("Quit 0 app(s) \u2014 nothing was selected, or the apps were already gone.");
    else if (n - k < 1)
        note = QStringLiteral("Quit %1 app(s). Freed figures are approximate resident footprints, not a promise about "
                              "free RAM.")
                   .arg(k);
    else
        note = QStringLiteral("Asked %1 app(s) to quit; %2 closed. %3 still running \u2014 an app with unsaved changes "
                              "stays open until you answer its save prompt. Only closed apps are counted.")
                   .arg(n)
                   .arg(k)
                   .arg(n - k);
    if (n - k < 1)
        shortText = QStringLiteral("Quit %1 app(s)").arg(k);
    else
        shortText = QStringLiteral("Quit %1 of %2 \u2014 %3 still open").arg(k).arg(n).arg(n - k);
    progress({UtilityPhase::finished, 1.0, report.bytesFound, outcome.freedBytes, {}, shortText});

    UtilityReport updated = report;
    // Listed again after the wait, so applications that stayed open return with new readings and
    // those that closed disappear.
    updated.memoryApps = memorySnapshot(sources).apps;
    updated.itemCount = int(updated.memoryApps.size());
    updated.bytesFreed = outcome.freedBytes;
    updated.note = note;
    return updated;
}

} // namespace vellomar::utilities
