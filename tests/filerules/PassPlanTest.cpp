// A pass leaves out the files the Quarantine's records keep, known as the removal gate knows
// them: a record's inode number names its stored file only while the stored path leads to it,
// since a number freed by a deleted stored file goes to the next new file.
#include "RulesTestTree.h"

#include "core/QuarantineRecord.h"
#include "filerules/PassPlan.h"
#include "platform/FaultInjection.h"
#include "platform/FileIdentity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>
#include <optional>
#include <unistd.h>

using namespace vellomar;
using namespace vellomar::filerules;
using vellomar::filerules::testing::TestTree;

namespace {

// A record of the file now at `stored`, as the store writes it when it stores a file there.
core::QuarantineRecord recordOf(const QString &stored)
{
    const std::optional<platform::FileIdentity> identity = platform::fileIdentity(stored);
    EXPECT_TRUE(identity.has_value());
    core::QuarantineRecord record;
    record.id = QUuid::createUuid();
    record.originalPath = QStringLiteral("/nowhere/") + QFileInfo(stored).fileName();
    record.quarantinePath = stored;
    record.fileName = QFileInfo(stored).fileName();
    record.kindRaw = QStringLiteral("photo");
    record.byteSize = identity ? identity->byteSize : 0;
    record.quarantinedAt = QDateTime::currentDateTimeUtc();
    record.reason = QStringLiteral("Exact duplicate");
    if (identity) {
        record.modifiedAt = QDateTime::fromMSecsSinceEpoch(identity->modifiedNanoseconds / 1'000'000, Qt::UTC);
        record.storedDevice = identity->device;
        record.storedInode = identity->inode;
    }
    return record;
}

// The item a pass plans for the file at `path`, as it is now.
FileRulePlanItem plannedAt(const QString &path)
{
    FileRulePlanItem item;
    item.path = path;
    item.fileName = QFileInfo(path).fileName();
    item.action = FileRuleAction::moveToFolder(QStringLiteral("/nowhere/filed"));
    item.destinationPath = QStringLiteral("/nowhere/filed");
    item.seen = platform::fileIdentity(path);
    EXPECT_TRUE(item.seen.has_value()) << path.toStdString();
    return item;
}

void hardLink(const QString &from, const QString &to)
{
    QDir().mkpath(QFileInfo(to).path());
    ASSERT_EQ(::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()), 0) << to.toStdString();
}

} // namespace

// What a record keeps out of a pass on a drive that keeps its inode numbers: its stored file,
// at its stored path or by a second path to it; never a new download that got the inode
// number of a stored file the user deleted, nor a file with its numbers while the stored path
// leads to another file.
TEST(PassPlanQuarantinedFiles, ARecordKeepsOutOnlyTheFileItsStoredPathLeadsTo)
{
    TestTree tree;
    const struct {
        const char *name;
        // Makes the record and the planned file; returns the planned file's path.
        std::function<QString(QList<core::QuarantineRecord> &)> make;
        bool kept;
    } cases[] = {
        {"the stored file at its stored path",
         [&](QList<core::QuarantineRecord> &records) {
             const QString stored = tree.file(QStringLiteral("Quarantine/a.jpg"), "a stored photo");
             records.append(recordOf(stored));
             return stored;
         },
         true},
        {"a second path to the stored file",
         [&](QList<core::QuarantineRecord> &records) {
             const QString stored = tree.file(QStringLiteral("Quarantine/b.jpg"), "a stored photo");
             records.append(recordOf(stored));
             hardLink(stored, tree.path(QStringLiteral("Downloads/b link.jpg")));
             return tree.path(QStringLiteral("Downloads/b link.jpg"));
         },
         true},
        {"a new download with the number of a deleted stored file",
         [&](QList<core::QuarantineRecord> &records) {
             const QString download = tree.file(QStringLiteral("Downloads/c.zip"), "a new download");
             core::QuarantineRecord record = recordOf(download);
             record.quarantinePath = tree.path(QStringLiteral("Quarantine/deleted.jpg"));
             record.byteSize += 1000;
             record.modifiedAt = record.modifiedAt->addDays(-30);
             records.append(record);
             return download;
         },
         false},
        {"a file with the record's numbers while the stored path leads to another file",
         [&](QList<core::QuarantineRecord> &records) {
             const QString download = tree.file(QStringLiteral("Downloads/d.zip"), "a new download");
             core::QuarantineRecord record = recordOf(download);
             record.quarantinePath = tree.file(QStringLiteral("Quarantine/d.jpg"), "a stored photo of its own");
             records.append(record);
             return download;
         },
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QList<core::QuarantineRecord> records;
        const QString planned = c.make(records);
        const QuarantinedFiles quarantined(records);
        EXPECT_EQ(quarantined.keeps(plannedAt(planned)), c.kept);
    }
}

// FAT and exFAT number their files anew at every mount (the platform renumbers the test's file
// system through the fault seam): after a folder above the chosen Quarantine folder was
// renamed, a stored file is known by its name and its folder's, its size and time, as the
// removal gate knows it; its keeper of the same name, size and time in another folder is filed.
TEST(PassPlanQuarantinedFiles, OnADriveThatRenumbersAStoredFileIsKnownByItsPlace)
{
    TestTree tree;
    const QDateTime taken = QDateTime(QDate(2024, 7, 14), QTime(10, 30, 2), Qt::UTC);
    const QString stored = tree.file(QStringLiteral("Card/Stuff/Quarantine/photo.jpg"), "a photo kept twice", taken);
    const QString keeper = tree.file(QStringLiteral("Card/Keep/photo.jpg"), "a photo kept twice", taken);
    const QuarantinedFiles quarantined({recordOf(stored)});

    const uint64_t drive = platform::fileIdentity(tree.root())->device;
    const platform::ScopedInodeNumberHandler replugged([drive](uint64_t device, uint64_t inode) -> std::optional<uint64_t> {
        return device == drive ? std::optional<uint64_t>(inode ^ 0x5a5a0000u) : std::nullopt;
    });
    ASSERT_TRUE(QDir().rename(tree.path(QStringLiteral("Card/Stuff")), tree.path(QStringLiteral("Card/Stuff renamed"))));
    EXPECT_TRUE(quarantined.keeps(plannedAt(tree.path(QStringLiteral("Card/Stuff renamed/Quarantine/photo.jpg")))));
    EXPECT_FALSE(quarantined.keeps(plannedAt(keeper)));
}
