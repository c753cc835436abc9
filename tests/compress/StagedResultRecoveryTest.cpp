// A process killed (kill -9) part-way through placing a result leaves its staged file written
// down; the next start finishes the placement when the original is gone and undoes it when
// the original is still there. The process is a child running this test binary.
#include "CompressTestSupport.h"

#include "compress/ResultPlacement.h"
#include "compress/StagedResultJournal.h"
#include "platform/FaultInjection.h"
#include "platform/FileOps.h"
#include "platform/Trash.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

using namespace vellomar::compress;
using namespace vellomar::compress::testing;
using vellomar::core::MediaKind;
using vellomar::platform::FileOperation;
namespace fixtures = vellomar::media::testing;

namespace {

const char *const kJournalVariable = "VELLOMAR_COMPRESS_CHILD_JOURNAL";
const QByteArray kOriginalBytes = "the original, larger than its smaller version";
const QByteArray kNewBytes = "the smaller version";

// The steps a placement under "delete" asks the fault seam for, each a moment to die at.
enum class KillAt { removingOriginal, namingStaged, forgettingStaged };

KillAt killAtFrom(const QByteArray &text)
{
    if (text == "namingStaged")
        return KillAt::namingStaged;
    if (text == "forgettingStaged")
        return KillAt::forgettingStaged;
    return KillAt::removingOriginal;
}

bool isStagedName(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    return name.startsWith(QLatin1Char('.')) && name.contains(QStringLiteral(".compressed-"));
}

} // namespace

// Runs only as the child of the test below: places one result and dies at the chosen step.
TEST(StagedResultChild, PlacesUntilKilled)
{
    const QString journal = QString::fromLocal8Bit(qgetenv(kJournalVariable));
    if (journal.isEmpty())
        GTEST_SKIP() << "runs as the child of StagedResultRecovery";
    const QString original = QString::fromLocal8Bit(qgetenv("VELLOMAR_COMPRESS_CHILD_ORIGINAL"));
    const QString newFile = QString::fromLocal8Bit(qgetenv("VELLOMAR_COMPRESS_CHILD_NEW"));
    const KillAt killAt = killAtFrom(qgetenv("VELLOMAR_COMPRESS_CHILD_KILL_AT"));

    const vellomar::platform::ScopedFaultHandler dies([&](FileOperation operation, const QString &path) {
        // The original is first renamed aside, then removed: the first step that touches it.
        const bool touchesOriginal = (operation == FileOperation::Rename || operation == FileOperation::Remove)
            && path == original;
        const bool now = (killAt == KillAt::removingOriginal && touchesOriginal)
            || (killAt == KillAt::namingStaged && operation == FileOperation::Rename && isStagedName(path))
            || (killAt == KillAt::forgettingStaged && operation == FileOperation::Remove && path == journal);
        if (now)
            std::raise(SIGKILL);
        return 0;
    });
    QObject context;
    ResultPlacement placement(&context, vellomar::platform::Trash::userTrash());
    placement.setJournalPath(journal);
    const auto seen = vellomar::platform::fileIdentity(original);
    ASSERT_TRUE(seen);
    const CompressionCandidate candidate{QUuid::createUuid(), original, MediaKind::photo, kOriginalBytes.size()};
    bool done = false;
    placement.place(newFile, candidate, settingsWith(CompressionOriginalPolicy::deletePermanently), *seen,
                    [&done](const ResultPlacement::Outcome &) { done = true; });
    ADD_FAILURE() << "the placement ran to its end (done: " << done << ")";
}

TEST(StagedResultRecovery, AKilledPlacementIsFinishedOrUndoneAtTheNextStart)
{
    const struct {
        const char *killAt;
        QStringList leftByTheKill; // besides the hidden staged file
        bool stagedLeft;
        QByteArray atTheOriginalsName;
    } cases[] = {
        {"removingOriginal", {QStringLiteral("dune.jpg")}, true, kOriginalBytes},
        {"namingStaged", {}, true, kNewBytes},
        {"forgettingStaged", {QStringLiteral("dune.jpg")}, false, kNewBytes},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.killAt);
        auto folder = makeFolder();
        auto scratch = makeFolder();
        const QString original = fixtures::writeBytes(folder->filePath(QStringLiteral("dune.jpg")), kOriginalBytes);
        const QString newFile = fixtures::writeBytes(scratch->filePath(QStringLiteral("dune.jpg")), kNewBytes);
        // The journal the engine of this process reads when it starts.
        const QString journal = StagedResultJournal::defaultPath();

        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kJournalVariable), journal);
        environment.insert(QStringLiteral("VELLOMAR_COMPRESS_CHILD_ORIGINAL"), original);
        environment.insert(QStringLiteral("VELLOMAR_COMPRESS_CHILD_NEW"), newFile);
        environment.insert(QStringLiteral("VELLOMAR_COMPRESS_CHILD_KILL_AT"), QString::fromLatin1(test.killAt));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=StagedResultChild.PlacesUntilKilled")});
        ASSERT_TRUE(child.waitForFinished(60000));
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit);

        QStringList visible;
        QStringList staged;
        for (const QString &name : entriesOf(folder->path()))
            (isStagedName(name) ? staged : visible).append(name);
        EXPECT_EQ(visible, test.leftByTheKill);
        EXPECT_EQ(staged.size(), test.stagedLeft ? 1 : 0);

        // The next start: the engine settles what is written down before any run.
        const CompressionController engine(settingsWith(CompressionOriginalPolicy::deletePermanently));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !vellomar::platform::entryExists(journal); }, 10000));
        EXPECT_EQ(entriesOf(folder->path()), QStringList{QStringLiteral("dune.jpg")});
        EXPECT_EQ(readAll(original), test.atTheOriginalsName);
    }
}

// An original that changed after the kill is no original to undo to: the staged file takes
// the next free name beside it instead of being removed.
TEST(StagedResultRecovery, AStagedFileWhoseOriginalChangedIsKeptUnderAFreeName)
{
    auto folder = makeFolder();
    const QString original = fixtures::writeBytes(folder->filePath(QStringLiteral("reef.jpg")), kOriginalBytes);
    const auto seen = vellomar::platform::fileIdentity(original);
    ASSERT_TRUE(seen);
    const QString staged = fixtures::writeBytes(folder->filePath(QStringLiteral(".reef.compressed-1a2b3c4d.jpg")), kNewBytes);
    const QString journal = folder->filePath(QStringLiteral("journal.json"));
    ASSERT_TRUE(StagedResultJournal::add(journal, StagedResult{staged, original, QStringLiteral("reef"),
                                                               QStringLiteral("jpg"), *seen})
                    .ok());
    ASSERT_TRUE(QFile::remove(original));
    fixtures::writeBytes(original, "saved anew after the kill");

    EXPECT_EQ(StagedResultJournal::recover(journal), 1);
    EXPECT_EQ(readAll(original), QByteArray("saved anew after the kill"));
    EXPECT_EQ(readAll(folder->filePath(QStringLiteral("reef-2.jpg"))), kNewBytes);
    EXPECT_FALSE(QFile::exists(staged));
    EXPECT_FALSE(QFile::exists(journal));
}
