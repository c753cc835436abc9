// QuarantineStore: single quarantines sent without waiting, taken together while the worker is
// busy, and what became of each copy of a quarantineCopies call.

#include "core/quarantine/QuarantineStore.h"

#include <QHash>
#include <QMutexLocker>
#include <QPromise>

#include <algorithm>

namespace vellomar::core {

using platform::Error;
using platform::Result;

struct QuarantineStore::WaitingSingle {
    CopyToQuarantine copy;
    // Unfinished when the store goes: its future then ends cancelled.
    QPromise<Result<QList<QuarantineRecord>>> answer;
};

QList<Result<std::optional<QuarantineRecord>>> QuarantineStore::CopiesTaken::outcomes(
    const QList<CopyToQuarantine> &copies) const
{
    QHash<QUuid, Error> failedItems;
    std::optional<Error> wholeCall;
    for (const CopyFailure &failure : failures) {
        if (failure.itemID.isNull())
            wholeCall = failure.error;
        else if (!failedItems.contains(failure.itemID))
            failedItems.insert(failure.itemID, failure.error);
    }
    // A record's original path is the path of the copy it was made for.
    QHash<QString, qsizetype> madeFrom;
    madeFrom.reserve(made.size());
    for (qsizetype i = 0; i < made.size(); ++i)
        madeFrom.insert(made.at(i).originalPath, i);

    QList<Result<std::optional<QuarantineRecord>>> outcomes;
    outcomes.reserve(copies.size());
    for (const CopyToQuarantine &copy : copies) {
        if (const auto failed = failedItems.constFind(copy.item.id); failed != failedItems.cend())
            outcomes.append(*failed);
        else if (const auto at = madeFrom.constFind(copy.item.path);
                 itemIDs.contains(copy.item.id) && at != madeFrom.cend())
            outcomes.append(std::optional(made.at(*at)));
        else if (wholeCall)
            outcomes.append(*wholeCall);
        else
            outcomes.append(std::optional<QuarantineRecord>());
    }
    return outcomes;
}

QFuture<Result<QList<QuarantineRecord>>> QuarantineStore::quarantineSingleAsync(
    const MediaItem &item, const QString &reason, const std::optional<QString> &keeperPath, QuarantineSource source,
    const QuarantineRuleInfo &rule)
{
    auto waiting = std::make_shared<WaitingSingle>();
    waiting->copy = {item, keeperPath, reason, source, rule};
    waiting->answer.start();
    QFuture<Result<QList<QuarantineRecord>>> answered = waiting->answer.future();
    const QMutexLocker locker(&m_waitingMutex);
    m_waitingSingles.append(std::move(waiting));
    // One step on the worker takes every file waiting when it starts; those sent while it runs
    // wait for the next.
    if (!m_waitingTakeQueued) {
        m_waitingTakeQueued = true;
        (void)submit([](QuarantineStore &store) { store.takeWaitingSingles(); });
    }
    return answered;
}

void QuarantineStore::takeWaitingSingles()
{
    QList<std::shared_ptr<WaitingSingle>> taking;
    {
        const QMutexLocker locker(&m_waitingMutex);
        taking = std::exchange(m_waitingSingles, {});
        m_waitingTakeQueued = false;
    }
    QList<CopyToQuarantine> copies;
    copies.reserve(taking.size());
    for (const auto &waiting : std::as_const(taking))
        copies.append(waiting->copy);
    // Every copy carries its own reason and source; those of the call are never used.
    const CopiesTaken taken = quarantineCopies(copies, QString(), QuarantineSource::compressed);
    // Answered only now: every record made is in the manifest on disk, or was put back.
    const auto outcomes = taken.outcomes(copies);
    for (qsizetype i = 0; i < taking.size(); ++i) {
        const Result<std::optional<QuarantineRecord>> &outcome = outcomes.at(i);
        QPromise<Result<QList<QuarantineRecord>>> &answer = taking.at(i)->answer;
        if (!outcome)
            answer.addResult(outcome.error());
        else if (outcome.value())
            answer.addResult(QList<QuarantineRecord>{*outcome.value()});
        else
            answer.addResult(QList<QuarantineRecord>{});
        answer.finish();
    }
}

} // namespace vellomar::core
