// Moves into, within and back out of a Quarantine folder on another drive copy the file and then
// remove the source, renaming it aside first. Killed between those steps, the next start must
// leave every file once and in sight: a source set aside beside a stored path (a stored file
// moved to another folder, or an arrival undone) used to stay hidden for good, and an arrival
// killed after its copy arrived but before its source went left the file both at its path and
// on record. Each is killed for real (a child running this binary), on a tmpfs where one can be
// mounted here (skipped out loud where not), and through the seam, where renames of the file
// cross file systems.
#include "core/files/QuarantineManifest.h"
#include "core/quarantine/QuarantineIntent.h"
#include "core/quarantine/QuarantineStore.h"
#include "platform/AtomicWrite.h"
#include "platform/FaultInjection.h"
#include "platform/FileEffects.h"
#include "platform/FileIdentity.h"
#include "platform/FileOps.h"
#include "platform/JsonFile.h"
#include "support/SecondFileSystem.h"

#include "core/files/QuarantineTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <iostream>
#include <memory>

using namespace vellomar;
using namespace vellomar::core;
using quarantine_test::readFile;
using quarantine_test::writeFile;
using vellomar::testing::SecondFileSystem;
using vellomar::testing::SecondKind;

namespace {

// "<way>|<root>|<crossing>", handed to the child.
const char *const kKilledAcrossVariable = "VELLOMAR_KILLED_ACROSS";
const QString kName = QStringLiteral("IMG_0001.JPG");

QByteArray photo()
{
    QByteArray data(256 * 1024, '\0');
    for (int at = 0; at < data.size(); ++at)
        data[at] = char('a' + (at * 13 + at / 1024) % 26);
    return data;
}

QStringList setAsideIn(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral(".vellomar-leaving-*")}, QDir::Files | QDir::Hidden | QDir::System);
}

// The world of one case, in the layout the child finds: the user's photo at user/IMG_0001.JPG,
// the store at store/, the drive at Drive/ with the chosen Quarantine folder in it.
struct AcrossDrives {
    QTemporaryDir dir;
    std::unique_ptr<SecondFileSystem> mounted;
    QString source = path(QStringLiteral("user/") + kName);
    QString drive = path(QStringLiteral("Drive"));
    QString chosen = path(QStringLiteral("Drive/Quarantine"));
    QString storeHome = path(QStringLiteral("store"));
    QString arrived = chosen + QLatin1Char('/') + kName;

    QString path(const QString &relative) const { return dir.filePath(relative); }

    // False, saying why out loud, when the drive cannot be mounted here.
    bool make(bool real)
    {
        EXPECT_TRUE(QuarantineStore::setConfiguredFolderPath(std::nullopt).ok());
        if (real) {
            mounted = std::make_unique<SecondFileSystem>(SecondKind::tmpfs, drive, path(QStringLiteral("scratch")));
            if (!mounted->mounted()) {
                std::cout << "SKIPPED OUT LOUD: no tmpfs here: " << mounted->whyNot().toStdString() << std::endl;
                return false;
            }
        }
        EXPECT_TRUE(QDir().mkpath(chosen));
        writeFile(source, photo());
        writeFile(path(QStringLiteral("user/kept.jpg")), photo());
        return true;
    }

    // Runs the child until it is killed. False (with a failure) when it was not.
    bool killAChild(const QString &way, bool crossing) const
    {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kKilledAcrossVariable),
                           way + QLatin1Char('|') + dir.path() + QLatin1Char('|') + (crossing ? "1" : ""));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=QuarantineKilledAcrossChild.*")});
        EXPECT_TRUE(child.waitForFinished(60000));
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << "the child was not killed";
        return child.exitStatus() == QProcess::CrashExit;
    }

    // The next start: the chosen folder on record, as it was in the killed process.
    QList<QuarantineRecord> startAgain() const
    {
        EXPECT_TRUE(QuarantineStore::registerStoreFolder(chosen).ok());
        QuarantineStore store(storeHome);
        const platform::Status recovered = store.recoverInterruptedChanges();
        EXPECT_TRUE(recovered.ok()) << recovered.error().message.toStdString();
        EXPECT_FALSE(platform::entryExists(storeHome + QLatin1Char('/') + QuarantineIntent::kFileName));
        const auto records = QuarantineManifest::read(store.manifestPath());
        EXPECT_TRUE(records.ok());
        return records.ok() ? records.value() : QList<QuarantineRecord>{};
    }
};

MediaItem scanned(const QString &path)
{
    MediaItem item{.path = path, .byteSize = QFileInfo(path).size()};
    item.identity = platform::fileIdentity(path).value_or(platform::FileIdentity{});
    return item;
}

} // namespace

// Runs only as the child of the tests below: moves the photo the way it is handed and dies at
// the step that way names. "autoclean": the clean-up after a scan takes it into the chosen
// folder, killed once its copy arrived and before the source goes. "relocate": it is stored in
// the store's own folder, then moved to the chosen one, killed with the stored file set aside.
// "undo": taken into the chosen folder, the manifest write fails and it is moved back, killed
// with the stored file set aside.
TEST(QuarantineKilledAcrossChild, MovesUntilKilled)
{
    const QStringList handed = QString::fromLocal8Bit(qgetenv(kKilledAcrossVariable)).split(QLatin1Char('|'));
    if (handed.size() != 3)
        GTEST_SKIP() << "runs as the child of QuarantineKilledAcrossDrives";
    const QString &way = handed.at(0);
    const QString root = handed.at(1);
    const bool crossing = !handed.at(2).isEmpty();
    const QString source = root + QStringLiteral("/user/") + kName;
    const QString chosen = root + QStringLiteral("/Drive/Quarantine");
    QuarantineStore store(root + QStringLiteral("/store"));
    std::optional<QuarantineRecord> stored;
    if (way == QLatin1String("relocate")) {
        const auto made = store.quarantineItems({scanned(source)}, QStringLiteral("r"), std::nullopt,
                                                QuarantineSource::duplicates);
        ASSERT_TRUE(made.ok()) << made.error().message.toStdString();
        stored = made.value().front();
    } else {
        store.setFilesRootPath(chosen);
    }
    const QString asideIn = stored ? root + QStringLiteral("/store") : chosen;
    const platform::ScopedFaultHandler seam([&](platform::FileOperation operation, const QString &path) {
        const QFileInfo entry(path);
        if (crossing && operation == platform::FileOperation::Rename && entry.fileName().endsWith(kName))
            return EXDEV;
        if (way == QLatin1String("autoclean") && operation == platform::FileOperation::Remove && path == source
            && platform::entryExists(chosen + QLatin1Char('/') + kName))
            std::raise(SIGKILL);
        if (way != QLatin1String("autoclean") && operation == platform::FileOperation::Remove
            && entry.path() == asideIn && entry.fileName().startsWith(QLatin1String(".vellomar-leaving-")))
            std::raise(SIGKILL);
        if (way == QLatin1String("undo") && operation == platform::FileOperation::Write
            && path.endsWith(QLatin1String("/manifest.json")))
            return EIO;
        return 0;
    });
    if (way == QLatin1String("autoclean"))
        (void)store.quarantineCopies({{scanned(source), root + QStringLiteral("/user/kept.jpg")}}, QStringLiteral("r"),
                                     QuarantineSource::duplicates);
    else if (stored)
        (void)store.relocate(*stored, chosen);
    else
        (void)store.quarantineItems({scanned(source)}, QStringLiteral("r"), std::nullopt, QuarantineSource::duplicates);
    ADD_FAILURE() << "the move ran to its end";
}

// Killed once its copy arrived and before its source went, the clean-up's move is finished at
// the next start only while the source is the very version noted (the same file, size, times,
// change time included) and byte for byte the copy that arrived: the file is then in the
// Quarantine alone. Anything else keeps both, the copy on record and the source at its path.
TEST(QuarantineKilledAcrossDrives, AnArrivalKilledBeforeItsSourceWentIsFinishedOnlyForTheVersionNoted)
{
    const struct {
        const char *name;
        std::function<void(const AcrossDrives &)> meanwhile;
        bool finished;
    } cases[] = {
        {"the source as noted", [](const AcrossDrives &) {}, true},
        {"the source's attributes set since (its change time moved)",
         [](const AcrossDrives &w) { ASSERT_EQ(::chmod(QFile::encodeName(w.source).constData(), 0640), 0); }, false},
        {"the arrived copy's bytes differ, size and times kept",
         [](const AcrossDrives &w) {
             struct stat before {};
             ASSERT_EQ(::stat(QFile::encodeName(w.arrived).constData(), &before), 0);
             QByteArray other = photo();
             other[1000] = '#';
             writeFile(w.arrived, other);
             const timespec times[2] = {before.st_atim, before.st_mtim};
             ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(w.arrived).constData(), times, 0), 0);
         },
         false},
        {"a note written without the file's device, inode and change time",
         [](const AcrossDrives &w) {
             const QString note = w.storeHome + QLatin1Char('/') + QuarantineIntent::kFileName;
             auto read = platform::readJsonFile(note);
             ASSERT_TRUE(read.ok() && read.value());
             nlohmann::json changes = *read.value();
             for (nlohmann::json &change : changes)
                 for (const char *field : {"device", "inode", "changedNanoseconds"})
                     change.erase(field);
             ASSERT_TRUE(platform::writeJsonFile(note, changes).ok());
         },
         false},
    };
    for (const bool real : {true, false}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(real ? "a tmpfs: " : "the seam: ") + c.name);
            AcrossDrives w;
            if (!w.make(real))
                break;
            ASSERT_TRUE(w.killAChild(QStringLiteral("autoclean"), !real));
            ASSERT_EQ(readFile(w.source), photo());
            ASSERT_TRUE(platform::entryExists(w.arrived));
            c.meanwhile(w);

            const QList<QuarantineRecord> records = w.startAgain();

            ASSERT_EQ(records.size(), 1);
            EXPECT_EQ(records.front().quarantinePath, w.arrived);
            EXPECT_EQ(records.front().originalPath, w.source);
            EXPECT_TRUE(platform::entryExists(w.arrived));
            EXPECT_EQ(platform::entryExists(w.source), !c.finished);
            if (!c.finished) {
                EXPECT_EQ(readFile(w.source), photo());
            }
            EXPECT_EQ(setAsideIn(QFileInfo(w.source).path()), QStringList{});
        }
    }
}

// Killed with a stored file set aside on its way out of a folder (moved to the chosen folder, or
// an arrival moved back as its batch failed), the next start removes the set-aside file, whose
// copy arrived with the same bytes: nothing stays hidden in a Quarantine folder, and the file is
// once where it went, on record when it is in the Quarantine.
TEST(QuarantineKilledAcrossDrives, AStoredFileSetAsideOnItsWayIsNeverLeftHidden)
{
    for (const bool real : {true, false}) {
        {
            SCOPED_TRACE(real ? "a tmpfs: moved to the chosen folder" : "the seam: moved to the chosen folder");
            AcrossDrives w;
            if (!w.make(real))
                continue;
            ASSERT_TRUE(w.killAChild(QStringLiteral("relocate"), !real));
            ASSERT_EQ(setAsideIn(w.storeHome).size(), 1) << "the stored file is set aside";
            ASSERT_EQ(readFile(w.arrived), photo());

            const QList<QuarantineRecord> records = w.startAgain();

            EXPECT_EQ(setAsideIn(w.storeHome), QStringList{});
            ASSERT_EQ(records.size(), 1);
            EXPECT_EQ(records.front().quarantinePath, w.arrived);
            EXPECT_EQ(readFile(w.arrived), photo());
            EXPECT_EQ(QDir(w.storeHome).entryList({QStringLiteral("*") + kName}, QDir::Files | QDir::Hidden), QStringList{});
        }
        {
            SCOPED_TRACE(real ? "a tmpfs: an arrival moved back" : "the seam: an arrival moved back");
            AcrossDrives w;
            if (!w.make(real))
                continue;
            ASSERT_TRUE(w.killAChild(QStringLiteral("undo"), !real));
            ASSERT_EQ(setAsideIn(w.chosen).size(), 1) << "the stored file is set aside";
            ASSERT_EQ(readFile(w.source), photo());

            const QList<QuarantineRecord> records = w.startAgain();

            EXPECT_EQ(setAsideIn(w.chosen), QStringList{});
            EXPECT_TRUE(records.isEmpty());
            EXPECT_EQ(readFile(w.source), photo());
            EXPECT_EQ(QDir(w.chosen).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{});
        }
    }
}
