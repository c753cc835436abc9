// A chosen Quarantine folder takes files only once the preferences file on disk names it as a
// store folder: a folder that is on record only in this process's copy of the preferences (its
// write failed) would leave files that no later start lets the user restore.
#include "core/files/QuarantineManifest.h"
#include "core/quarantine/QuarantineStore.h"
#include "platform/FaultInjection.h"
#include "platform/FileOps.h"
#include "platform/Preferences.h"

#include "core/files/QuarantineTestSupport.h"
#include "support/FullDisk.h"

#include <QCoreApplication>
#include <QMutex>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>

#include <cerrno>
#include <optional>
#include <sys/mount.h>

using namespace vellomar;
using namespace vellomar::core;
using quarantine_test::MadeTemporaryDir;
using quarantine_test::readFile;
using quarantine_test::writeFile;
using vellomar::testing::FileSizeLimit;
using vellomar::testing::SmallTmpfs;

namespace {

const char *const kRestartRoot = "VELLOMAR_CHOSEN_FOLDER_ROOT";
const char *const kRestartSuite = "VELLOMAR_CHOSEN_FOLDER_SUITE";

// The preferences of this test alone, in `configFolder`, for its scope.
class OwnPreferences {
public:
    OwnPreferences(const QString &configFolder, const QString &suite)
        : m_config(qgetenv("XDG_CONFIG_HOME")), m_suite(qgetenv("VELLOMAR_TEST_SUITE"))
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(configFolder));
        qputenv("VELLOMAR_TEST_SUITE", suite.toUtf8());
    }
    ~OwnPreferences()
    {
        qputenv("XDG_CONFIG_HOME", m_config);
        qputenv("VELLOMAR_TEST_SUITE", m_suite);
    }
    Q_DISABLE_COPY_MOVE(OwnPreferences)

private:
    QByteArray m_config;
    QByteArray m_suite;
};

MediaItem itemAt(const QString &path, const QByteArray &contents)
{
    writeFile(path, contents);
    return MediaItem{.path = path, .byteSize = contents.size()};
}

QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden);
}

} // namespace

// Runs only as the child of the test below: the next start of the application, reading the
// preferences and the manifest anew, puts every quarantined file back.
TEST(QuarantineChosenFolderRestart, RestoresEveryFile)
{
    const QString root = QString::fromLocal8Bit(qgetenv(kRestartRoot));
    if (root.isEmpty())
        GTEST_SKIP() << "runs as the child of QuarantineChosenFolderRecord.AFolderChoiceThatCouldNotBeSaved…";
    const OwnPreferences preferences(root + QStringLiteral("/config"), QString::fromLocal8Bit(qgetenv(kRestartSuite)));
    QuarantineStore store(root + QStringLiteral("/store"));
    const auto records = QuarantineManifest::read(store.manifestPath());
    ASSERT_TRUE(records.ok());
    ASSERT_EQ(records.value().size(), 2);
    for (const QuarantineRecord &record : records.value()) {
        const auto restored = store.restore(record);
        EXPECT_TRUE(restored.ok()) << restored.error().message.toStdString();
    }
}

// The ways the preferences file cannot be written: its folder on a full disk or mounted
// read-only (both need root), or a file-size limit the file is past (always).
enum class Unwritable { fullTmpfs, readOnly, fileSizeLimit };

// `folder` mounted on itself read-only for the scope of the object; mounted() is false where
// mounting is refused.
class ReadOnlyFolder final {
public:
    explicit ReadOnlyFolder(const QString &folder) : m_folder(QFile::encodeName(folder))
    {
        if (::mount(m_folder.constData(), m_folder.constData(), nullptr, MS_BIND, nullptr) != 0)
            return;
        m_bound = true;
        m_readOnly = ::mount(nullptr, m_folder.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
    }
    ~ReadOnlyFolder()
    {
        if (m_bound)
            ::umount2(m_folder.constData(), MNT_DETACH);
    }
    Q_DISABLE_COPY_MOVE(ReadOnlyFolder)

    [[nodiscard]] bool mounted() const { return m_readOnly; }

private:
    QByteArray m_folder;
    bool m_bound = false;
    bool m_readOnly = false;
};

class QuarantineChosenFolderRecord : public ::testing::TestWithParam<Unwritable> {};

// The user chooses a Quarantine folder while the preferences file cannot be written. The choice
// is said not to be saved, once; files quarantined meanwhile go to Vellomar's own folder, and
// the next start restores them.
TEST_P(QuarantineChosenFolderRecord, AFolderChoiceThatCouldNotBeSavedTakesNoFiles)
{
    MadeTemporaryDir root;
    const QString suite = QStringLiteral("ChosenFolderRecord-%1").arg(static_cast<int>(GetParam()));
    const OwnPreferences preferences(root.filePath(QStringLiteral("config")), suite);
    const QString prefsFolder = root.filePath(QStringLiteral("config/Vellomar"));
    const QString chosen = root.filePath(QStringLiteral("chosen"));
    ASSERT_TRUE(QDir().mkpath(chosen));
    ASSERT_TRUE(QDir().mkpath(prefsFolder));
    const QList<MediaItem> items{itemAt(root.filePath(QStringLiteral("user/a.txt")), "first"),
                                 itemAt(root.filePath(QStringLiteral("user/b.txt")), "second")};

    // A user's preferences file holds something already; a file cut short by the size limit
    // keeps only part of it (its keys are written in order: none that follows is kept).
    const platform::Preference<QString> earlier{QStringLiteral("padding"), QString()};
    std::optional<SmallTmpfs> disk;
    std::optional<ReadOnlyFolder> readOnly;
    std::optional<FileSizeLimit> limit;
    if (GetParam() == Unwritable::readOnly) {
        ASSERT_TRUE(earlier.write(QStringLiteral("some")).ok());
        readOnly.emplace(prefsFolder);
        if (!readOnly->mounted())
            GTEST_SKIP() << "this process may not mount a folder read-only; the file-size limit case covers the fault";
    } else if (GetParam() == Unwritable::fullTmpfs) {
        disk.emplace(prefsFolder, 64 * 1024);
        if (!disk->mounted())
            GTEST_SKIP() << "this process may not mount a tmpfs; the file-size limit case covers the fault";
        ASSERT_TRUE(earlier.write(QStringLiteral("some")).ok());
        QFile filler(prefsFolder + QStringLiteral("/filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size()) {
        }
    } else {
        // The file is larger than any file this process may write from now on.
        ASSERT_TRUE(earlier.write(QString(8 * 1024, QLatin1Char('x'))).ok());
        limit.emplace(4096);
    }

    // As Settings chooses it: written on the preferences' worker, told on failure.
    int told = 0;
    QuarantinePlaces::setConfiguredFolderPathSoon(chosen, nullptr, [&told](const platform::Error &) { ++told; });
    platform::finishPreferenceWrites();
    EXPECT_EQ(told, 1) << "the choice was saved: the disk did not fail";
    // Qt keeps the values it could not write: this process reads them as stored.
    EXPECT_TRUE(QuarantinePlaces::registeredStoreFolders().contains(platform::standardizedPath(chosen)));

    {
        QuarantineStore store(root.filePath(QStringLiteral("store")));
        store.setFilesRootPath(chosen);
        for (const MediaItem &item : items) {
            const auto made = store.quarantineItems({item}, QStringLiteral("r"), std::nullopt, QuarantineSource::duplicates);
            ASSERT_TRUE(made.ok()) << made.error().message.toStdString();
            ASSERT_EQ(made.value().size(), 1);
            EXPECT_FALSE(made.value().front().storedFolderPath);
            EXPECT_TRUE(made.value().front().quarantinePath.startsWith(store.homePath()))
                << made.value().front().quarantinePath.toStdString();
        }
    }
    EXPECT_EQ(entriesOf(chosen), QStringList()) << "files went into a folder the disk never recorded";

    // The next start, while the disk is still as it was.
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kRestartRoot), root.path());
    environment.insert(QString::fromLatin1(kRestartSuite), suite);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=QuarantineChosenFolderRestart.*")});
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << "a quarantined file could not be restored after the restart";
    EXPECT_EQ(readFile(items.at(0).path), "first");
    EXPECT_EQ(readFile(items.at(1).path), "second");
}

INSTANTIATE_TEST_SUITE_P(RealFailures, QuarantineChosenFolderRecord,
                         ::testing::Values(Unwritable::fullTmpfs, Unwritable::readOnly, Unwritable::fileSizeLimit),
                         [](const auto &info) {
                             switch (info.param) {
                             case Unwritable::fullTmpfs:
                                 return "FullTmpfs";
                             case Unwritable::readOnly:
                                 return "ReadOnlyFolder";
                             case Unwritable::fileSizeLimit:
                                 break;
                             }
                             return "FileSizeLimit";
                         });

// The preferences file is read for the chosen folder once while a store runs, and written only
// when it lacks the folder; a folder that cannot be confirmed takes no file until it is, and is
// tried again at the next file.
TEST(QuarantineChosenFolderRecordSeam, TheFileIsAskedOncePerStoreAndAFailedReadTakesNoFile)
{
    MadeTemporaryDir root;
    const OwnPreferences preferences(root.filePath(QStringLiteral("config")), QStringLiteral("ChosenFolderRecordSeam"));
    const QString chosen = platform::standardizedPath(root.filePath(QStringLiteral("chosen")));
    ASSERT_TRUE(QDir().mkpath(chosen));
    ASSERT_TRUE(QuarantineStore::setConfiguredFolderPath(std::nullopt).ok());

    QMutex mutex;
    int reads = 0;
    int writes = 0;
    int failReads = 0;
    const platform::ScopedFaultHandler counting([&](platform::FileOperation operation, const QString &path) {
        if (!path.endsWith(QLatin1String(".conf")))
            return 0;
        QMutexLocker lock(&mutex);
        if (operation == platform::FileOperation::Write)
            ++writes;
        if (operation != platform::FileOperation::Read)
            return 0;
        ++reads;
        return failReads-- > 0 ? EIO : 0;
    });
    const auto counts = [&] {
        QMutexLocker lock(&mutex);
        return std::pair{std::exchange(reads, 0), std::exchange(writes, 0)};
    };
    const auto failNextRead = [&] {
        QMutexLocker lock(&mutex);
        failReads = 1;
    };
    int next = 0;
    const auto quarantineOne = [&](QuarantineStore &store) {
        const MediaItem item = itemAt(root.filePath(QStringLiteral("user/%1.txt").arg(++next)), "x");
        const auto made = store.quarantineItems({item}, QStringLiteral("r"), std::nullopt, QuarantineSource::duplicates);
        EXPECT_TRUE(made.ok());
        return made.ok() && made.value().size() == 1 ? made.value().front().storedFolderPath : std::nullopt;
    };

    {
        QuarantineStore store(root.filePath(QStringLiteral("store")));
        store.setFilesRootPath(chosen);
        failNextRead();
        EXPECT_EQ(quarantineOne(store), std::nullopt) << "taken while the preferences file could not be read";
        EXPECT_EQ(counts(), std::pair(1, 0));
        // Read, found missing, written, read back; then never asked again by this store.
        EXPECT_EQ(quarantineOne(store), chosen);
        EXPECT_EQ(counts(), std::pair(2, 1));
        EXPECT_EQ(quarantineOne(store), chosen);
        EXPECT_EQ(quarantineOne(store), chosen);
        EXPECT_EQ(counts(), std::pair(0, 0));
    }
    // The next store reads the file once more and finds the folder there.
    QuarantineStore store(root.filePath(QStringLiteral("store")));
    store.setFilesRootPath(chosen);
    EXPECT_EQ(quarantineOne(store), chosen);
    EXPECT_EQ(counts(), std::pair(1, 0));
    EXPECT_EQ(entriesOf(chosen).size(), 4);
}
