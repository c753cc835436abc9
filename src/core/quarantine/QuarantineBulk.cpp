/*
 * Runs one asynchronous operation over a list of records, strictly one after another, and gathers
 * counts, failed names and the last error into a future. Each record goes from step() to the
 * operation, then to completed(), which queues the next step() on the main thread, until finish()
 * resolves the promise. A failed record is counted and the run goes on. The main event loop must
 * be running for the run to get past its first record.
 */
#include "core/quarantine/QuarantineBulk.h"

#include <QCoreApplication>
#include <QPromise>

#include <memory>

namespace vellomar::core {
namespace {

using Kind = QuarantineBulkProgress::Kind;

// The spaces and the separator are part of the word, so statusText() can put it straight between
// two numbers.
QString kindWord(Kind kind)
{
    switch (kind) {
    case Kind::restoring: return QStringLiteral(" restored · ");
    case Kind::deleting: return QStringLiteral(" deleted · ");
    case Kind::moving: return QStringLiteral(" moved · ");
    case Kind::idle: break;
    }
    return {};
}

// One run, kept alive by the continuations that drive it.
class BulkRun final : public std::enable_shared_from_this<BulkRun> {
public:
    Kind kind;
    QList<QuarantineRecord> records;
    std::function<bool()> isCancelled;
    std::function<void(const QuarantineBulkProgress &)> onProgress;
    QuarantineBulkOperation operation;
    QuarantineBulkProgress progress;
    QuarantineBulkOutcome outcome;
    qsizetype index = 0;
    QPromise<QuarantineBulkOutcome> promise;

    void report()
    {
        if (onProgress)
            onProgress(progress);
    }

    // The end of the list is tested before cancellation, so a cancel that arrives during the last
    // record still ends as a complete run. Cancelling takes effect between records only: an
    // operation already started is awaited, and the records not reached count neither as succeeded
    // nor as failed.
    void step()
    {
        if (index >= records.size())
            return finish();
        if (isCancelled && isCancelled()) {
            outcome.wasCancelled = true;
            progress.wasCancelled = true;
            return finish();
        }
        const QuarantineRecord &record = records.at(index);
        progress.currentName = record.fileName;
        // Reports are thinned out: with 12 records this one fires at indexes 0, 3, 6 and 9, and
        // the one in completed() at 0 and 10.
        if (index % 3 == 0)
            report();
        QFuture<platform::Status> pending = operation ? operation(record) : QFuture<platform::Status>();
        // A missing operation or an invalid future has nothing to wait for, so the record is
        // counted as failed at once.
        if (!pending.isValid())
            return completed(platform::Error{0, QStringLiteral("Nothing was done.")});
        // The continuation runs on the main thread, whatever thread finishes the operation.
        pending.then(QCoreApplication::instance(), [self = shared_from_this()](QFuture<platform::Status> done) {
            if (done.isCanceled() || done.resultCount() == 0)
                self->completed(platform::Error{0, QStringLiteral("The operation was cancelled.")});
            else
                self->completed(done.result());
        });
    }

    void completed(const platform::Status &status)
    {
        const QuarantineRecord &record = records.at(index);
        if (status.ok()) {
            outcome.succeededIDs.append(record.id);
            ++progress.succeeded;
        } else {
            outcome.failedNames.append(record.fileName);
            outcome.lastFailureDetail = status.error().message;
            ++progress.failed;
        }
        if (index % 10 == 0)
            report();
        // Advanced only after the record at this index has been booked, and before the next step
        // is queued, which reads it.
        ++index;
        // Queued, so the event loop runs between records and a long run never recurses.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [self = shared_from_this()] { self->step(); }, Qt::QueuedConnection);
    }

    void finish()
    {
        // Sent whatever the index, so the listener sees the final counts even when the last
        // records fell between two thinned reports.
        report();
        outcome.finalProgress = progress;
        promise.addResult(outcome);
        promise.finish();
    }
};

} // namespace

QString QuarantineBulkProgress::statusText() const
{
    if (kind == Kind::idle)
        return {};
    // With 3 restored and 1 failed out of 10 this reads "3 restored · 1 failed · 4 of 10".
    return QString::number(succeeded) + kindWord(kind) + QString::number(failed) + QStringLiteral(" failed · ")
        + QString::number(succeeded + failed) + QStringLiteral(" of ") + QString::number(total);
}

QString QuarantineBulkOutcome::summaryMessage(const QString &verb) const
{
    QString text = wasCancelled ? QStringLiteral("Cancelled. ") : QString();
    const qsizetype n = failedNames.size();
    // With a single failure the last error belongs to the file named, so both fit in one sentence;
    // value(0) gives an empty name when the list is empty.
    if (n <= 1) {
        text += QStringLiteral("Couldn’t ") + verb + QStringLiteral(" “") + failedNames.value(0) + QStringLiteral("”");
        if (lastFailureDetail)
            text += QStringLiteral(": ") + *lastFailureDetail;
        return text;
    }
    text += QStringLiteral("Finished ") + verb + QStringLiteral(": ") + QString::number(finalProgress.succeeded)
        + QStringLiteral(" ok, ") + QString::number(n) + QStringLiteral(" failed.\n");
    QStringList bullets;
    // At most five names are listed: 7 failures give five bullets and "…and 2 more."
    for (qsizetype i = 0; i < std::min<qsizetype>(n, 5); ++i)
        bullets.append(QStringLiteral("• ") + failedNames.at(i));
    text += bullets.join(QLatin1Char('\n'));
    if (n > 5)
        text += QStringLiteral("\n…and ") + QString::number(n - 5) + QStringLiteral(" more.");
    if (lastFailureDetail)
        text += QStringLiteral("\n\nLast error: ") + *lastFailureDetail;
    return text;
}

QFuture<QuarantineBulkOutcome> runQuarantineBulk(QuarantineBulkProgress::Kind kind,
                                                 const QList<QuarantineRecord> &records,
                                                 std::function<bool()> isCancelled,
                                                 std::function<void(const QuarantineBulkProgress &)> onProgress,
                                                 QuarantineBulkOperation operation)
{
    // The future is already finished here and onProgress is never called; past this check
    // records.first() is valid.
    if (kind == Kind::idle || records.isEmpty())
        return QtFuture::makeReadyFuture(QuarantineBulkOutcome{});

    // Has to be owned by a shared_ptr, because step() and completed() call shared_from_this() to
    // keep the run alive after this function returns.
    auto run = std::make_shared<BulkRun>();
    run->kind = kind;
    run->records = records;
    run->isCancelled = std::move(isCancelled);
    run->onProgress = std::move(onProgress);
    run->operation = std::move(operation);
    run->progress = QuarantineBulkProgress{kind, static_cast<int>(records.size()), 0, 0, records.first().fileName, false};
    run->promise.start();
    QFuture<QuarantineBulkOutcome> future = run->promise.future();
    run->report();
    run->step();
    return future;
}

} // namespace vellomar::core
