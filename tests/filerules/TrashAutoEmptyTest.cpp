/*
 * Checks which Trash items emptyTrash() deletes, and in what order, on real files in a temporary
 * Trash folder. FixtureTrash writes an item and its info file, enabled() supplies settings that
 * let the emptying run, and remaining() lists what survived. Ages are measured against the fixed
 * kNow passed into the calls, so results don't depend on the day the tests run. The selection rule
 * is also tested alone, through trashEntriesToEmpty(), with no files at all.
 */
#include "RulesTestTree.h"

#include "filerules/TrashAutoEmpty.h"
#include "support/FaultPlan.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

using namespace vellomar;
using namespace vellomar::filerules;

namespace {

// The first factor is 64-bit, so products such as 5 * kGiB (5368709120) don't overflow a 32-bit
// int.
constexpr int64_t kGiB = 1024LL * 1024 * 1024;
const QDateTime kNow(QDate(2026, 6, 1), QTime(12, 0));

// A Trash folder made by hand: each entry with the size and trashing date asked for.
class FixtureTrash {
public:
    FixtureTrash() : trash(m_dir.path()) { QDir().mkpath(trash.filesFolder()), QDir().mkpath(trash.infoFolder()); }

    // Writes the item and its matching .trashinfo. Without a trashed date the info file still
    // exists but has no DeletionDate line, which makes an undated entry rather than a stray file.
    // The modified date is the content's own and should not count as age.
    QString add(const QString &name, int64_t bytes, const std::optional<QDateTime> &trashed,
                const QDateTime &modified = kNow)
    {
        const QString path = trash.filesFolder() + QLatin1Char('/') + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // Sparse: a size without the bytes, so gigabytes cost nothing.
        EXPECT_EQ(::ftruncate(file.handle(), bytes), 0);
        // Set after the truncation, which may itself change the modification time.
        EXPECT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
        file.close();
        QByteArray info = "[Trash Info]\nPath=/home/user/" + name.toUtf8() + "\n";
        if (trashed)
            info += "DeletionDate=" + trashed->toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1() + "\n";
        QFile infoFile(trash.infoFolder() + QLatin1Char('/') + name + QStringLiteral(".trashinfo"));
        EXPECT_TRUE(infoFile.open(QIODevice::WriteOnly));
        infoFile.write(info);
        return path;
    }

private:
    QTemporaryDir m_dir{vellomar::testing::testHomeDirectory() + QStringLiteral("/trash-XXXXXX")};

public:
    // Declared after m_dir because members are built in declaration order and this one takes the
    // folder's path.
    platform::Trash trash;
};

// Both switches are on, so emptying goes ahead. Tests pass other limits to isolate the age rule or
// the size cap.
FileRulesTrustSettings enabled(int64_t days = 30, int64_t cap = 5 * kGiB)
{
    FileRulesTrustSettings trust;
    trust.autoEmptyTrash = true;
    trust.hasConfirmedTrashEmpty = true;
    trust.trashAgeDays = days;
    trust.trashSizeCapBytes = cap;
    return trust;
}

// Hidden and System widen the listing to dot files and to entries that are neither plain files nor
// folders. The result is sorted by name, so expected lists must be alphabetical.
QStringList remaining(const platform::Trash &trash)
{
    // Listed without reading info files, which may be FIFOs here.
    return QDir(trash.filesFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                               QDir::Name);
}

// The item is 100 days old and past the 30-day limit, so the absent confirmation is what holds it
// back. With auto-empty off, no confirmation is asked for either.
TEST(TrashAutoEmpty, NothingHappensUntilConfirmedOnce)
{
    FixtureTrash fixture;
    fixture.add(QStringLiteral("old"), 10, kNow.addDays(-100));
    FileRulesTrustSettings trust = enabled();
    trust.hasConfirmedTrashEmpty = false;
    const auto result = emptyTrash(trust, fixture.trash, kNow);
    EXPECT_TRUE(result.needsConfirmation);
    EXPECT_EQ(result.removed, 0);
    trust.autoEmptyTrash = false;
    EXPECT_FALSE(emptyTrash(trust, fixture.trash, kNow).needsConfirmation);
    EXPECT_EQ(remaining(fixture.trash), QStringList{QStringLiteral("old")});
}

// Age counts from the trashing date: a file last changed years ago but trashed today stays.
TEST(TrashAutoEmpty, AgeIsTheTrashingDateNotTheContentDate)
{
    FixtureTrash fixture;
    fixture.add(QStringLiteral("31 days"), 100, kNow.addDays(-31), kNow);
    fixture.add(QStringLiteral("29 days"), 100, kNow.addDays(-29), kNow.addYears(-3));
    fixture.add(QStringLiteral("undated"), 100, std::nullopt, kNow.addYears(-3));
    // The sizes total 300 bytes, far under the cap, so age alone decides: 31 days exceeds 30, 29
    // doesn't, and an entry without a date has no age to compare.
    const auto result = emptyTrash(enabled(), fixture.trash, kNow);
    EXPECT_EQ(result.removed, 1);
    EXPECT_EQ(result.freedBytes, 100);
    EXPECT_EQ(remaining(fixture.trash), (QStringList{QStringLiteral("29 days"), QStringLiteral("undated")}));
    EXPECT_EQ(trashEmptiedNotice(result.removed, 2048), QStringLiteral("Emptied 1 Trash item · 2 KB"));
}

// No dated entry has reached 30 days, so just the cap acts. 6 GiB less the undated half is 5.5,
// less the 20-day-old half is 5, and a total equal to the cap stops the deletion. The names sort
// differently from the ages, so name order can't pass by accident.
TEST(TrashAutoEmpty, AboveTheCapTheOldestGoFirstUndatedBeforeAll)
{
    FixtureTrash fixture;
    fixture.add(QStringLiteral("a-newest"), 2 * kGiB, kNow.addDays(-1));
    fixture.add(QStringLiteral("b-oldest"), kGiB / 2, kNow.addDays(-20));
    fixture.add(QStringLiteral("c-undated"), kGiB / 2, std::nullopt);
    fixture.add(QStringLiteral("d-middle"), 3 * kGiB, kNow.addDays(-10));
    // 6 GiB: the undated and the oldest bring it to 5 GiB, which is within the cap.
    const auto result = emptyTrash(enabled(), fixture.trash, kNow);
    EXPECT_EQ(result.removed, 2);
    EXPECT_EQ(result.freedBytes, kGiB);
    EXPECT_EQ(remaining(fixture.trash), (QStringList{QStringLiteral("a-newest"), QStringLiteral("d-middle")}));
}

// Feeds the selection three in-memory entries of 5 bytes, 15 in all: 40 days old, undated, and one
// second old. The order of the result is compared too.
TEST(TrashAutoEmpty, SelectionTable)
{
    const auto entry = [](const QString &name, int64_t bytes, std::optional<QDateTime> date) {
        TrashCandidate candidate;
        candidate.entry.name = name;
        candidate.entry.path = name;
        candidate.entry.deletionDate = date;
        candidate.bytes = bytes;
        return candidate;
    };
    const QList<TrashCandidate> entries{entry(QStringLiteral("x"), 5, kNow.addDays(-40)),
                                        entry(QStringLiteral("y"), 5, std::nullopt),
                                        entry(QStringLiteral("z"), 5, kNow.addSecs(-1))};
    struct Case {
        int64_t days;
        int64_t cap;
        QStringList chosen;
    };
    // At 30 days and cap 15, x goes by age and the total is within the cap. A day count of 0 or
    // below takes everything, even the undated y. At cap 9, y and x must both go, since 15 falls
    // to 10 and then 5, and the undated one is listed first. At 60 days nothing is too old, and
    // cap 14 is met by dropping y alone.
    for (const Case &c : QList<Case>{{30, 15, {QStringLiteral("x")}},
                                     {0, 100, {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")}},
                                     {-3, 100, {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")}},
                                     {30, 9, {QStringLiteral("y"), QStringLiteral("x")}},
                                     {60, 14, {QStringLiteral("y")}}}) {
        QStringList chosen;
        for (const auto &candidate : trashEntriesToEmpty(entries, c.days, c.cap, kNow))
            chosen.append(candidate.entry.name);
        EXPECT_EQ(chosen, c.chosen) << c.days << " days, cap " << c.cap;
    }
}

// The folder holds 2010 bytes, but a hidden file and a file inside a hidden folder are left out of
// the size, so 10 is reported both as the item's size and as the space freed. Deletion still takes
// the hidden contents along.
TEST(TrashAutoEmpty, AFolderCountsItsVisibleFilesAndGoesWhole)
{
    FixtureTrash fixture;
    const QString folder = fixture.trash.filesFolder() + QStringLiteral("/folder");
    QDir().mkpath(folder + QStringLiteral("/.hidden"));
    for (const auto &[name, size] : QList<std::pair<QString, int>>{{QStringLiteral("/a"), 10},
                                                                   {QStringLiteral("/.h"), 1000},
                                                                   {QStringLiteral("/.hidden/b"), 1000}}) {
        QFile file(folder + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'x'));
    }
    EXPECT_EQ(trashItemSize(folder), 10);
    QFile info(fixture.trash.infoFolder() + QStringLiteral("/folder.trashinfo"));
    ASSERT_TRUE(info.open(QIODevice::WriteOnly));
    info.write("[Trash Info]\nPath=/x/folder\nDeletionDate=2020-01-01T00:00:00\n");
    info.close();
    const auto result = emptyTrash(enabled(), fixture.trash, kNow);
    EXPECT_EQ(result.removed, 1);
    EXPECT_EQ(result.freedBytes, 10);
    EXPECT_FALSE(QFile::exists(folder));
}

TEST(TrashAutoEmpty, AnEntryThatCannotBeRemovedIsAFailureLineAndTheRestGoOn)
{
    FixtureTrash fixture;
    fixture.add(QStringLiteral("stuck"), 10, kNow.addDays(-40));
    fixture.add(QStringLiteral("free"), 10, kNow.addDays(-40));
    platform::FaultPlan faults;
    // Makes the removal of this one path report EBUSY, so the failure doesn't depend on
    // permissions or on who runs the tests. The 10 freed bytes are those of the other item.
    faults.failOperation(platform::FileOperation::Remove, QStringLiteral("files/stuck"), EBUSY);
    const auto result = emptyTrash(enabled(), fixture.trash, kNow);
    EXPECT_EQ(result.removed, 1);
    EXPECT_EQ(result.freedBytes, 10);
    ASSERT_EQ(result.failures.size(), 1);
    EXPECT_TRUE(result.failures[0].startsWith(QStringLiteral("stuck: "))) << result.failures[0].toStdString();
    EXPECT_EQ(remaining(fixture.trash), QStringList{QStringLiteral("stuck")});
}

// Runs the auto-empty on another thread, so that a read that blocks fails the test instead of
// hanging it; the FIFO is then opened for writing, which lets the blocked read finish.
TrashEmptyResult emptyWithoutBlocking(const FileRulesTrustSettings &trust, const platform::Trash &trash,
                                      const QString &fifo)
{
    auto running = std::async(std::launch::async, [&] { return emptyTrash(trust, trash, kNow); });
    if (running.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        ADD_FAILURE() << "the auto-empty blocked on the FIFO";
        // O_NONBLOCK keeps this open from hanging when nobody is reading: it fails instead. If a
        // reader is waiting, opening and closing gives it an end of file, so get() below can
        // return.
        const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
    }
    return running.get();
}

// Only entries that a Trash client put there, each with its own ".trashinfo", are deleted:
// a "files" or "info" that links elsewhere, an item without an info file, and an info file
// that is a FIFO or a link are left alone, even far above the cap with a day count of 0.
TEST(TrashAutoEmpty, OnlyRealTrashEntriesAreEverDeleted)
{
    // Zero days and a zero cap would select every entry, so whatever survives below was spared
    // because it doesn't count as a Trash entry.
    const FileRulesTrustSettings everything = enabled(0, 0);
    {
        // "files" a link to the user's documents: none of them is a Trash entry.
        FixtureTrash fixture;
        QTemporaryDir documents(vellomar::testing::testHomeDirectory() + QStringLiteral("/Documents-XXXXXX"));
        for (const char *name : {"thesis.odt", "taxes.pdf"}) {
            QFile file(documents.filePath(QString::fromLatin1(name)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("mine");
        }
        ASSERT_TRUE(QDir(fixture.trash.filesFolder()).removeRecursively());
        ASSERT_TRUE(QFile::link(documents.path(), fixture.trash.filesFolder()));
        const auto result = emptyTrash(everything, fixture.trash, kNow);
        EXPECT_EQ(result.removed, 0);
        EXPECT_EQ(QDir(documents.path()).entryList(QDir::Files).size(), 2);
    }
    {
        // "info" a link: its files may describe anything.
        FixtureTrash fixture;
        fixture.add(QStringLiteral("dated"), 10, kNow.addDays(-100));
        const QString realInfo = fixture.trash.root() + QStringLiteral("/elsewhere");
        // The same info files stay reachable through the link, so the link itself is the
        // difference from a normal Trash.
        ASSERT_TRUE(QDir().rename(fixture.trash.infoFolder(), realInfo));
        ASSERT_TRUE(QFile::link(realInfo, fixture.trash.infoFolder()));
        EXPECT_EQ(emptyTrash(everything, fixture.trash, kNow).removed, 0);
        EXPECT_EQ(remaining(fixture.trash), QStringList{QStringLiteral("dated")});
    }
    {
        FixtureTrash fixture;
        fixture.add(QStringLiteral("trashed"), 10, kNow.addDays(-100));
        QFile stray(fixture.trash.filesFolder() + QStringLiteral("/no-info"));
        ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
        stray.write("kept");
        stray.close();
        QFile linked(fixture.trash.filesFolder() + QStringLiteral("/linked-info"));
        ASSERT_TRUE(linked.open(QIODevice::WriteOnly));
        linked.close();
        // A well-formed info file with an old date, placed outside the info folder: read through
        // the link, its content alone would justify deletion.
        const QString elsewhere = fixture.trash.root() + QStringLiteral("/other.trashinfo");
        QFile other(elsewhere);
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        other.write("[Trash Info]\nPath=/x\nDeletionDate=2000-01-01T00:00:00\n");
        other.close();
        ASSERT_TRUE(QFile::link(elsewhere, fixture.trash.infoFolder() + QStringLiteral("/linked-info.trashinfo")));
        QFile fifoEntry(fixture.trash.filesFolder() + QStringLiteral("/fifo-info"));
        ASSERT_TRUE(fifoEntry.open(QIODevice::WriteOnly));
        fifoEntry.close();
        const QString fifo = fixture.trash.infoFolder() + QStringLiteral("/fifo-info.trashinfo");
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const auto result = emptyWithoutBlocking(everything, fixture.trash, fifo);
        // The one removal is the properly recorded item, which shows that the emptying did run and
        // didn't stop at the three it spared.
        EXPECT_EQ(result.removed, 1);
        EXPECT_EQ(remaining(fixture.trash),
                  (QStringList{QStringLiteral("fifo-info"), QStringLiteral("linked-info"), QStringLiteral("no-info")}));
    }
}

} // namespace
