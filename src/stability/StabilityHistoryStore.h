#pragma once

#include "stability/StabilityEvent.h"
#include "platform/Error.h"
#include "stability/StabilityPrefs.h"
#include "stability/StabilitySummary.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// The monitor's history on disk: the folder "Stability" in the application's support folder
// with "samples.jsonl" (one event per line, appended) and "prefs.json" (the saved state,
// written whole). No operation reports an error: what cannot be read counts as empty and a
// write that fails is dropped, but a history that exists and cannot be read is never
// replaced, so a passing read failure can cost at most the lines being added.
// No lock: the application changes these files only through StabilityHistoryWriter, whose one
// serial worker runs the functions below one at a time; readers may run on any thread and see
// whole files thanks to the atomic replaces.
namespace vellomar::stability::StabilityHistoryStore {

inline constexpr double kRetentionSeconds = 604800; // 7 days

// <support folder>/Stability, made (with its parents) on every call; a failure is ignored.
[[nodiscard]] QString directoryPath();
// The same path without making the folder.
[[nodiscard]] QString folderPath();
[[nodiscard]] QString samplesPath();
[[nodiscard]] QString prefsPath();

// Adds one line at the end of the history. A missing file is made with that line alone. The
// status says why the line could not be kept (a full disk, say).
[[nodiscard]] platform::Status appendEvent(const StabilityEvent &event);

struct HistoryRead {
    QList<StabilityEvent> events; // in file order
    bool readable = true;         // false: the file exists but could not be read at all
};
// Every line that decodes, in file order. A line that is not UTF-8, not JSON or not an event
// is skipped alone; the others are kept.
[[nodiscard]] HistoryRead readHistory();
[[nodiscard]] QList<StabilityEvent> readEvents();

// Replaces the whole history with `events`, oldest first (stable), atomically.
[[nodiscard]] platform::Status rewriteEvents(QList<StabilityEvent> events);

// The last event of kind sample in file order.
[[nodiscard]] std::optional<StabilityEvent> lastSampleEvent();

// Keeps the events at most 7 days older than `now` and rewrites the file in time order (a
// missing file becomes an empty one). An unreadable file is left alone.
void prune(const QDateTime &now);

// Removes the folder with everything in it and makes it again, empty; the status says why
// it could not.
[[nodiscard]] platform::Status reset();

// None when "prefs.json" is missing, unreadable or lacks one of its three keys.
[[nodiscard]] std::optional<StabilityPrefs> loadPrefs();
// Writes "prefs.json" whole; the status says why it could not (a full disk, say).
[[nodiscard]] platform::Status savePrefs(const StabilityPrefs &prefs);

// The Stability tool's overview from the files alone: coverage with the saved flags, the
// newest sample's top lists, no reports. Reads synchronously on the caller's thread.
[[nodiscard]] StabilitySummary loadSummary(const QString &loginItemMessage,
                                           const QDateTime &now = QDateTime::currentDateTimeUtc());

} // namespace vellomar::stability::StabilityHistoryStore
