// The manifest and the store folders are open to the user and to damage: a record may name a
// path outside the store, and a file may take the place of a quarantined one. Neither may
// make the store move or delete a file that is not the one it put there.
#include "core/files/QuarantineManifest.h"
#include "core/quarantine/QuarantineStore.h"
#include "core/quarantine/QuarantineStoreError.h"
#include "platform/FaultInjection.h"
#include "platform/FileContents.h"
#include "platform/FileIdentity.h"
#include "platform/FileOps.h"

#include "core/files/QuarantineTestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>
#include <unistd.h>

using namespace vellomar;
using namespace vellomar::core;
using quarantine_test::readFile;
using quarantine_test::writeFile;

namespace {

struct Action {
    const char *name;
    std::function<platform::Status(QuarantineStore &, const QuarantineRecord &, const QString &away)> run;
};

template <typename T>
platform::Status statusOf(const platform::Result<T> &result)
{
    return result.ok() ? platform::Status() : platform::Status(result.error());
}

const Action kActions[] = {
    {"delete permanently", [](QuarantineStore &s, const QuarantineRecord &r, const QString &) { return s.deletePermanently(r); }},
    {"empty", [](QuarantineStore &s, const QuarantineRecord &, const QString &) { return s.deleteAll(); }},
    {"restore", [](QuarantineStore &s, const QuarantineRecord &r, const QString &) { return statusOf(s.restore(r)); }},
    {"relocate", [](QuarantineStore &s, const QuarantineRecord &r, const QString &away) { return statusOf(s.relocate(r, away)); }},
    {"swap", [](QuarantineStore &s, const QuarantineRecord &r, const QString &) { return statusOf(s.swapWithKeeper(r)); }},
};

class QuarantineStoreTrustTest : public ::testing::Test {
protected:
    void SetUp() override { fresh(); }
    // A new store in a new folder, for each case of a table.
    void fresh()
    {
        EXPECT_TRUE(QuarantineStore::setConfiguredFolderPath(std::nullopt).ok());
        m_store.reset();
        m_dir = std::make_unique<quarantine_test::MadeTemporaryDir>();
        m_store = std::make_unique<QuarantineStore>(path("store"));
    }
    QString path(const QString &relative) const { return m_dir->filePath(relative); }
    QuarantineRecord quarantine(const QString &name)
    {
        writeFile(path("user/" + name), "quarantined");
        MediaItem item;
        item.path = path("user/" + name);
        item.byteSize = 11;
        auto made = m_store->quarantineItems({item}, "Exact duplicate", path("user/keep.jpg"), QuarantineSource::duplicates);
        EXPECT_TRUE(made.ok());
        return made.ok() ? made.value().front() : QuarantineRecord{};
    }

    // In a new store whose files go to the folder "chosen", "user/a.jpg" quarantined as a scan
    // lists it (with its modification time, `madeAt` when given), "user/keep.jpg" its keeper.
    QuarantineRecord quarantineIntoChosen(const std::optional<QDateTime> &madeAt = std::nullopt)
    {
        fresh();
        writeFile(path("user/keep.jpg"), "keep");
        m_store->setFilesRootPath(path("chosen"));
        writeFile(path("user/a.jpg"), "quarantined");
        if (madeAt) {
            EXPECT_TRUE(platform::setModificationTime(path("user/a.jpg"), *madeAt).ok());
        }
        MediaItem item;
        item.path = path("user/a.jpg");
        item.byteSize = 11;
        item.modifiedAt = platform::readFileFacts(item.path).modifiedAt;
        auto made = m_store->quarantineItems({item}, "Exact duplicate", path("user/keep.jpg"), QuarantineSource::duplicates);
        EXPECT_TRUE(made.ok());
        return made.ok() ? made.value().front() : QuarantineRecord{};
    }

    std::unique_ptr<quarantine_test::MadeTemporaryDir> m_dir;
    std::unique_ptr<QuarantineStore> m_store;
};

// The user took a quarantined file out of the chosen folder and saved a file of the same name
// there (of the same size, or after deleting ours): it is theirs, and every action refuses to
// touch it.
TEST_F(QuarantineStoreTrustTest, AFileThatTookTheQuarantinedFilesPlaceIsNeverMovedOrDeleted)
{
    for (const bool sameSize : {true, false})
    for (const Action &action : kActions) {
        SCOPED_TRACE(action.name + std::string(sameSize ? ", same size" : ", after deleting ours"));
        fresh();
        writeFile(path("user/keep.jpg"), "keep");
        m_store->setFilesRootPath(path("chosen"));
        const QuarantineRecord record = quarantine("a.jpg");
        ASSERT_TRUE(record.storedInode.has_value());
        if (sameSize) {
            ASSERT_TRUE(QFile::rename(record.quarantinePath, path("user/taken-out.jpg")));
            writeFile(record.quarantinePath, "users' file");
        } else {
            ASSERT_TRUE(QFile::remove(record.quarantinePath));
            writeFile(record.quarantinePath, "the user's own file");
        }
        const QByteArray theirs = readFile(record.quarantinePath);

        const platform::Status status = action.run(*m_store, record, path("away"));
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(storeErrorOf(status.error()), QuarantineStoreError::replacedInStore);
        EXPECT_EQ(readFile(record.quarantinePath), theirs);
        EXPECT_FALSE(QFileInfo::exists(path("user/a.jpg")));
        EXPECT_EQ(readFile(path("user/keep.jpg")), "keep");
        auto manifest = QuarantineManifest::read(m_store->manifestPath());
        ASSERT_TRUE(manifest.ok());
        EXPECT_EQ(manifest.value(), QList<QuarantineRecord>{record});
    }
}

// A damaged record whose paths name a user folder moves nothing out of it.
TEST_F(QuarantineStoreTrustTest, ARecordPointingOutsideTheStoreFoldersMovesNothing)
{
    for (const Action &action : kActions) {
        SCOPED_TRACE(action.name);
        fresh();
        writeFile(path("user/keep.jpg"), "keep");
        writeFile(path("documents/precious.jpg"), "precious");
        QuarantineRecord damaged;
        damaged.originalPath = path("user/restored.jpg");
        damaged.quarantinePath = path("documents/precious.jpg");
        damaged.storedFolderPath = path("documents");
        damaged.fileName = "precious.jpg";
        damaged.kindRaw = "photo";
        damaged.byteSize = 8;
        damaged.quarantinedAt = QDateTime::currentDateTimeUtc();
        damaged.reason = "Exact duplicate";
        damaged.keeperPath = path("user/keep.jpg");
        ASSERT_TRUE(QuarantineManifest::write({damaged}, m_store->manifestPath()).ok());

        const platform::Status status = action.run(*m_store, damaged, path("away"));
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(storeErrorOf(status.error()), QuarantineStoreError::notInStore);
        EXPECT_EQ(readFile(path("documents/precious.jpg")), "precious");
        EXPECT_EQ(readFile(path("user/keep.jpg")), "keep");
        EXPECT_FALSE(QFileInfo::exists(path("user/restored.jpg")));
        EXPECT_FALSE(QFileInfo::exists(path("away")));
    }
}

// A record is no longer proof that a folder belongs to the store; the preferences are.
TEST_F(QuarantineStoreTrustTest, StoreFoldersAreTheOnesTheUserChoseOrFilled)
{
    const QuarantineRecord record = quarantine("b.jpg");
    EXPECT_FALSE(QuarantineStore::registeredStoreFolders().contains(path("chosen")));
    EXPECT_TRUE(QuarantineStore::setConfiguredFolderPath(path("chosen")).ok());
    EXPECT_TRUE(QuarantineStore::setConfiguredFolderPath(std::nullopt).ok());
    ASSERT_TRUE(m_store->relocate(record, path("moved-to")).ok());
    const QStringList folders = QuarantineStore::registeredStoreFolders();
    EXPECT_TRUE(folders.contains(path("chosen")));
    EXPECT_TRUE(folders.contains(path("moved-to")));
    EXPECT_FALSE(folders.contains(path("user")));
}

// A drive that comes back on another device number keeps the store's files: the platform
// reports another device for the same file system (through the fault seam), and each action
// still takes the stored file, known by its path, inode, size and modification time. A file
// at the path whose modification time is not the recorded one is not taken for it there.
TEST_F(QuarantineStoreTrustTest, AStoredFileOnADriveBackOnAnotherDeviceIsStillOurs)
{
    for (const bool touched : {false, true})
    for (const Action &action : kActions) {
        SCOPED_TRACE(action.name + std::string(touched ? ", its time changed" : ""));
        const QuarantineRecord record = quarantineIntoChosen();
        ASSERT_TRUE(record.storedDevice.has_value() && record.modifiedAt.has_value());
        if (touched) {
            ASSERT_TRUE(platform::setModificationTime(record.quarantinePath, record.modifiedAt->addSecs(-3600)).ok());
        }

        const uint64_t recorded = *record.storedDevice;
        const platform::ScopedDeviceNumberHandler replugged([recorded](uint64_t device) {
            return device == recorded ? device + 0x100000 : device;
        });
        const platform::Status status = action.run(*m_store, record, path("away"));
        if (touched) {
            ASSERT_FALSE(status.ok());
            EXPECT_EQ(storeErrorOf(status.error()), QuarantineStoreError::replacedInStore);
            EXPECT_EQ(readFile(record.quarantinePath), "quarantined");
        } else {
            EXPECT_TRUE(status.ok()) << (status.ok() ? std::string() : status.error().message.toStdString());
            EXPECT_FALSE(platform::entryExists(record.quarantinePath));
        }
    }
}

// FAT and exFAT number a file as they read it in, so its number changes at every mount (the
// platform renumbers the file system's inodes through the fault seam, and reports it as one
// that keeps no numbers): each action still takes the stored file, known by its path, size
// and modification time (one before 1980 as such a drive keeps it, as its earliest time). A
// file of another size at the path is not taken for it, nor one of the same size saved at
// another time.
TEST_F(QuarantineStoreTrustTest, AStoredFileOnADriveThatRenumbersItsFilesIsStillOurs)
{
    const QDateTime before1980 = QDateTime(QDate(1975, 6, 1), QTime(12, 0), Qt::UTC);
    const QDateTime driveEarliest = QDateTime(QDate(1980, 1, 1), QTime(1, 0), Qt::UTC);
    const struct {
        const char *name;
        bool old;       // made before 1980, kept as the drive's earliest time
        bool replaced;  // a file of another size at the stored path
        bool retimed;   // a file of the same size and another time at the stored path
    } cases[] = {
        {"renumbered", false, false, false},
        {"renumbered, a time the drive cannot hold", true, false, false},
        {"another size at the stored path", false, true, false},
        {"the same size and another time at the stored path", false, false, true},
    };
    for (const auto &c : cases)
    for (const Action &action : kActions) {
        SCOPED_TRACE(action.name + std::string(", ") + c.name);
        const QuarantineRecord record = quarantineIntoChosen(c.old ? std::optional<QDateTime>(before1980) : std::nullopt);
        ASSERT_TRUE(record.storedInode.has_value() && record.modifiedAt.has_value());
        if (c.old) {
            ASSERT_TRUE(platform::setModificationTime(record.quarantinePath, driveEarliest).ok());
        }
        if (c.replaced) {
            ASSERT_TRUE(QFile::remove(record.quarantinePath));
            writeFile(record.quarantinePath, "the user's own file");
        }
        if (c.retimed) {
            ASSERT_TRUE(QFile::remove(record.quarantinePath));
            writeFile(record.quarantinePath, "the user's!");
            ASSERT_TRUE(platform::setModificationTime(record.quarantinePath, record.modifiedAt->addSecs(3600)).ok());
        }

        const uint64_t drive = *record.storedDevice;
        const platform::ScopedInodeNumberHandler remounted([drive](uint64_t device, uint64_t inode) -> std::optional<uint64_t> {
            return device == drive ? std::optional<uint64_t>(inode ^ 0x5a5a0000u) : std::nullopt;
        });
        ASSERT_NE(platform::fileIdentity(record.quarantinePath)->inode, *record.storedInode);
        ASSERT_FALSE(platform::keepsInodeNumbers(record.quarantinePath));
        const platform::Status status = action.run(*m_store, record, path("away"));
        if (c.replaced || c.retimed) {
            ASSERT_FALSE(status.ok());
            EXPECT_EQ(storeErrorOf(status.error()), QuarantineStoreError::replacedInStore);
            EXPECT_EQ(readFile(record.quarantinePath), c.replaced ? "the user's own file" : "the user's!");
        } else {
            EXPECT_TRUE(status.ok()) << (status.ok() ? std::string() : status.error().message.toStdString());
            EXPECT_FALSE(platform::entryExists(record.quarantinePath));
        }
    }
}

} // namespace

// A keeper that is the file itself, reached by another path (a watched folder that is a link to
// a scanned one, a hard link), would leave the library's only copy in the Quarantine with a
// record naming itself as the copy kept: refused, nothing moved. The auto-clean's batch refuses
// that copy alone and takes the others.
TEST_F(QuarantineStoreTrustTest, AKeeperThatIsTheFileItselfIsRefused)
{
    writeFile(path("library/photo.jpg"), "the only copy");
    ASSERT_TRUE(QFile::link(path("library"), path("watched")));
    ASSERT_EQ(::link(QFile::encodeName(path("library/photo.jpg")).constData(),
                     QFile::encodeName(path("library/photo again.jpg")).constData()),
              0);
    const auto expectRefused = [](const platform::Error &error, const QString &item) {
        EXPECT_EQ(storeErrorOf(error), QuarantineStoreError::keeperIsItself);
        EXPECT_EQ(error.message, QFileInfo(item).fileName()
                                     + QStringLiteral(" is itself the copy that is kept, so it can’t be quarantined as its "
                                                      "duplicate; nothing was moved."));
    };
    for (const QString &item : {path("watched/photo.jpg"), path("library/photo again.jpg")}) {
        SCOPED_TRACE(item.toStdString());
        const auto made = m_store->quarantineItems({MediaItem{.path = item, .byteSize = 13}}, "Exact duplicate",
                                                   path("library/photo.jpg"), QuarantineSource::rules);
        ASSERT_FALSE(made.ok());
        expectRefused(made.error(), item);
        EXPECT_EQ(readFile(item), QByteArray("the only copy"));

        writeFile(path("library/other/photo.jpg"), "the only copy");
        const MediaItem self{.path = item, .byteSize = 13};
        const MediaItem copy{.path = path("library/other/photo.jpg"), .byteSize = 13};
        const auto taken = m_store->quarantineCopies({{self, path("library/photo.jpg")}, {copy, path("library/photo.jpg")}},
                                                     "Exact duplicate", QuarantineSource::duplicates);
        ASSERT_EQ(taken.failures.size(), 1);
        EXPECT_EQ(taken.failures.front().itemID, self.id);
        expectRefused(taken.failures.front().error, item);
        EXPECT_EQ(readFile(item), QByteArray("the only copy"));
        ASSERT_EQ(taken.made.size(), 1);
        EXPECT_EQ(taken.made.front().originalPath, copy.path);
        ASSERT_TRUE(m_store->removeRecords({taken.made.front().id}).ok());
    }
    const auto records = QuarantineManifest::read(m_store->manifestPath());
    EXPECT_TRUE(!records.ok() || records.value().isEmpty());
}
