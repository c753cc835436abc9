// A process killed (kill -9) part-way through placing a result leaves its staged file written
// down; the next start finishes the placement when the original is gone and undoes it when
// the original is still there. The process is a child running this test binary.
#include "CompressTestSupport.h"

#include "compress/ResultPlacement.h"
#include "compress/StagedResultJournal.h"
#include "core/files/RemovalGate.h"
#include "core/quarantine/QuarantineStore.h"
#include "platform/AtomicWrite.h"
#include "platform/FaultInjection.h"
#include "platform/FileIdentity.h"
#include "platform/FileOps.h"
#include "platform/JsonFile.h"
#include "platform/Trash.h"
#include "support/PrivateHome.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

using namespace vellomar::compress;
using namespace vellomar::compress::testing;
using vellomar::core::MediaKind;
using vellomar::platform::FileOperation;
namespace fixtures = vellomar::media::testing;

namespace {

const char *const kJournalVariable = "VELLOMAR_COMPRESS_CHILD_JOURNAL";
const QByteArray kOriginalBytes = "the original, larger than its smaller version";
const QByteArray kNewBytes = "the smaller version";

bool isStagedName(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    return name.startsWith(QLatin1Char('.')) && name.contains(QStringLiteral(".compressed-"));
}

// The step of a placement to die at: the `occurrence`-th time the seam is asked `operation`
// on a path of that kind.
struct KillAt {
    FileOperation operation = FileOperation::Rename;
    QString path; // "staged", "original", "beside", "aside" or "journal"
    int occurrence = 1;
};

KillAt killAtFrom(const QByteArray &text)
{
    const QList<QByteArray> parts = text.split(':');
    KillAt at;
    at.operation = parts.value(0) == "Remove" ? FileOperation::Remove : FileOperation::Rename;
    at.path = QString::fromLatin1(parts.value(1));
    at.occurrence = parts.value(2, "1").toInt();
    return at;
}

bool isOfKind(const QString &path, const QString &kind, const QString &original, const QString &journal)
{
    if (kind == QLatin1String("staged"))
        return isStagedName(path);
    if (kind == QLatin1String("original"))
        return path == original;
    if (kind == QLatin1String("beside"))
        return QFileInfo(path).fileName() == QLatin1String("dune-compressed.jpg");
    if (kind == QLatin1String("aside"))
        return path.contains(QStringLiteral("/.vellomar-delete-"));
    return path == journal;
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
    const bool trash = qgetenv("VELLOMAR_COMPRESS_CHILD_POLICY") == "trash";
    // The file system refuses the exchange, as exFAT does.
    const bool refuseExchange = qgetenv("VELLOMAR_COMPRESS_CHILD_REFUSE_EXCHANGE") == "1";
    // The parent's home, so the removal gate notes its steps where the parent's start reads them.
    vellomar::testing::pointHomeFoldersAt(QString::fromLocal8Bit(qgetenv("VELLOMAR_COMPRESS_CHILD_HOME")));

    int seen = 0;
    bool refused = false;
    const vellomar::platform::ScopedFaultHandler dies([&](FileOperation operation, const QString &path) {
        // Refused steps are not counted among those to die at.
        if (refuseExchange && !refused && operation == FileOperation::Rename && isStagedName(path)) {
            refused = true;
            return EINVAL;
        }
        if (operation == killAt.operation && isOfKind(path, killAt.path, original, journal) && ++seen == killAt.occurrence)
            std::raise(SIGKILL);
        return 0;
    });
    QObject context;
    ResultPlacement placement(&context, vellomar::platform::Trash::userTrash());
    placement.setJournalPath(journal);
    const auto seenOriginal = vellomar::platform::fileIdentity(original);
    ASSERT_TRUE(seenOriginal);
    const CompressionCandidate candidate{QUuid::createUuid(), original, MediaKind::photo, kOriginalBytes.size()};
    bool done = false;
    placement.place(newFile, candidate,
                    settingsWith(trash ? CompressionOriginalPolicy::trash : CompressionOriginalPolicy::deletePermanently),
                    *seenOriginal, [&done](const ResultPlacement::Outcome &) { done = true; });
    placement.waitForDone();
    ADD_FAILURE() << "the placement ran to its end (done: " << done << ")";
}

namespace {

// Warnings logged from any thread while it lives (recovery runs on the engine's worker).
class LoggedWarnings final {
public:
    LoggedWarnings() { s_previous = qInstallMessageHandler(&LoggedWarnings::handle); }
    ~LoggedWarnings() { qInstallMessageHandler(s_previous); }
    Q_DISABLE_COPY_MOVE(LoggedWarnings)

    [[nodiscard]] QString text() const
    {
        const QMutexLocker lock(&s_mutex);
        return s_lines.join(QLatin1Char('\n'));
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        {
            const QMutexLocker lock(&s_mutex);
            s_lines.append(message);
        }
        if (s_previous)
            s_previous(type, context, message);
    }
    static inline QMutex s_mutex;
    static inline QStringList s_lines;
    static inline QtMessageHandler s_previous = nullptr;
};

// The visible entries of a folder (hidden ones, the staged name among them, left out).
QStringList visibleEntriesOf(const QString &folder)
{
    QStringList visible;
    for (const QString &name : entriesOf(folder))
        if (!name.startsWith(QLatin1Char('.')))
            visible.append(name);
    return visible;
}

} // namespace

// The process is killed at each step of a placement (kill -9 of a child). Whatever the step, a
// whole photo is left under a visible name in the photo's folder, also when the folder is
// renamed before the next start; the next start then finishes or undoes the placement (the
// gate's own note settled too), and a record whose staged file is not found is dropped with a
// line in the log, never silently.
TEST(StagedResultRecovery, AKilledPlacementLeavesAWholePhotoInSightAndIsSettledAtTheNextStart)
{
    const struct {
        const char *name;
        const char *policy;
        const char *killAt;
        bool refuseExchange;
        QStringList visibleAfterKill;
        QByteArray atTheOriginalsName; // after the kill and after the next start
        QStringList afterStart;
    } cases[] = {
        // Under "delete", the new file changes places with the original in one step, and the
        // original is deleted from the hidden name.
        {"delete: exchanging", "delete", "Rename:staged:1", false, {"dune.jpg"}, kOriginalBytes, {"dune.jpg"}},
        {"delete: deleting the original from the hidden name", "delete", "Rename:staged:2", false, {"dune.jpg"},
         kNewBytes, {"dune.jpg"}},
        {"delete: removing the original set aside", "delete", "Remove:aside:1", false, {"dune.jpg"}, kNewBytes,
         {"dune.jpg"}},
        {"delete: forgetting the record", "delete", "Remove:journal:1", false, {"dune.jpg"}, kNewBytes, {"dune.jpg"}},
        // A file system that cannot exchange: the new file waits beside under a visible name.
        {"delete without exchange: placing beside", "delete", "Rename:staged:1", true, {"dune.jpg"}, kOriginalBytes,
         {"dune.jpg"}},
        {"delete without exchange: deleting the original", "delete", "Rename:original:1", true,
         {"dune-compressed.jpg", "dune.jpg"}, kOriginalBytes, {"dune.jpg"}},
        {"delete without exchange: naming the new file", "delete", "Rename:beside:1", true, {"dune-compressed.jpg"}, {},
         {"dune.jpg"}},
        // Under "trash" the original leaves from its own name, so the Trash knows where it
        // came from; the new file is visible beside it first.
        {"trash: trashing the original", "trash", "Rename:original:1", false, {"dune-compressed.jpg", "dune.jpg"},
         kOriginalBytes, {"dune.jpg"}},
        {"trash: naming the new file", "trash", "Rename:beside:1", false, {"dune-compressed.jpg"}, {}, {"dune.jpg"}},
        {"trash: forgetting the record", "trash", "Remove:journal:1", false, {"dune.jpg"}, kNewBytes, {"dune.jpg"}},
    };
    for (const auto &test : cases) {
        for (const bool renameFolder : {false, true}) {
            SCOPED_TRACE(std::string(test.name) + (renameFolder ? ", the folder renamed before the start" : ""));
            auto parent = makeFolder();
            QString folder = parent->filePath(QStringLiteral("Dunes"));
            ASSERT_TRUE(QDir().mkpath(folder));
            auto scratch = makeScratchFolder();
            QString original = fixtures::writeBytes(folder + QStringLiteral("/dune.jpg"), kOriginalBytes);
            const QString newFile = fixtures::writeBytes(scratch->filePath(QStringLiteral("dune.jpg")), kNewBytes);
            const QString journal = StagedResultJournal::defaultPath();

            QProcess child;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QString::fromLatin1(kJournalVariable), journal);
            environment.insert(QStringLiteral("VELLOMAR_COMPRESS_CHILD_ORIGINAL"), original);
            environment.insert(QStringLiteral("VELLOMAR_COMPRESS_CHILD_NEW"), newFile);
            environment.insert(QStringLiteral("VELLOMAR_COMPRESS_CHILD_KILL_AT"), QString::fromLatin1(test.killAt));
            environment.insert(QStringLiteral("VELLOMAR_COMPRESS_CHILD_POLICY"), QString::fromLatin1(test.policy));
            environment.insert(QStringLiteral("VELLOMAR_COMPRESS_CHILD_HOME"), vellomar::testing::testHomeDirectory());
            environment.insert(QStringLiteral("VELLOMAR_COMPRESS_CHILD_REFUSE_EXCHANGE"),
                               test.refuseExchange ? QStringLiteral("1") : QStringLiteral("0"));
            child.setProcessEnvironment(environment);
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--gtest_filter=StagedResultChild.PlacesUntilKilled")});
            ASSERT_TRUE(child.waitForFinished(60000));
            ASSERT_EQ(child.exitStatus(), QProcess::CrashExit);

            // What the kill left: a whole photo in sight, whichever step it was.
            EXPECT_EQ(visibleEntriesOf(folder), test.visibleAfterKill);
            if (!test.atTheOriginalsName.isEmpty()) {
                EXPECT_EQ(readAll(original), test.atTheOriginalsName);
            }
            if (renameFolder) {
                const QString renamed = parent->filePath(QStringLiteral("Dunes 2024"));
                ASSERT_TRUE(QDir().rename(folder, renamed));
                folder = renamed;
                original = folder + QStringLiteral("/dune.jpg");
            }

            // The next start: the gate and the engine settle what is written down before any run.
            const LoggedWarnings log;
            vellomar::core::RemovalGate().recoverInterruptedSteps();
            {
                const CompressionController engine(settingsWith(CompressionOriginalPolicy::deletePermanently));
                EXPECT_TRUE(QTest::qWaitFor([&] { return !vellomar::platform::entryExists(journal); }, 10000));
            }
            const QStringList visible = visibleEntriesOf(folder);
            if (renameFolder) {
                // Nothing is where the record says: a whole photo stays in sight, and the
                // dropped record is named in the log.
                EXPECT_FALSE(visible.isEmpty());
                for (const QString &name : visible)
                    EXPECT_TRUE(readAll(folder + QLatin1Char('/') + name) == kNewBytes
                                || readAll(folder + QLatin1Char('/') + name) == kOriginalBytes);
                if (test.killAt != QByteArray("Remove:journal:1")) {
                    EXPECT_TRUE(log.text().contains(QStringLiteral("could not be found"))) << log.text().toStdString();
                }
                continue;
            }
            EXPECT_EQ(entriesOf(folder), test.afterStart);
            EXPECT_EQ(readAll(original), test.atTheOriginalsName.isEmpty() ? kNewBytes : test.atTheOriginalsName);
        }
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
    const QString journal = StagedResultJournal::defaultPath();
    ASSERT_TRUE(StagedResultJournal::add(journal, StagedResult{staged, original, *seen,
                                                               vellomar::platform::fileIdentity(staged)})
                    .ok());
    ASSERT_TRUE(QFile::remove(original));
    fixtures::writeBytes(original, "saved anew after the kill");

    const vellomar::core::RemovalGate gate;
    EXPECT_EQ(StagedResultJournal::recover(journal, gate), 1);
    EXPECT_EQ(readAll(original), QByteArray("saved anew after the kill"));
    EXPECT_EQ(readAll(folder->filePath(QStringLiteral("reef-2.jpg"))), kNewBytes);
    EXPECT_FALSE(QFile::exists(staged));
    EXPECT_FALSE(QFile::exists(journal));
}

namespace {

nlohmann::json identityJson(const vellomar::platform::FileIdentity &id)
{
    return {{"device", id.device},
            {"inode", id.inode},
            {"size", id.byteSize},
            {"modifiedNanoseconds", id.modifiedNanoseconds},
            {"changedNanoseconds", id.changedNanoseconds}};
}

// A record entry as anyone could write it: the fields records have held ("base" and
// "extension" among them) and, when given, the staged file's identity.
nlohmann::json plantedEntry(const QString &staged, const QString &original,
                            const std::optional<vellomar::platform::FileIdentity> &originalSeen,
                            const std::optional<vellomar::platform::FileIdentity> &stagedSeen,
                            const QString &base = {})
{
    nlohmann::json entry = identityJson(originalSeen.value_or(vellomar::platform::FileIdentity{}));
    entry["staged"] = staged.toStdString();
    entry["original"] = original.toStdString();
    entry["base"] = (base.isEmpty() ? QFileInfo(original).completeBaseName() : base).toStdString();
    entry["extension"] = QFileInfo(staged).suffix().toStdString();
    if (stagedSeen)
        entry["stagedIdentity"] = identityJson(*stagedSeen);
    return entry;
}

// Settles the record the way a start does: the engine recovers before any run.
void startTheEngine()
{
    const CompressionController engine(settingsWith(CompressionOriginalPolicy::deletePermanently));
    EXPECT_TRUE(QTest::qWaitFor(
        [] { return !vellomar::platform::entryExists(StagedResultJournal::defaultPath()); }, 10000));
}

} // namespace

// The record is read at start-up and is outside input: damaged, stale or planted. An entry
// that does not name what Vellomar itself staged is dropped and its file stays where it is,
// whichever way the entry would have gone (finish: rename; undo: permanent removal).
TEST(StagedResultRecovery, AnEntryThatIsNotVellomarsOwnLeavesItsFileAlone)
{
    enum class Plant { documentElsewhere, documentBesideStillThere, folder, quarantinedFile, link, replacedStagedFile,
                       noIdentity };
    const struct {
        const char *what;
        Plant plant;
    } rows[] = {
        {"a user's document named as the staged file of a photo elsewhere", Plant::documentElsewhere},
        {"the undo branch: a document beside an original that is still there", Plant::documentBesideStillThere},
        {"a folder under the staging name", Plant::folder},
        {"a file in the Quarantine folder", Plant::quarantinedFile},
        {"a link under the staging name, to a document", Plant::link},
        {"a file that took the staging name after it was written down", Plant::replacedStagedFile},
        {"an entry without the staged file's identity", Plant::noIdentity},
    };
    const QByteArray kDocument = "a user's document, nobody's staged file";
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        auto pictures = makeFolder();
        auto documents = makeFolder();
        const QString photo = pictures->filePath(QStringLiteral("photo.jpg"));
        const QString stagingPath = pictures->filePath(QStringLiteral(".photo.compressed-1a2b3c4d.jpg"));
        const QString document = fixtures::writeBytes(documents->filePath(QStringLiteral("report.pdf")), kDocument);
        std::optional<vellomar::platform::FileIdentity> photoSeen;
        const auto photoStillThere = [&] {
            fixtures::writeBytes(photo, kOriginalBytes);
            photoSeen = vellomar::platform::fileIdentity(photo);
        };
        QString staged;   // what the entry names as staged
        QString untouched; // the file that must stay as it is, where it is
        std::optional<vellomar::platform::FileIdentity> stagedSeen;
        switch (row.plant) {
        case Plant::documentElsewhere:
            staged = untouched = document;
            stagedSeen = vellomar::platform::fileIdentity(document);
            break;
        case Plant::documentBesideStillThere:
            photoStillThere();
            staged = untouched = fixtures::writeBytes(pictures->filePath(QStringLiteral("notes.txt")), kDocument);
            stagedSeen = vellomar::platform::fileIdentity(staged);
            break;
        case Plant::folder:
            ASSERT_TRUE(QDir().mkpath(stagingPath));
            untouched = fixtures::writeBytes(stagingPath + QStringLiteral("/inside.txt"), kDocument);
            staged = stagingPath;
            stagedSeen = vellomar::platform::fileIdentity(staged);
            break;
        case Plant::quarantinedFile: {
            const QString store = vellomar::core::QuarantineStore::defaultRoot();
            ASSERT_TRUE(QDir().mkpath(store));
            staged = untouched = fixtures::writeBytes(
                store + QStringLiteral("/") + QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".jpg"), kDocument);
            stagedSeen = vellomar::platform::fileIdentity(staged);
            break;
        }
        case Plant::link:
            ASSERT_TRUE(QFile::link(document, stagingPath));
            staged = stagingPath;
            untouched = document;
            stagedSeen = vellomar::platform::fileIdentity(staged); // the link's own
            break;
        case Plant::replacedStagedFile:
            photoStillThere();
            fixtures::writeBytes(stagingPath, kNewBytes);
            stagedSeen = vellomar::platform::fileIdentity(stagingPath);
            ASSERT_TRUE(QFile::remove(stagingPath));
            staged = untouched = fixtures::writeBytes(stagingPath, kDocument);
            break;
        case Plant::noIdentity:
            photoStillThere();
            staged = untouched = fixtures::writeBytes(stagingPath, kDocument);
            break;
        }
        const QStringList picturesBefore = entriesOf(pictures->path());
        const QString journal = StagedResultJournal::defaultPath();
        ASSERT_TRUE(vellomar::platform::writeJsonFile(
                        journal, nlohmann::json::array({plantedEntry(staged, photo, photoSeen, stagedSeen)}))
                        .ok());

        const LoggedWarnings log;
        startTheEngine();
        EXPECT_EQ(readAll(untouched), kDocument);
        EXPECT_EQ(QFileInfo(staged).isSymLink(), row.plant == Plant::link);
        EXPECT_TRUE(vellomar::platform::entryExists(staged));
        EXPECT_EQ(entriesOf(pictures->path()), picturesBefore);
        EXPECT_EQ(entriesOf(documents->path()), QStringList{QStringLiteral("report.pdf")});
        if (photoSeen) {
            EXPECT_EQ(readAll(photo), kOriginalBytes);
        }
        EXPECT_TRUE(log.text().contains(staged)) << log.text().toStdString();
        if (row.plant == Plant::quarantinedFile)
            QFile::remove(staged);
    }
}

// A good entry is still settled, and the name its file takes is the original's, whatever
// else the entry says.
TEST(StagedResultRecovery, TheStagedFileTakesTheOriginalsNameNotOneFromTheRecord)
{
    auto pictures = makeFolder();
    const QString photo = pictures->filePath(QStringLiteral("dune.jpg"));
    const QString staged = fixtures::writeBytes(pictures->filePath(QStringLiteral(".dune.compressed-0f1e2d3c.jpeg")), kNewBytes);
    ASSERT_TRUE(vellomar::platform::writeJsonFile(
                    StagedResultJournal::defaultPath(),
                    nlohmann::json::array({plantedEntry(staged, photo, vellomar::platform::FileIdentity{},
                                                        vellomar::platform::fileIdentity(staged),
                                                        QStringLiteral("../elsewhere"))}))
                    .ok());
    startTheEngine();
    EXPECT_EQ(entriesOf(pictures->path()), QStringList{QStringLiteral("dune.jpeg")});
    EXPECT_EQ(readAll(pictures->filePath(QStringLiteral("dune.jpeg"))), kNewBytes);
}

// The journal is Vellomar's own file however it is reached: a hard link to it from a user's
// folder is never taken away (deleting it would hide the staged photos it names for good).
TEST(StagedResultRecovery, TheJournalIsVellomarsOwnAlsoThroughAHardLink)
{
    const QString journal = StagedResultJournal::defaultPath();
    QDir().mkpath(QFileInfo(journal).path());
    {
        QFile file(journal);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("[]");
    }
    const auto dropJournal = qScopeGuard([journal] { QFile::remove(journal); });
    QTemporaryDir user;
    const QString linked = user.filePath(QStringLiteral("notes.json"));
    ASSERT_EQ(::link(QFile::encodeName(journal).constData(), QFile::encodeName(linked).constData()), 0);
    const vellomar::core::RemovalGate gate;
    const vellomar::core::RemovalOutcome deleted = gate.deletePermanently({linked});
    EXPECT_EQ(deleted.kind, vellomar::core::RemovalOutcome::Kind::refusedProtected) << deleted.message().toStdString();
    EXPECT_EQ(deleted.message(), QStringLiteral("“notes.json” was left where it is: it is one of Vellomar’s own files."));
    EXPECT_TRUE(QFileInfo::exists(linked));
}
