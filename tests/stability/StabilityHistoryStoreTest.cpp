/*
 * Runs the history store against real files in its own folder and checks both the bytes on disk
 * and the events read back. Some tests write damaged content directly, and others make single file
 * operations fail, to show that a bad line or a failing disk does not cost the rest of the
 * history. The fixture resets the store before each test, because the tests share that folder. The
 * last test goes through the writer, which runs prunes and appends away from the calling thread,
 * and checks that the two do not overlap.
 */
#include "stability/StabilityHistoryStore.h"
#include "stability/StabilityHistoryWriter.h"

#include "stability/StabilityJson.h"
#include "platform/FaultInjection.h"
#include "support/FaultPlan.h"

#include <QDir>
#include <QFile>
#include <QFuture>
#include <QSemaphore>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>

using namespace vellomar::stability;
using namespace vellomar::platform;
namespace Store = vellomar::stability::StabilityHistoryStore;

namespace {

const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1'750'000'000, Qt::UTC);

// A positive value lies before kNow and a negative one after it, so event(-1000) is one second
// later than event(0).
StabilityEvent event(qint64 msecsBeforeNow, StabilitySampleKind kind = StabilitySampleKind::sample)
{
    StabilityEvent e;
    e.ts = kNow.addMSecs(-msecsBeforeNow);
    e.kind = kind;
    return e;
}

// The exact bytes the store is expected to write for one event: the encoded object and one line
// feed. The result is used unchecked, so the event must be one that can be encoded.
QByteArray line(const StabilityEvent &e)
{
    return *StabilityJson::encodeEvent(e) + '\n';
}

// The marker text keeps a file that cannot be opened apart from an empty one. The prune test
// depends on this when it expects an empty file to exist.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Replaces the file without going through the store, so a test can plant content the store would
// not write itself. The file is closed on return, which puts the bytes on disk before the store
// reads them.
void writeRaw(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

class StabilityHistoryStoreTest : public ::testing::Test {
protected:
    // Events and preferences stay on disk between tests, so without this reset one test would see
    // what another left behind.
    void SetUp() override { ASSERT_TRUE(Store::reset().ok()); }
};

} // namespace

TEST_F(StabilityHistoryStoreTest, FirstAppendMakesTheFileWithOneLine)
{
    ASSERT_FALSE(QFile::exists(Store::samplesPath()));
    const StabilityEvent first = event(0, StabilitySampleKind::start);
    ASSERT_TRUE(Store::appendEvent(first).ok());
    EXPECT_EQ(contents(Store::samplesPath()), line(first));
    const StabilityEvent second = event(-1000);
    ASSERT_TRUE(Store::appendEvent(second).ok());
    EXPECT_EQ(Store::readEvents(), (QList<StabilityEvent>{first, second}));
}

TEST_F(StabilityHistoryStoreTest, DamagedLinesCostOnlyThemselves)
{
    const StabilityEvent a = event(2000), b = event(1000, StabilitySampleKind::gap), c = event(0);
    struct Case {
        const char *name;
        QByteArray file;
        QList<StabilityEvent> expected;
    };
    // Each bad line is followed by a line feed, so reading can pick up again at the next one. The
    // last case is valid JSON, but its number has 20 digits and is above the largest 64-bit value,
    // so only that line is dropped.
    const Case cases[] = {
        {"blank line and invalid JSON", line(a) + "\n" + "{not json\n" + line(b), {a, b}},
        {"one byte that is not UTF-8", line(a) + "{\"ts\":1,\"kind\":\"sample\",\"note\":\"\xc3\x28\"}\n" + line(b), {a, b}},
        {"raw bytes outside any string", line(a) + "\xff\xfe\n" + line(b), {a, b}},
        {"an unknown kind", line(a) + R"({"ts":1750000000,"kind":"nap"})" "\n" + line(c), {a, c}},
        {"a number beyond 64 bits", line(a) + R"({"ts":1750000000,"kind":"sample","freeBytes":99999999999999999999})" "\n", {a}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeRaw(Store::samplesPath(), c.file);
        EXPECT_EQ(Store::readEvents(), c.expected);
        // The next prune keeps every good line instead of emptying the history.
        Store::prune(kNow);
        EXPECT_EQ(Store::readEvents(), c.expected);
    }
}

TEST_F(StabilityHistoryStoreTest, TornLastLineGetsALineFeedBeforeTheNextAppend)
{
    const StabilityEvent a = event(1000);
    // An event cut off in the middle and without a line feed, as an interrupted write would leave
    // it.
    writeRaw(Store::samplesPath(), line(a) + R"({"ts":17500)");
    const StabilityEvent b = event(0, StabilitySampleKind::stop);
    ASSERT_TRUE(Store::appendEvent(b).ok());
    // The cut-off text stays in the file, closed by its own line feed. Without that, the stop
    // event would join it on one unreadable line and be lost as well.
    EXPECT_EQ(contents(Store::samplesPath()), line(a) + R"({"ts":17500)" "\n" + line(b));
    EXPECT_EQ(Store::readEvents(), (QList<StabilityEvent>{a, b}));
}

TEST_F(StabilityHistoryStoreTest, UnreadableHistoryIsNeverRewritten)
{
    // The first event is about 115 days old, so a working prune would remove it. Finding it
    // afterwards proves that the file was not rewritten.
    const QByteArray original = line(event(10'000'000'000)) + line(event(0));
    writeRaw(Store::samplesPath(), original);
    const QString samples = Store::samplesPath();
    {
        // Neither readable nor appendable: prune and append leave every byte in place.
        ScopedFaultHandler fault([samples](FileOperation op, const QString &path) {
            return path == samples && (op == FileOperation::Open || op == FileOperation::Read) ? EIO : 0;
        });
        EXPECT_TRUE(Store::readEvents().isEmpty());
        // The event list is empty for an unreadable file and for an empty history alike; this flag
        // tells the two apart. Pruning on the empty list alone would wipe the file.
        EXPECT_FALSE(Store::readHistory().readable);
        Store::prune(kNow);
        EXPECT_EQ(Store::appendEvent(event(0, StabilitySampleKind::stop)).error().code, EIO);
    }
    // The faults ended with the block above, so this reads the real file.
    EXPECT_EQ(contents(samples), original);
}

// A full disk while a sample is added: the line is not kept, and the status says why, so the
// monitor can tell the user instead of losing samples in silence.
TEST_F(StabilityHistoryStoreTest, AnAppendThatCannotWriteSaysWhy)
{
    const QByteArray original = line(event(1000));
    writeRaw(Store::samplesPath(), original);
    vellomar::platform::FaultPlan faults;
    // Only writing fails; the file can still be opened and read.
    faults.failOperation(FileOperation::Write, QStringLiteral("samples.jsonl"), ENOSPC);
    const vellomar::platform::Status appended = Store::appendEvent(event(0));
    ASSERT_FALSE(appended.ok());
    EXPECT_EQ(appended.error().code, ENOSPC);
    EXPECT_TRUE(appended.error().message.contains(QString::fromLocal8Bit(std::strerror(ENOSPC))))
        << appended.error().message.toStdString();
    // No part of the new line may be left behind either.
    EXPECT_EQ(contents(Store::samplesPath()), original);
}

TEST_F(StabilityHistoryStoreTest, AppendThatCannotOpenRewritesFromAFullRead)
{
    // The event appended second is five seconds older than the one in the file, so the result
    // shows whether the rewrite sorts by time.
    const StabilityEvent later = event(0), earlier = event(5000);
    writeRaw(Store::samplesPath(), line(later));
    const QString samples = Store::samplesPath();
    int opens = 0;
    {
        // Only the append's own open fails; the read that follows works.
        ScopedFaultHandler fault([samples, &opens](FileOperation op, const QString &path) {
            // The counter moves only for opens of this file, since the conditions before it must
            // hold first. The first such open fails with EACCES and later ones go through.
            return path == samples && op == FileOperation::Open && ++opens == 1 ? EACCES : 0;
        });
        ASSERT_TRUE(Store::appendEvent(earlier).ok());
    }
    // The append is reported as a success because the whole file was read, merged with the new
    // event and written again in time order.
    EXPECT_EQ(contents(samples), line(earlier) + line(later));
}

TEST_F(StabilityHistoryStoreTest, PruneKeepsSevenDaysInTimeOrder)
{
    // Seven days in milliseconds: 7 * 86400 * 1000. An event exactly that old is kept, and one a
    // single millisecond older is dropped.
    const qint64 week = 604'800'000;
    const StabilityEvent edge = event(week), tooOld = event(week + 1), recent = event(0), middle = event(1000);
    writeRaw(Store::samplesPath(), line(recent) + line(tooOld) + line(edge) + line(middle));
    Store::prune(kNow);
    EXPECT_EQ(contents(Store::samplesPath()), line(edge) + line(middle) + line(recent));

    QFile::remove(Store::samplesPath());
    Store::prune(kNow);
    // Pruning without a file leaves an empty file, not a missing one; a missing one would read as
    // the marker text.
    EXPECT_EQ(contents(Store::samplesPath()), QByteArray());
}

TEST_F(StabilityHistoryStoreTest, FolderFollowsTheTestSuite)
{
    const struct {
        const char *suite;
        const char *suffix;
    } cases[] = {{"ui1", "/Vellomar/Test/ui1/Stability"}, {"", "/Vellomar/Stability"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.suite);
        qputenv("VELLOMAR_TEST_SUITE", c.suite);
        // The path is taken while the variable is set. The variable is removed before the checks,
        // so a failed check cannot leave it behind for later tests.
        const QString folder = Store::directoryPath();
        qunsetenv("VELLOMAR_TEST_SUITE");
        EXPECT_TRUE(folder.endsWith(QLatin1String(c.suffix))) << folder.toStdString();
        // The folder must exist as soon as its path has been handed out.
        EXPECT_TRUE(QDir(folder).exists());
    }
}

TEST_F(StabilityHistoryStoreTest, PrefsAndSummary)
{
    EXPECT_FALSE(Store::loadPrefs());
    // The values are, in order, monitoring enabled, paused and wants login relaunch.
    EXPECT_TRUE(Store::savePrefs({true, true, false}).ok());
    EXPECT_EQ(Store::loadPrefs(), (StabilityPrefs{true, true, false}));

    // Three events follow: a sample with top lists 120 s before now, a sample without them at 60
    // s, and a stop at now. The stop is not a sample, so the sample at 60 s is the newest one.
    StabilityEvent withTops = event(120'000);
    withTops.topCPU = QList<StabilityProcessSnapshot>{{5, QStringLiteral("Editor"), std::nullopt, 3, 10}};
    withTops.topRAM = withTops.topCPU;
    StabilityEvent newest = event(60'000);
    ASSERT_TRUE(Store::appendEvent(withTops).ok());
    ASSERT_TRUE(Store::appendEvent(newest).ok());
    ASSERT_TRUE(Store::appendEvent(event(0, StabilitySampleKind::stop)).ok());

    const StabilitySummary summary = Store::loadSummary(QStringLiteral("message"), kNow);
    EXPECT_TRUE(summary.reports.isEmpty());
    EXPECT_TRUE(summary.coverage.monitorEnabled);
    EXPECT_TRUE(summary.coverage.monitorPaused);
    EXPECT_EQ(summary.coverage.sampleCount, 2);
    // From the first sample, 120 s before now, to now itself.
    EXPECT_DOUBLE_EQ(summary.coverage.wallSeconds, 120); // window ends now while enabled
    // The newest sample has no top lists: empty lists, note still there.
    EXPECT_TRUE(summary.recentTopCPU.isEmpty());
    EXPECT_TRUE(summary.recentTopRAM.isEmpty());
    EXPECT_EQ(summary.lastEventNote, QStringLiteral("Last sample on disk"));
    EXPECT_EQ(summary.loginItemMessage, QStringLiteral("message"));

    // A saved state without "wantsLoginRelaunch" counts as none: both flags false.
    writeRaw(Store::prefsPath(), R"({"monitoringEnabled":true,"paused":true})");
    const StabilitySummary unsaved = Store::loadSummary({}, kNow);
    EXPECT_FALSE(unsaved.coverage.monitorEnabled);
    EXPECT_FALSE(unsaved.coverage.monitorPaused);
    // With the flags false the same events give 120 - 60 = 60 s, although the history did not
    // change.
    EXPECT_DOUBLE_EQ(unsaved.coverage.wallSeconds, 60); // window ends at the last sample

    // A reset removes the preferences as well as the events, and the summary is then equal to the
    // empty one.
    ASSERT_TRUE(Store::reset().ok());
    EXPECT_FALSE(Store::loadPrefs());
    EXPECT_TRUE(Store::readEvents().isEmpty());
    EXPECT_EQ(Store::loadSummary({}, kNow), StabilitySummary::empty());
}

TEST_F(StabilityHistoryStoreTest, APruneRunsOnTheWriterAndKeepsALineAppendedWhileItRewrites)
{
    // Eight days old, one day past the limit, so the prune has a line to remove and must rewrite
    // the file.
    const StabilityEvent stale = event(8LL * 86'400'000);
    const StabilityEvent recent = event(1000);
    ASSERT_TRUE(Store::appendEvent(stale).ok());
    ASSERT_TRUE(Store::appendEvent(recent).ok());

    // The prune's rewrite stops at its rename until the test lets it go on.
    QSemaphore rewriting;
    // Both semaphores start at zero: the writer signals that it has reached the rename, then waits
    // here until the test lets it go.
    QSemaphore goOn;
    std::atomic<bool> held{false};
    const Qt::HANDLE testThread = QThread::currentThreadId();
    // The handler uses the semaphores and the flag by reference. They are declared before it and
    // so are destroyed after it.
    ScopedFaultHandler hold([&](FileOperation operation, const QString &path) {
        // The exchange lets only the first matching rename stop. A second one would wait for a
        // release that never comes.
        if (operation == FileOperation::Rename && path.contains(QStringLiteral("samples.jsonl")) && !held.exchange(true)) {
            // Proves that the prune does its file work on another thread than its caller.
            EXPECT_NE(QThread::currentThreadId(), testThread);
            rewriting.release();
            goOn.acquire();
        }
        return 0;
    });
    QFuture<void> pruned = StabilityHistoryWriter::prune(kNow);
    // This thread is free while the prune is mid-rewrite, and a line appended now waits for it.
    ASSERT_TRUE(rewriting.tryAcquire(1, 10000)) << "the prune never reached its rewrite";
    const StabilityEvent newest = event(0);
    // Requested while the prune has its new content ready but not yet in place. Had the line gone
    // into the old file at this point, the rename would have replaced it and lost the line.
    QFuture<vellomar::platform::Status> appended = StabilityHistoryWriter::appendEvent(newest);
    goOn.release();
    // Both jobs must be finished before the file is read, or the last check could see a half-done
    // state.
    pruned.waitForFinished();
    appended.waitForFinished();
    // The stale event is gone and the new one is there, so the append ran on the file the prune
    // left.
    EXPECT_EQ(Store::readEvents(), (QList<StabilityEvent>{recent, newest}));
}
