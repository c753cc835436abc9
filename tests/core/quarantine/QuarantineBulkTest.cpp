/*
 * Runs runQuarantineBulk over made-up records, with each record's result chosen by the test, and
 * checks the progress reports, the final outcome and the texts built from both. The run tests go
 * through one helper, which gathers the reports as they arrive, waits for the future and hands
 * both back together. The text tests fill the progress and outcome values by hand, so they need no
 * run.
 */
#include "core/quarantine/QuarantineBulk.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace vellomar;
using namespace vellomar::core;
using Kind = QuarantineBulkProgress::Kind;

namespace {

QList<QuarantineRecord> records(int count)
{
    QList<QuarantineRecord> list;
    for (int i = 0; i < count; ++i) {
        QuarantineRecord record;
        record.fileName = QString("f%1.jpg").arg(i);
        list.append(record);
    }
    return list;
}

struct BulkRunResult {
    QList<QuarantineBulkProgress> reports;
    QuarantineBulkOutcome outcome;
};

// `result` is given the number of operation calls made before this one, from 0, not the record, so
// a test can fail chosen positions.
BulkRunResult run(Kind kind, const QList<QuarantineRecord> &list, std::function<bool()> cancelled,
        std::function<platform::Status(int)> result)
{
    BulkRunResult out;
    int calls = 0;
    auto future = runQuarantineBulk(
        kind, list, std::move(cancelled), [&out](const QuarantineBulkProgress &p) { out.reports.append(p); },
        [&calls, result](const QuarantineRecord &) { return QtFuture::makeReadyFuture(result(calls++)); });
    // Waiting here keeps the event loop turning. The callbacks hold references to `out` and
    // `calls`, so the run has to end before this function returns.
    EXPECT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }));
    out.outcome = future.result();
    return out;
}

platform::Status ok(int) { return {}; }

TEST(QuarantineBulkTest, OneSuccessfulRecordReportsFourTimes)
{
    // Kept in a variable because the id of this very record is compared below.
    const auto list = records(1);
    const BulkRunResult r = run(Kind::restoring, list, [] { return false; }, ok);
    EXPECT_EQ(r.reports.size(), 4);
    EXPECT_EQ(r.outcome.succeededIDs, QList<QUuid>{list[0].id});
    EXPECT_EQ(r.outcome.finalProgress.succeeded, 1);
    EXPECT_EQ(r.outcome.finalProgress.failed, 0);
    EXPECT_EQ(r.reports.back(), r.outcome.finalProgress);
}

TEST(QuarantineBulkTest, ImmediateCancelProcessesNothing)
{
    int calls = 0;
    const BulkRunResult r = run(Kind::deleting, records(3), [] { return true; }, [&calls](int) { ++calls; return platform::Status{}; });
    EXPECT_EQ(r.reports.size(), 2);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(r.outcome.wasCancelled);
    EXPECT_TRUE(r.outcome.finalProgress.wasCancelled);
    // The progress already names the first record although its operation was never called.
    EXPECT_EQ(r.outcome.finalProgress.currentName, "f0.jpg");
    EXPECT_TRUE(r.outcome.succeededIDs.isEmpty() && r.outcome.failedNames.isEmpty());
}

TEST(QuarantineBulkTest, CancelStopsAfterTheRecordInProgress)
{
    int polled = 0;
    // Polls one and two give false and the third gives true. Two successes out of five therefore
    // mean one poll ahead of each record.
    const BulkRunResult r = run(Kind::moving, records(5), [&polled] { return ++polled > 2; }, ok);
    EXPECT_EQ(r.outcome.succeededIDs.size(), 2);
    EXPECT_TRUE(r.outcome.wasCancelled);
}

TEST(QuarantineBulkTest, IdleOrEmptyRunsReportNothing)
{
    EXPECT_TRUE(run(Kind::idle, records(2), [] { return false; }, ok).reports.isEmpty());
    const BulkRunResult empty = run(Kind::deleting, {}, [] { return false; }, ok);
    EXPECT_TRUE(empty.reports.isEmpty());
    EXPECT_EQ(empty.outcome, QuarantineBulkOutcome{});
}

TEST(QuarantineBulkTest, ThirtyRecordsReportOnTheirSchedule)
{
    // Positions 1, 5, 9, 13, 17, 21, 25 and 29 fail: eight failures, 22 successes, and "bad 29" as
    // the last detail.
    const BulkRunResult r = run(Kind::restoring, records(30), [] { return false; },
                      [](int i) { return i % 4 == 1 ? platform::Status(platform::Error{5, QString("bad %1").arg(i)})
                                                    : platform::Status{}; });
    EXPECT_EQ(r.reports.size(), 15); // start, 10 before (0,3,…,27), 3 after (0,10,20), end
    EXPECT_EQ(r.outcome.finalProgress.succeeded + r.outcome.finalProgress.failed, 30);
    EXPECT_EQ(r.outcome.failedNames.size(), 8);
    EXPECT_EQ(r.outcome.lastFailureDetail, QString("bad 29"));
}

TEST(QuarantineBulkTest, TextsOfProgressAndOutcome)
{
    EXPECT_EQ(QuarantineBulkProgress{}.statusText(), "");
    // The position is succeeded plus failed: 2 + 0 here, 3 + 1 = 4 in the next check.
    EXPECT_EQ((QuarantineBulkProgress{Kind::deleting, 5, 2, 0, "a", false}).statusText(), "2 deleted · 0 failed · 2 of 5");
    EXPECT_EQ((QuarantineBulkProgress{Kind::restoring, 10, 3, 1, "a", false}).statusText(),
              "3 restored · 1 failed · 4 of 10");

    QuarantineBulkOutcome one;
    one.failedNames = {"a.jpg"};
    one.lastFailureDetail = "Disk full";
    EXPECT_EQ(one.summaryMessage("delete"), "Couldn’t delete “a.jpg”: Disk full");
    one.wasCancelled = true;
    // Without a detail, the colon and what follows it are dropped from the sentence.
    one.lastFailureDetail.reset();
    EXPECT_EQ(one.summaryMessage("delete"), "Cancelled. Couldn’t delete “a.jpg”");

    QuarantineBulkOutcome two;
    two.failedNames = {"a.jpg", "b.jpg"};
    // Only the succeeded count is set, so the "2 failed" in the text comes from the length of
    // failedNames.
    two.finalProgress.succeeded = 3;
    two.lastFailureDetail = "second";
    EXPECT_EQ(two.summaryMessage("move"), "Finished move: 3 ok, 2 failed.\n• a.jpg\n• b.jpg\n\nLast error: second");

    QuarantineBulkOutcome seven;
    // Five names are listed and the other 7 - 5 = 2 are only counted. With no detail set, the
    // last-error paragraph is absent.
    seven.failedNames = {"1", "2", "3", "4", "5", "6", "7"};
    EXPECT_EQ(seven.summaryMessage("restore"),
              "Finished restore: 0 ok, 7 failed.\n• 1\n• 2\n• 3\n• 4\n• 5\n…and 2 more.");
}

} // namespace
