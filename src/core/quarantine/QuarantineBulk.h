#pragma once

#include "core/QuarantineRecord.h"
#include "platform/Error.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

class QObject;

namespace vellomar::core {

// The state of a running bulk restore, delete or move.
struct QuarantineBulkProgress {
    enum class Kind { idle, restoring, deleting, moving };

    Kind kind = Kind::idle;
    int total = 0;
    int succeeded = 0;
    int failed = 0;
    QString currentName;
    bool wasCancelled = false;

    // "3 restored · 1 failed · 4 of 10"; empty when idle.
    [[nodiscard]] QString statusText() const;

    friend bool operator==(const QuarantineBulkProgress &, const QuarantineBulkProgress &) = default;
};

// The result of a bulk run.
struct QuarantineBulkOutcome {
    QList<QUuid> succeededIDs;
    QStringList failedNames;
    std::optional<QString> lastFailureDetail;
    bool wasCancelled = false;
    QuarantineBulkProgress finalProgress;

    // The message for an outcome with at least one failure, `verb` being "restore", "delete"…
    [[nodiscard]] QString summaryMessage(const QString &verb) const;

    friend bool operator==(const QuarantineBulkOutcome &, const QuarantineBulkOutcome &) = default;
};

// One record's work; the future finishes (on any thread) with its status. A cancelled
// future counts as a failure.
using QuarantineBulkOperation = std::function<QFuture<platform::Status>(const QuarantineRecord &record)>;

// Applies `operation` to the records one after another, on the main thread: polls
// `isCancelled` before each record, reports progress at the start, before every third record,
// after every tenth and at the end, and yields the event loop between records. Never fails:
// errors are counted. The returned future finishes on the main thread with the outcome.
// The run holds its callbacks until it finishes; the caller keeps whatever they capture alive.
[[nodiscard]] QFuture<QuarantineBulkOutcome> runQuarantineBulk(
    QuarantineBulkProgress::Kind kind, const QList<QuarantineRecord> &records,
    std::function<bool()> isCancelled, std::function<void(const QuarantineBulkProgress &)> onProgress,
    QuarantineBulkOperation operation);

} // namespace vellomar::core
