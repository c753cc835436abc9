/*
 * Stores the monitor's events and saved flags on disk and turns them back into values. An event
 * becomes one JSON line: appendEvent adds it at the end, readHistory decodes the lines again, and
 * rewriteEvents sorts and replaces them all, for prune and for an append that could not open the
 * file. Nothing is cached in memory, so each call reads the disk afresh. The calls that read and
 * then rewrite hold no lock and rely on the caller to run them one at a time.
 */
#include "stability/StabilityHistoryStore.h"

#include "platform/AppPaths.h"
#include "platform/AtomicWrite.h"
#include "platform/FileContents.h"
#include "platform/FileOps.h"
#include "platform/JsonFile.h"
#include "platform/OwnFiles.h"
#include "stability/StabilityJson.h"

#include <algorithm>

namespace vellomar::stability::StabilityHistoryStore {
namespace {

// JSON escapes line feeds inside strings, so the one added here is the only one in the line and
// readHistory can split on it.
std::optional<QByteArray> encodeLine(const StabilityEvent &event)
{
    auto line = StabilityJson::encodeEvent(event);
    if (line)
        line->append('\n');
    return line;
}

} // namespace

QString folderPath()
{
    return platform::supportDirectory() + QStringLiteral("/Stability");
}

QString directoryPath()
{
    const QString path = folderPath();
    (void)platform::makeDirectories(path);
    return path;
}

QString samplesPath()
{
    return directoryPath() + QStringLiteral("/samples.jsonl");
}

QString prefsPath()
{
    return directoryPath() + QStringLiteral("/prefs.json");
}

platform::Status appendEvent(const StabilityEvent &event)
{
    const auto line = encodeLine(event);
    if (!line)
        return {};
    // samplesPath() also makes the folder, so the writes below have a place to go.
    const QString path = samplesPath();
    if (!platform::entryExists(path))
        return platform::writeFileAtomically(path, *line); // file-effect: Vellomar's own stability history
    const platform::AppendResult appended = platform::appendLineToFile(path, *line);
    if (appended.outcome != platform::AppendOutcome::notOpened)
        return appended.status();
    // Cannot append: rewrite with the new event, but only from a history that was really
    // read, or the rewrite would replace every line it failed to read.
    HistoryRead history = readHistory();
    if (!history.readable)
        return appended.status();
    history.events.append(event);
    // Lines that did not decode are not in the list, so this rewrite leaves them out of the file.
    return rewriteEvents(std::move(history.events));
}

// Tells three cases apart: a failed read gives readable = false, a read without content gives an
// empty readable history, and otherwise the lines are decoded one by one.
HistoryRead readHistory()
{
    const auto bytes = platform::readFileBytes(samplesPath());
    if (!bytes.ok())
        return {{}, false};
    HistoryRead history;
    if (!bytes.value())
        return history;
    for (const QByteArray &line : bytes.value()->split('\n')) {
        // The line feed that ends the last event leaves an empty piece after the split: "a\nb\n"
        // gives "a", "b" and "".
        if (line.isEmpty())
            continue;
        if (auto event = StabilityJson::decodeEvent(line))
            history.events.append(std::move(*event));
    }
    return history;
}

// Drops the readable flag, so an unreadable file looks like an empty one here; code that writes
// the list back needs readHistory() instead.
QList<StabilityEvent> readEvents()
{
    return readHistory().events;
}

platform::Status rewriteEvents(QList<StabilityEvent> events)
{
    std::stable_sort(events.begin(), events.end(),
                     [](const StabilityEvent &a, const StabilityEvent &b) { return a.ts < b.ts; });
    QByteArray text;
    for (const StabilityEvent &event : events) {
        // An event that cannot be encoded is left out and the others are still written.
        if (const auto line = encodeLine(event))
            text.append(*line);
    }
    return platform::writeFileAtomically(samplesPath(), text); // file-effect: Vellomar's own stability history
}

std::optional<StabilityEvent> lastSampleEvent()
{
    const QList<StabilityEvent> events = readEvents();
    for (auto it = events.crbegin(); it != events.crend(); ++it) {
        if (it->kind == StabilitySampleKind::sample)
            return *it;
    }
    return std::nullopt;
}

void prune(const QDateTime &now)
{
    HistoryRead history = readHistory();
    if (!history.readable)
        return;
    // 604800 s times 1000 is 604,800,000 ms before `now`; an event exactly that old is kept.
    const QDateTime cutoff = now.addMSecs(static_cast<qint64>(-kRetentionSeconds * 1000));
    QList<StabilityEvent> kept;
    for (StabilityEvent &event : history.events) {
        if (event.ts >= cutoff)
            kept.append(std::move(event));
    }
    // A prune that cannot write leaves the longer history, which the next prune shortens.
    (void)rewriteEvents(std::move(kept));
}

platform::Status reset()
{
    // folderPath() rather than directoryPath(), which would make the folder just before it is
    // removed.
    const QString path = folderPath();
    if (const std::optional<platform::OwnFile> history = platform::ownEntryAt(path))
        if (platform::Status removed = platform::removeOwnFile(*history); !removed.ok())
            return removed;
    return platform::makeDirectories(path);
}

std::optional<StabilityPrefs> loadPrefs()
{
    const auto bytes = platform::readFileBytes(prefsPath());
    if (!bytes.ok() || !bytes.value())
        return std::nullopt;
    return StabilityJson::decodePrefs(*bytes.value());
}

platform::Status savePrefs(const StabilityPrefs &prefs)
{
    // file-effect: Vellomar's own stability preferences
    return platform::writeFileAtomically(prefsPath(), StabilityJson::encodePrefs(prefs));
}

StabilitySummary loadSummary(const QString &loginItemMessage, const QDateTime &now)
{
    const StabilityPrefs prefs = loadPrefs().value_or(StabilityPrefs{});
    const QList<StabilityEvent> events = readEvents();
    StabilitySummary summary;
    summary.coverage = StabilityCoverage::compute(events, now, prefs.monitoringEnabled, prefs.paused);
    summary.loginItemMessage = loginItemMessage;
    // Walks back from the end past start, stop, sleep and wake notes to the last sample; without
    // one the lists and the note keep their defaults.
    for (auto it = events.crbegin(); it != events.crend(); ++it) {
        if (it->kind != StabilitySampleKind::sample)
            continue;
        summary.recentTopCPU = it->topCPU.value_or(QList<StabilityProcessSnapshot>{});
        summary.recentTopRAM = it->topRAM.value_or(QList<StabilityProcessSnapshot>{});
        summary.lastEventNote = QStringLiteral("Last sample on disk");
        break;
    }
    return summary;
}

} // namespace vellomar::stability::StabilityHistoryStore
