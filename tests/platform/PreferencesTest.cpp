#include "platform/Preferences.h"

#include "support/FaultPlan.h"
#include "support/FullDisk.h"
#include "support/HeldFileOperation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

using namespace vellomar::platform;
using vellomar::testing::FileSizeLimit;
using vellomar::testing::FullDisk;
using vellomar::testing::SmallTmpfs;

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString reason(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

// Each test writes a store of its own, so a write left pending in Qt's cache of a file that
// could not be written never reaches another test.
class PreferencesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString name = QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name())
                                 .replace(QLatin1Char('/'), QLatin1Char('-'));
        qputenv("VELLOMAR_TEST_SUITE", name.toUtf8());
    }
    void TearDown() override { qunsetenv("VELLOMAR_TEST_SUITE"); }
};

} // namespace

TEST_F(PreferencesTest, ATypedPreferenceReadsItsDefaultUntilWrittenAndKeepsItsKey)
{
    const Preference<int> count{QStringLiteral("reviewPromptAskCount"), 0};
    const Preference<bool> clean{QStringLiteral("autoCleanExact"), true};
    const Preference<QStringList> recent{QStringLiteral("scanFolderRecentPaths"), {}};
    const Preference<nlohmann::json> map{QStringLiteral("folderAccessBookmarkDataByPath"), nullptr};
    EXPECT_FALSE(count.isStored());
    EXPECT_EQ(count.read(), 0);
    EXPECT_TRUE(clean.read());

    const nlohmann::json paths = {{"/home/u/Pictures", 1}, {"big", 18446744073709551615ULL}};
    ASSERT_TRUE(count.write(3).ok());
    ASSERT_TRUE(clean.write(false).ok());
    ASSERT_TRUE(recent.write({QStringLiteral("/a"), QStringLiteral("/b")}).ok());
    ASSERT_TRUE(map.write(paths).ok());
    EXPECT_EQ(count.read(), 3);
    EXPECT_FALSE(clean.read());
    EXPECT_EQ(recent.read(), (QStringList{QStringLiteral("/a"), QStringLiteral("/b")}));
    EXPECT_EQ(map.read(), paths);

    // Stored under the key itself, as before: a "/" in a JSON map's keys splits no group.
    const auto raw = openAppUserDefaults();
    EXPECT_EQ(raw->value(QStringLiteral("reviewPromptAskCount")).toInt(), 3);
    EXPECT_EQ(raw->childGroups(), QStringList());

    // A value QSettings reads back as another type, and a JSON value it cannot parse, read as
    // the default; a JSON value that cannot be encoded leaves the stored one and says so.
    raw->setValue(QStringLiteral("reviewPromptAskCount"), QStringLiteral("many"));
    raw->setValue(QStringLiteral("folderAccessBookmarkDataByPath"), QByteArray("{not json"));
    raw->sync();
    EXPECT_EQ(count.read(), 0);
    EXPECT_TRUE(map.read().is_null());
    ASSERT_TRUE(map.write(paths).ok());
    const Status unencodable = map.write(nlohmann::json{{"\xff", 1}});
    ASSERT_FALSE(unencodable.ok());
    EXPECT_EQ(unencodable.error().code, EILSEQ);
    EXPECT_EQ(map.read(), paths);

    ASSERT_TRUE(count.erase().ok());
    EXPECT_FALSE(count.isStored());
}

TEST_F(PreferencesTest, AWriteTheFaultSeamFailsChangesNothingAndSaysWhy)
{
    const Preference<QString> speed{QStringLiteral("scanSpeed"), QString()};
    ASSERT_TRUE(speed.write(QStringLiteral("balanced")).ok());
    FaultPlan plan;
    plan.failOperation(FileOperation::Write, QStringLiteral(".conf"), ENOSPC);
    const Status written = speed.write(QStringLiteral("fast"));
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error().code, ENOSPC);
    EXPECT_TRUE(written.error().message.contains(reason(ENOSPC))) << written.error().message.toStdString();
    EXPECT_EQ(speed.read(), QStringLiteral("balanced"));
    EXPECT_FALSE(speed.erase().ok());
    EXPECT_TRUE(speed.isStored());
}

class PreferencesFullDiskTest : public PreferencesTest, public ::testing::WithParamInterface<FullDisk> {};

// The store's own write meets a real full disk: its status after the write is read, so the
// write fails with a reason, and the file keeps what it held.
TEST_P(PreferencesFullDiskTest, AWriteThatRunsOutOfRoomFailsAndKeepsTheFile)
{
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    const QString folder = config.path() + QStringLiteral("/Vellomar");
    const Preference<QString> value{QStringLiteral("scanFolderLastPanelDirectory"), QString()};
    const QString larger(8 * 1024, QLatin1Char('x'));

    Status written;
    Status writtenAgain;
    QByteArray before;
    QByteArray after;
    QByteArray whole;
    int expectedCode = EIO;
    if (GetParam() == FullDisk::tmpfs) {
        SmallTmpfs disk(folder, 64 * 1024);
        if (!disk.mounted()) {
            qputenv("XDG_CONFIG_HOME", oldConfig);
            GTEST_SKIP() << "this process may not mount a tmpfs; the file-size limit case covers the fault";
        }
        ASSERT_TRUE(value.write(QStringLiteral("/home/u/Pictures")).ok());
        const QString path = openAppUserDefaults()->fileName();
        before = fileBytes(path);
        {
            QFile filler(folder + QStringLiteral("/filler"));
            ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
            const QByteArray block(4096, 'f');
            while (filler.write(block) == block.size()) {
            }
        }
        written = value.write(larger);
        after = fileBytes(path);
        expectedCode = ENOSPC;
    } else {
        ASSERT_TRUE(value.write(QStringLiteral("/home/u/Pictures")).ok());
        const QString path = openAppUserDefaults()->fileName();
        before = fileBytes(path);
        {
            FileSizeLimit limit(4096);
            written = value.write(larger);
        }
        after = fileBytes(path);
        // Qt's save file committed what fitted; the next write that succeeds makes it whole.
        writtenAgain = value.write(QStringLiteral("/home/u/Music"));
        whole = fileBytes(path);
    }
    qputenv("XDG_CONFIG_HOME", oldConfig);
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error().code, expectedCode) << written.error().message.toStdString();
    EXPECT_TRUE(written.error().message.contains(QStringLiteral(".conf"))) << written.error().message.toStdString();
    EXPECT_TRUE(before.contains("/home/u/Pictures"));
    if (GetParam() == FullDisk::tmpfs) {
        EXPECT_EQ(after, before);
    } else {
        EXPECT_NE(after, before);
        EXPECT_TRUE(writtenAgain.ok());
        EXPECT_TRUE(whole.endsWith("scanFolderLastPanelDirectory=/home/u/Music\n")) << whole.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(RealFailures, PreferencesFullDiskTest, ::testing::Values(FullDisk::tmpfs, FullDisk::fileSizeLimit),
                         [](const auto &info) { return info.param == FullDisk::tmpfs ? "FullTmpfs" : "FileSizeLimit"; });

// The window's writes go to the preferences' worker: what was asked for is read back at once,
// in the order asked, and lands on the disk when the worker gets to it (at quit, before the
// process ends); a write that fails is told to the asker on its own thread, and the value
// reads as stored before.
// A write that has landed while a later one still waits is read as written, not as the store
// was before the first of them.
TEST_F(PreferencesTest, AWriteThatLandedIsReadAsWrittenWhileALaterOneWaits)
{
    const Preference<QString> speed{QStringLiteral("scanSpeed"), QString()};
    const Preference<QString> folder{QStringLiteral("lastPanelFolder"), QString()};
    ASSERT_TRUE(speed.write(QStringLiteral("balanced")).ok());
    const QString path = openAppUserDefaults()->fileName();
    std::atomic<int> writesSeen = 0;
    vellomar::testing::HeldFileOperation hold([&path, &writesSeen](FileOperation operation, const QString &at) {
        return operation == FileOperation::Write && at == path && ++writesSeen == 2;
    });
    speed.writeSoon(QStringLiteral("fast"));
    folder.writeSoon(QStringLiteral("/somewhere"));
    ASSERT_TRUE(hold.waitUntilHeld());
    EXPECT_EQ(speed.read(), QStringLiteral("fast"));
    EXPECT_EQ(folder.read(), QStringLiteral("/somewhere"));
    hold.release();
    finishPreferenceWrites();
    EXPECT_EQ(speed.read(), QStringLiteral("fast"));
}

TEST_F(PreferencesTest, AWriteMadeSoonIsReadAtOnceLandsInOrderAndToldWhenItFails)
{
    const Preference<QString> speed{QStringLiteral("scanSpeed"), QString()};
    ASSERT_TRUE(speed.write(QStringLiteral("balanced")).ok());
    const QString path = openAppUserDefaults()->fileName();
    {
        vellomar::testing::HeldFileOperation hold([&path](FileOperation operation, const QString &at) {
            return operation == FileOperation::Write && at == path;
        });
        speed.writeSoon(QStringLiteral("fast"));
        ASSERT_TRUE(hold.waitUntilHeld());
        speed.writeSoon(QStringLiteral("efficient"));
        EXPECT_EQ(speed.read(), QStringLiteral("efficient"));
        EXPECT_TRUE(speed.isStored());
        EXPECT_TRUE(fileBytes(path).contains("scanSpeed=balanced"));
        hold.release();
        finishPreferenceWrites();
        EXPECT_FALSE(hold.onMainThread());
        EXPECT_TRUE(hold.releasedInTime()) << "the reads waited for the write under way";
    }
    EXPECT_TRUE(fileBytes(path).contains("scanSpeed=efficient")) << fileBytes(path).toStdString();

    FaultPlan plan;
    plan.failOperation(FileOperation::Write, QStringLiteral(".conf"), ENOSPC);
    QObject asker;
    std::optional<Error> told;
    speed.writeSoon(QStringLiteral("turbo"), &asker, [&told](const Error &error) { told = error; });
    ASSERT_TRUE(QTest::qWaitFor([&told] { return told.has_value(); }, 20000));
    EXPECT_EQ(told->code, ENOSPC);
    EXPECT_EQ(speed.read(), QStringLiteral("efficient"));
}

namespace {
// The preferences folder the parent below gives its child process.
constexpr char kExitWritesConfig[] = "VELLOMAR_TEST_EXIT_WRITES_CONFIG";
} // namespace

// Writes still queued when the process ends are made before it is gone, whatever it asked of
// the preferences first: Qt's cache of store files, which every write opens its store through,
// must outlive the worker's wait for them.
TEST(PreferenceWritesAtExit, AreMadeEvenWhenWaitingForThemCameFirst)
{
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kExitWritesConfig), config.path());
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=PreferenceWritesAtExitChild.*")});
    ASSERT_TRUE(child.waitForFinished(120000));
    const std::string output = child.readAll().toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output;
    EXPECT_EQ(child.exitCode(), 0) << output;
    const QByteArray stored = fileBytes(config.path() + QStringLiteral("/Vellomar/Vellomar.conf"));
    EXPECT_TRUE(stored.contains("scanSpeed=fast")) << stored.toStdString();
    EXPECT_TRUE(stored.contains("lastPanelFolder=/somewhere")) << stored.toStdString();
}

// The child: waiting for the writes is the first thing it asks of the preferences; it ends
// with one write held at its start and another queued, the first let go only by an exit
// handler, which runs as the statics made after it are already gone.
TEST(PreferenceWritesAtExitChild, EndsWithWritesQueued)
{
    const QByteArray config = qgetenv(kExitWritesConfig);
    if (config.isEmpty())
        GTEST_SKIP() << "runs as the child of PreferenceWritesAtExit";
    qputenv("XDG_CONFIG_HOME", config);
    finishPreferenceWrites();
    // Kept past every static: the worker uses them while the process ends.
    static auto *const held = new QSemaphore;
    static auto *const letGo = new QSemaphore;
    static auto *const first = new std::atomic<bool>(true);
    setFaultHandler([](FileOperation operation, const QString &path) {
        if (operation == FileOperation::Write && path.endsWith(QStringLiteral(".conf")) && first->exchange(false)) {
            held->release();
            letGo->acquire();
        }
        return 0;
    });
    ASSERT_EQ(std::atexit([] { letGo->release(); }), 0);
    Preference<QString>(QStringLiteral("scanSpeed"), QString()).writeSoon(QStringLiteral("fast"));
    Preference<QString>(QStringLiteral("lastPanelFolder"), QString()).writeSoon(QStringLiteral("/somewhere"));
    ASSERT_TRUE(held->tryAcquire(1, 20000));
}
