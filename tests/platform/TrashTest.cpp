/*
 * Checks moving files into a Trash folder, listing them, and removing them for good, each time in
 * a temporary home. A move leaves the file in files/ and a .trashinfo record of its origin in
 * info/; entries() pairs the two, and removeEntry() takes an entry from that list. Injected faults
 * make single file operations fail or run code in the middle of a removal. Later tests put links,
 * a FIFO and lookalike folders in the way and check that files outside the Trash keep their
 * contents.
 */
#include "platform/Trash.h"
#include "support/TestTree.h"

#include "support/FaultPlan.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include <sys/stat.h>

using namespace vellomar::platform;

namespace {
// A file that cannot be opened reads as empty, so a match with non-empty text also proves that the
// file exists.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

TEST(Trash, TheUsersTrashIsUnderTheDataHome)
{
    EXPECT_EQ(Trash::userTrash().root(), qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Trash"));
}

TEST(Trash, MovesRecordOriginAndDateAndNeverReuseAName)
{
    QTemporaryDir home;
    const Trash trash(home.filePath(QStringLiteral("Trash")));
    // Both files have the same name, so the second move has to find another one. The space and the
    // percent sign test the record's encoding: "report 100%.pdf" has to appear as
    // "report%20100%25.pdf".
    const QString first = home.filePath(QStringLiteral("a/report 100%.pdf"));
    const QString second = home.filePath(QStringLiteral("b/report 100%.pdf"));
    QDir().mkpath(home.filePath(QStringLiteral("a")));
    QDir().mkpath(home.filePath(QStringLiteral("b")));
    vellomar::testing::writeFileContents(first, "one");
    vellomar::testing::writeFileContents(second, "two");

    // Records keep whole seconds. A file deleted at 10:00:05.7 is recorded as 10:00:05, which
    // would look earlier than a start time of 10:00:05.6 without this second of slack.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    const auto firstMoved = trash.moveToTrash(first);
    const auto secondMoved = trash.moveToTrash(second);
    ASSERT_TRUE(firstMoved.ok()) << firstMoved.error().message.toStdString();
    ASSERT_TRUE(secondMoved.ok());
    EXPECT_NE(firstMoved.value(), secondMoved.value());
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_EQ(readFile(firstMoved.value()), "one");
    EXPECT_EQ(readFile(secondMoved.value()), "two");

    const QList<Trash::Entry> entries = trash.entries();
    ASSERT_EQ(entries.size(), 2);
    for (const Trash::Entry &entry : entries) {
        SCOPED_TRACE(entry.name.toStdString());
        EXPECT_TRUE(entry.originalPath == first || entry.originalPath == second);
        ASSERT_TRUE(entry.deletionDate.has_value());
        EXPECT_GE(*entry.deletionDate, before);
    }
    // The entry is looked up by the path the move returned, since the list's order is not relied
    // on and one of the two names had to change.
    const auto firstEntry = std::find_if(entries.cbegin(), entries.cend(),
                                         [&](const Trash::Entry &entry) { return entry.path == firstMoved.value(); });
    ASSERT_NE(firstEntry, entries.cend());
    // Slashes are left out of the encoding, so the recorded path keeps its separators.
    EXPECT_TRUE(readFile(firstEntry->infoPath).contains(QByteArray(QByteArray("Path=") + QUrl::toPercentEncoding(first, "/"))));
}

TEST(Trash, AFailedMoveLeavesTheFileAndNoInfoBehind)
{
    QTemporaryDir home;
    const Trash trash(home.filePath(QStringLiteral("Trash")));
    const QString file = home.filePath(QStringLiteral("keep.txt"));
    vellomar::testing::writeFileContents(file, "data");
    FaultPlan plan;
    // The fault hits the rename that would bring the file into files/, a step that comes after the
    // record has been claimed.
    plan.failOperation(FileOperation::Rename, QStringLiteral("keep.txt"), EIO);

    EXPECT_FALSE(trash.moveToTrash(file).ok());
    EXPECT_EQ(readFile(file), "data");
    // The failed move has to take its record back, or info/ would describe a file that never
    // reached the Trash.
    EXPECT_TRUE(QDir(trash.infoFolder()).entryList(QDir::Files).isEmpty());
}

TEST(Trash, RemovingAnEntryDeletesItsFolderAndInfoButKeepsTheInfoWhenRemovalFails)
{
    QTemporaryDir home;
    const Trash trash(home.filePath(QStringLiteral("Trash")));
    QDir().mkpath(home.filePath(QStringLiteral("folder/inner")));
    vellomar::testing::writeFileContents(home.filePath(QStringLiteral("folder/inner/x")), "x");
    vellomar::testing::writeFileContents(home.filePath(QStringLiteral("single")), "y");
    ASSERT_TRUE(trash.moveToTrash(home.filePath(QStringLiteral("folder"))).ok());
    ASSERT_TRUE(trash.moveToTrash(home.filePath(QStringLiteral("single"))).ok());

    // The list is taken once, before the loop, so removing an entry does not disturb the
    // iteration. Entries are told apart by name because their order is not relied on.
    for (const Trash::Entry &entry : trash.entries()) {
        if (entry.name == QStringLiteral("single")) {
            FaultPlan plan;
            plan.failOperation(FileOperation::Remove, QStringLiteral("single"), EIO);
            EXPECT_FALSE(trash.removeEntry(entry).ok());
            // The file is still in the Trash after the failed removal, and without its record its
            // origin would be lost.
            EXPECT_TRUE(QFileInfo::exists(entry.infoPath));
        } else {
            EXPECT_TRUE(trash.removeEntry(entry).ok());
            EXPECT_FALSE(QFileInfo::exists(entry.path));
            EXPECT_FALSE(QFileInfo::exists(entry.infoPath));
        }
    }
    // What remains is "single", whose removal failed; the folder is gone together with its
    // contents.
    EXPECT_EQ(trash.entries().size(), 1);
}

// files/ linked to Documents makes Documents look like the Trash; an entry without a record of
// its own is not a Trash entry. Neither is ever removed, and a FIFO named like a record is
// never waited on.
TEST(Trash, OnlyRealEntriesWithTheirOwnRecordAreRemoved)
{
    QTemporaryDir home;
    const Trash trash(home.filePath(QStringLiteral("Trash")));
    const QString documents = home.filePath(QStringLiteral("Documents"));
    ASSERT_TRUE(QDir().mkpath(documents));
    vellomar::testing::writeFileContents(documents + QStringLiteral("/thesis.odt"), "thesis");
    ASSERT_TRUE(QDir().mkpath(trash.infoFolder()));
    // Only files/ is a link; info/ is a real folder with a record that matches the document's
    // name. A listing that trusted the names alone would show the thesis as trashed.
    ASSERT_TRUE(QFile::link(documents, trash.filesFolder()));
    vellomar::testing::writeFileContents(trash.infoFolder() + QStringLiteral("/thesis.odt.trashinfo"), "[Trash Info]\nPath=/x\n");
    EXPECT_TRUE(trash.entries().isEmpty());
    // The entry is built by hand because the listing gives none. Its paths and its record all
    // exist, so the refusal has to come from a check of files/ during the removal itself.
    const Trash::Entry linked{QStringLiteral("thesis.odt"), trash.filesFolder() + QStringLiteral("/thesis.odt"),
                              trash.infoFolder() + QStringLiteral("/thesis.odt.trashinfo"), QStringLiteral("/x"),
                              std::nullopt, true};
    EXPECT_FALSE(trash.removeEntry(linked).ok());
    EXPECT_EQ(readFile(documents + QStringLiteral("/thesis.odt")), "thesis");

    // Removing the link leaves Documents as it was, and a real files/ folder can then take its
    // place.
    ASSERT_TRUE(QFile::remove(trash.filesFolder()));
    ASSERT_TRUE(QDir().mkpath(trash.filesFolder()));
    vellomar::testing::writeFileContents(trash.filesFolder() + QStringLiteral("/no-record"), "a");
    vellomar::testing::writeFileContents(trash.filesFolder() + QStringLiteral("/piped"), "b");
    // Opening a FIFO for reading normally blocks until something opens it for writing, which
    // nothing does here. Reading this record like a plain file would hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(trash.infoFolder() + QStringLiteral("/piped.trashinfo")).constData(), 0600), 0);
    const QList<Trash::Entry> entries = trash.entries();
    // Both files are listed although neither has a usable record. The thesis record left in info/
    // has no file any more and adds no entry.
    ASSERT_EQ(entries.size(), 2);
    for (const Trash::Entry &entry : entries) {
        SCOPED_TRACE(entry.name.toStdString());
        EXPECT_FALSE(entry.hasOwnInfo);
        EXPECT_FALSE(trash.removeEntry(entry).ok());
        EXPECT_TRUE(QFileInfo::exists(entry.path));
    }
}

// files/ and info/ swapped for links to Documents after the entry was checked (at the removal's
// first step) redirect nothing: the entry and its record go from the real folders, and the
// documents of the same names stay.
TEST(Trash, FoldersSwappedForLinksDuringARemovalAreNeverFollowed)
{
    const struct {
        const char *name;
        QString entry;
        QString inside; // a file inside a folder entry, empty for a file entry
    } cases[] = {
        {"a file", QStringLiteral("report.pdf"), QString()},
        {"a folder", QStringLiteral("Projects"), QStringLiteral("plan.txt")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home;
        const Trash trash(home.filePath(QStringLiteral("Trash")));
        const QString source = home.filePath(QStringLiteral("old/") + c.entry);
        if (c.inside.isEmpty()) {
            vellomar::testing::writeFileContents(source, "trashed");
        } else {
            ASSERT_TRUE(QDir().mkpath(source));
            vellomar::testing::writeFileContents(source + QLatin1Char('/') + c.inside, "trashed");
        }
        ASSERT_TRUE(trash.moveToTrash(source).ok());
        const QList<Trash::Entry> entries = trash.entries();
        ASSERT_EQ(entries.size(), 1);

        // The user's documents, named like the entry and its record.
        const QString documents = home.filePath(QStringLiteral("Documents"));
        // For the folder case this is Documents/Projects/plan.txt, for the file case
        // Documents/report.pdf. Following the swapped link would therefore hit a document of
        // exactly the right name.
        const QString document = documents + QLatin1Char('/') + c.entry + (c.inside.isEmpty() ? QString() : QLatin1Char('/') + c.inside);
        vellomar::testing::writeFileContents(document, "mine");
        vellomar::testing::writeFileContents(documents + QLatin1Char('/') + c.entry + QStringLiteral(".trashinfo"), "mine too");

        const QString realFiles = trash.root() + QStringLiteral("/files.real");
        const QString realInfo = trash.root() + QStringLiteral("/info.real");
        bool swapped = false;
        {
            // The handler sees the operations of the removal as they happen, and returning 0 lets
            // each one go ahead.
            const ScopedFaultHandler swapper([&](FileOperation operation, const QString &) {
                // The swap must happen once: a folder entry can need several removals, and a
                // second round of renames would meet the links instead of the real folders.
                if (operation == FileOperation::Remove && !swapped) {
                    swapped = true;
                    // The folders are renamed, not deleted, so a removal that holds on to the
                    // opened folders still reaches the entry. One that looks up the paths again
                    // would land in Documents.
                    EXPECT_EQ(std::rename(QFile::encodeName(trash.filesFolder()).constData(), QFile::encodeName(realFiles).constData()), 0);
                    EXPECT_EQ(std::rename(QFile::encodeName(trash.infoFolder()).constData(), QFile::encodeName(realInfo).constData()), 0);
                    EXPECT_TRUE(QFile::link(documents, trash.filesFolder()));
                    EXPECT_TRUE(QFile::link(documents, trash.infoFolder()));
                }
                return 0;
            });
            EXPECT_TRUE(trash.removeEntry(entries.first()).ok());
        }
        // If the handler had never run, the checks below would pass without testing a swap.
        EXPECT_TRUE(swapped);
        EXPECT_EQ(readFile(document), "mine");
        EXPECT_EQ(readFile(documents + QLatin1Char('/') + c.entry + QStringLiteral(".trashinfo")), "mine too");
        // Hidden names are listed too, so a leftover under a dotted temporary name would also fail
        // the test.
        EXPECT_EQ(QDir(realFiles).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
        EXPECT_EQ(QDir(realInfo).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }
}

// A link put in place of the Trash folder itself, before the listing or between the listing
// and the removal (auto-empty lists, then removes), leads nowhere: the lookalike folder it
// leads to, with files/ and info/ of the same names, keeps everything.
TEST(Trash, TheTrashFolderSwappedForALinkIsNeverFollowed)
{
    for (const bool beforeListing : {true, false}) {
        SCOPED_TRACE(beforeListing ? "before the listing" : "after the listing");
        QTemporaryDir home;
        const Trash trash(home.filePath(QStringLiteral("Trash")));
        const QString source = home.filePath(QStringLiteral("old/report.pdf"));
        vellomar::testing::writeFileContents(source, "trashed");
        ASSERT_TRUE(trash.moveToTrash(source).ok());
        // This list is made while the Trash is still real. In the second case its entries are what
        // the removal gets, and by then their paths lead through the link.
        const QList<Trash::Entry> listed = trash.entries();
        ASSERT_EQ(listed.size(), 1);

        // The user's folder, laid out like a Trash holding a file of the entry's name.
        const QString lookalike = home.filePath(QStringLiteral("Projects"));
        const QString document = lookalike + QStringLiteral("/files/") + listed.first().name;
        const QString record = lookalike + QStringLiteral("/info/") + listed.first().name + QStringLiteral(".trashinfo");
        vellomar::testing::writeFileContents(document, "mine");
        vellomar::testing::writeFileContents(record, "[Trash Info]\nPath=/x\n");
        // The Trash object keeps the same root path, which leads to the lookalike from here on.
        ASSERT_EQ(std::rename(QFile::encodeName(trash.root()).constData(),
                              QFile::encodeName(home.filePath(QStringLiteral("Trash.real"))).constData()),
                  0);
        ASSERT_TRUE(QFile::link(lookalike, trash.root()));

        const QList<Trash::Entry> entries = beforeListing ? trash.entries() : listed;
        if (beforeListing) {
            EXPECT_TRUE(entries.isEmpty());
        }
        for (const Trash::Entry &entry : entries)
            EXPECT_FALSE(trash.removeEntry(entry).ok());
        // With the swap before the listing, the loop above has nothing to remove, so the earlier
        // entry is tried here in both cases.
        EXPECT_FALSE(trash.removeEntry(listed.first()).ok());
        EXPECT_EQ(readFile(document), "mine");
        EXPECT_EQ(readFile(record), "[Trash Info]\nPath=/x\n");
    }
}

// A move into the Trash claims its record before the entry arrives. The record a killed move
// left is removed only while its entry never came and it names the file the move took; any
// other record, or one reached through a link, stays.
TEST(Trash, OnlyTheRecordOfAnEntryThatNeverArrivedIsRemovedAsClaimed)
{
    QTemporaryDir home;
    const Trash trash(home.filePath(QStringLiteral("Trash")));
    const QString original = home.filePath(QStringLiteral("Videos/talk.mp4"));
    const QString record = trash.infoFolder() + QStringLiteral("/talk.mp4.trashinfo");
    // The origin is encoded as in a real record, so that it can be matched with the path given to
    // removeClaimedRecord().
    const QByteArray itsRecord = "[Trash Info]\nPath=" + QUrl::toPercentEncoding(original, "/") + "\nDeletionDate=2024-01-02T03:04:05\n";
    const struct {
        const char *name;
        QByteArray record;    // empty: no record
        bool entryArrived;    // files/talk.mp4 is there
        bool infoIsALink;     // info/ leads to another folder
        bool removed;
        // Refused means an error status. A row with both flags false is a success that removes
        // nothing, as when there is no record or info/ is a link.
        bool refused;
    } cases[] = {
        {"the record of the move, its entry never arrived", itsRecord, false, false, true, false},
        {"no record", {}, false, false, false, false},
        {"its entry arrived", itsRecord, true, false, false, true},
        {"a record of another file", "[Trash Info]\nPath=/elsewhere/talk.mp4\n", false, false, false, true},
        {"info/ a link to another folder", itsRecord, false, true, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts with an empty Trash and an empty other folder, so files left by one row
        // cannot decide the next.
        QDir(trash.root()).removeRecursively();
        QDir().mkpath(trash.filesFolder());
        const QString elsewhere = home.filePath(QStringLiteral("elsewhere"));
        QDir(elsewhere).removeRecursively();
        // In the link row info/ must not exist yet, since a folder in its place would keep the
        // link from being made.
        QDir().mkpath(c.infoIsALink ? elsewhere : trash.infoFolder());
        if (c.infoIsALink) {
            ASSERT_TRUE(QFile::link(elsewhere, trash.infoFolder()));
        }
        // In the link row this path leads through info/, so the record lands in the other folder,
        // where it has to survive.
        if (!c.record.isEmpty())
            vellomar::testing::writeFileContents(record, c.record);
        if (c.entryArrived)
            vellomar::testing::writeFileContents(trash.filesFolder() + QStringLiteral("/talk.mp4"), "the video");

        const Status status = trash.removeClaimedRecord(QStringLiteral("talk.mp4"), original);

        EXPECT_EQ(!status.ok(), c.refused) << (status.ok() ? std::string() : status.error().message.toStdString());
        // The record should exist if the row wrote one and does not expect it to go. For the link
        // row that is true, and the check finds the file through the link.
        EXPECT_EQ(QFileInfo::exists(record), !c.record.isEmpty() && !c.removed);
    }
}
