/*
 * Exercises the engine's list before any run: rows come in through add() or chooseFiles() and go
 * out through remove() or clear(), and lastSummary() holds the note on an add that brought
 * nothing. With no search going, plain files are listed before add() returns. A folder is searched
 * on a worker and its rows reach the list through the caller's event loop, so a test lets
 * searchEnds() finish before it reads the final rows or note. Settings are passed in, so a stored
 * preference plays no part.
 */
#include "CompressTestSupport.h"

#include "core/files/FolderPanelPresenter.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace vellomar::compress;
using namespace vellomar::compress::testing;

namespace {

// Notes for an add that brings no row, compared letter for letter. This first one is also the
// answer for files that are empty, gone or a Live Photo's sidecar clip.
const QString kAlreadyListed = QStringLiteral("Nothing added — those files are already in the list.");
const QString kNeither = QStringLiteral("Nothing added — Vellomar compresses photos and video, and those files are neither.");

// Returns the path so that a call can stand inside an add() list. The QFile closes as it leaves
// scope, which flushes the bytes before the engine looks at the file.
QString writeText(const QString &path, const QByteArray &bytes = "text")
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

QStringList queuedNames(const CompressionController &controller)
{
    QStringList names;
    for (const CompressionOutcome &outcome : controller.outcomes())
        names.append(outcome.candidate.fileName());
    return names;
}

// Waits for the folders an add() is searching; false when the search never ended.
bool searchEnds(const CompressionController &controller)
{
    QSignalSpy adding(&controller, &CompressionController::addingChanged);
    // A signal need not mean the end, so isAdding() is asked again after each one. The 60 seconds
    // limit a single wait, not the whole search.
    while (controller.isAdding())
        if (!adding.wait(60000))
            return false;
    return true;
}

// `count` one-byte photos in `folder`/s<k>, a hundred a folder: quick to make, and queued
// like any photo (the kind comes from the name).
QStringList writeTinyPhotos(const QString &folder, int count)
{
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        // File 1234 becomes s012/p01234.jpg. The zeros make name order equal to number order,
        // which the expected lists rely on; that holds up to 100,000 files.
        const QString sub = QStringLiteral("%1/s%2").arg(folder).arg(i / 100, 3, 10, QLatin1Char('0'));
        // The first file of each hundred makes the subfolder, with its parents, before anything is
        // written there.
        if (i % 100 == 0)
            QDir().mkpath(sub);
        // One byte is enough, but not none: an empty photo is not queued.
        paths.append(writeText(QStringLiteral("%1/p%2.jpg").arg(sub).arg(i, 5, 10, QLatin1Char('0')), "x"));
    }
    return paths;
}

// Answers the file panel with a fixed list and records what was asked. It registers itself for its
// lifetime and leaves no presenter behind when it ends, so with two nested ones the outer would be
// cut off by the end of the inner.
class RecordingPanel final : public vellomar::core::FolderPanelPresenter {
public:
    explicit RecordingPanel(QStringList answer) : m_answer(std::move(answer)) { vellomar::core::setFolderPanelPresenter(this); }
    ~RecordingPanel() override { vellomar::core::setFolderPanelPresenter(nullptr); }
    // Not recorded, so an engine that asked through this call would fail the test's count of
    // requests.
    QStringList chooseFolders(const vellomar::core::FolderPanelRequest &) override { return {}; }
    QStringList chooseFilesAndFolders(const vellomar::core::FolderPanelRequest &request) override
    {
        requests.append(request);
        return m_answer;
    }
    QList<vellomar::core::FolderPanelRequest> requests;

private:
    QStringList m_answer;
};

} // namespace

TEST(CompressionQueue, WhatAnAddSaysWhenNothingIsAdded)
{
    auto folder = makeFolder();
    const QString photo = writePhoto(folder->filePath(QStringLiteral("photo.jpg")));
    const QString documents = folder->filePath(QStringLiteral("docs"));
    QDir().mkpath(documents);
    writeText(documents + QStringLiteral("/notes.txt"));
    writeText(documents + QStringLiteral("/report.pdf"));
    writeText(folder->filePath(QStringLiteral("empty.jpg")), QByteArray());
    writeText(folder->filePath(QStringLiteral("IMG_1.heic.qt")), "clip");

    // The photo's row stays through the whole table: the second case needs it as the duplicate,
    // and each case checks that it is still the only one.
    CompressionController controller(CompressionSettings{});
    controller.add({photo});
    ASSERT_EQ(controller.outcomes().size(), 1);
    EXPECT_EQ(controller.lastSummary(), std::nullopt);

    const struct {
        const char *name;
        QStringList paths;
        std::optional<QString> expected;
    } cases[] = {
        {"a folder of documents", {documents}, kNeither},
        {"the same photo by another path form", {folder->path() + QStringLiteral("/./docs/../photo.jpg")}, kAlreadyListed},
        {"an empty photo", {folder->filePath(QStringLiteral("empty.jpg"))}, kAlreadyListed},
        {"a path that is gone", {folder->filePath(QStringLiteral("gone.jpg"))}, kAlreadyListed},
        {"a Live Photo sidecar clip", {folder->filePath(QStringLiteral("IMG_1.heic.qt"))}, kAlreadyListed},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        controller.add(test.paths);
        // Needed for the folder; for the plain files isAdding() is already false and this returns
        // at once.
        ASSERT_TRUE(searchEnds(controller));
        EXPECT_EQ(controller.outcomes().size(), 1);
        EXPECT_EQ(controller.lastSummary(), test.expected);
    }
    // An empty list changes nothing, not even the note.
    controller.add({});
    EXPECT_EQ(controller.lastSummary(), std::optional<QString>(kAlreadyListed));
}

TEST(CompressionQueue, APhotoWithADocumentInOneCallIsAddedAndClearsTheNote)
{
    auto folder = makeFolder();
    CompressionController controller(CompressionSettings{});
    controller.add({writeText(folder->filePath(QStringLiteral("a.txt")))});
    ASSERT_EQ(controller.lastSummary(), std::optional<QString>(kNeither));
    // The document alone would give the note again; one photo in the same list is enough to leave
    // none.
    controller.add({writeText(folder->filePath(QStringLiteral("b.txt"))),
                    writePhoto(folder->filePath(QStringLiteral("c.jpg")))});
    EXPECT_EQ(queuedNames(controller), QStringList{QStringLiteral("c.jpg")});
    EXPECT_EQ(controller.lastSummary(), std::nullopt);
}

TEST(CompressionQueue, FolderWalkSkipsHiddenEntriesAndLinksButEntersSubfolders)
{
    auto folder = makeFolder();
    const QString root = folder->filePath(QStringLiteral("Trip"));
    QDir().mkpath(root + QStringLiteral("/day 1/évening"));
    QDir().mkpath(root + QStringLiteral("/.cache"));
    writePhoto(root + QStringLiteral("/a.jpg"));
    writePhoto(root + QStringLiteral("/day 1/évening/b.jpg"));
    writePhoto(root + QStringLiteral("/.hidden.jpg"));
    writePhoto(root + QStringLiteral("/.cache/c.jpg"));
    // The link targets are real photos, so following a link would show as an extra row:
    // outside.jpg lies beside the root, far.jpg in a separate folder.
    const QString outside = writePhoto(folder->filePath(QStringLiteral("outside.jpg")));
    QFile::link(outside, root + QStringLiteral("/link.jpg"));
    auto elsewhere = makeFolder();
    writePhoto(elsewhere->filePath(QStringLiteral("far.jpg")));
    QFile::link(elsewhere->path(), root + QStringLiteral("/linked folder"));

    CompressionController controller(CompressionSettings{});
    controller.add({root});
    ASSERT_TRUE(searchEnds(controller));
    // Two of the six photos within reach remain, the root's own before the one in the subfolder.
    EXPECT_EQ(queuedNames(controller), (QStringList{QStringLiteral("a.jpg"), QStringLiteral("b.jpg")}));
    EXPECT_EQ(controller.photoCount(), 2);
    EXPECT_EQ(controller.videoCount(), 0);
    EXPECT_EQ(controller.runnableCount(), 2);
    EXPECT_EQ(controller.totalBytes(), controller.outcomes().at(0).candidate.byteSize
                                           + controller.outcomes().at(1).candidate.byteSize);
}

TEST(CompressionQueue, ChooseFilesAsksForFilesAndFoldersAndAddsTheChoice)
{
    auto folder = makeFolder();
    const QString photo = writePhoto(folder->filePath(QStringLiteral("p.jpg")));
    CompressionController controller(CompressionSettings{});
    {
        // An empty answer is a cancelled panel: neither a row nor a note may follow.
        RecordingPanel cancelled({});
        controller.chooseFiles();
        ASSERT_EQ(cancelled.requests.size(), 1);
        EXPECT_EQ(cancelled.requests.first().prompt, QStringLiteral("Add"));
        EXPECT_EQ(cancelled.requests.first().message, QStringLiteral("Choose photos, videos, or a folder to compress"));
        EXPECT_TRUE(cancelled.requests.first().allowsMultipleSelection);
        EXPECT_TRUE(controller.outcomes().isEmpty());
        EXPECT_EQ(controller.lastSummary(), std::nullopt);
    }
    // The answer is a folder, so its photo comes from the worker, as with a dropped folder.
    RecordingPanel chosen({folder->path()});
    controller.chooseFiles();
    ASSERT_TRUE(searchEnds(controller));
    EXPECT_EQ(queuedNames(controller), QStringList{QStringLiteral("p.jpg")});
}

TEST(CompressionQueue, RemoveAndClear)
{
    auto folder = makeFolder();
    CompressionController controller(CompressionSettings{});
    controller.add({writePhoto(folder->filePath(QStringLiteral("a.jpg"))), writePhoto(folder->filePath(QStringLiteral("b.jpg")))});
    // Adding a listed file sets a note, so that clear() has one to remove.
    controller.add({folder->filePath(QStringLiteral("a.jpg"))});
    ASSERT_TRUE(controller.lastSummary());
    controller.remove(controller.outcomes().first().candidate.id);
    EXPECT_EQ(queuedNames(controller), QStringList{QStringLiteral("b.jpg")});
    controller.clear();
    EXPECT_TRUE(controller.outcomes().isEmpty());
    EXPECT_EQ(controller.lastSummary(), std::nullopt);
}

// A dropped folder is searched off the caller's thread: add() returns before its rows are
// there, they arrive while the caller's event loop runs, and the note is set at the end.
// Lists given meanwhile wait their turn, so rows keep the order of adding and the last list's
// note is the one left.
TEST(CompressionQueue, AFolderIsSearchedOnTheWorkerAndListsKeepTheirOrder)
{
    auto folder = makeFolder();
    const QString trip = folder->filePath(QStringLiteral("Trip"));
    const QStringList photos = writeTinyPhotos(trip, 1500);
    const QString later = writeText(folder->filePath(QStringLiteral("later.jpg")), "x");
    const QString notes = writeText(folder->filePath(QStringLiteral("notes.txt")));

    CompressionController controller(CompressionSettings{});
    controller.add({writeText(folder->filePath(QStringLiteral("first.txt")))});
    ASSERT_EQ(controller.lastSummary(), std::optional<QString>(kNeither));
    controller.add({trip});
    // No event loop has run since add(), so no row can be here yet, however quick the worker is.
    EXPECT_TRUE(controller.outcomes().isEmpty());
    EXPECT_TRUE(controller.isAdding());
    EXPECT_EQ(controller.adding().searched, trip);
    // Given while the search goes: after it, in this order.
    controller.add({later});
    controller.add({notes});
    // Both later lists are plain files that an idle engine would have handled at once. Still no
    // row means that later.jpg did not overtake the folder.
    EXPECT_TRUE(controller.outcomes().isEmpty());
    ASSERT_TRUE(searchEnds(controller));

    QStringList expected;
    for (const QString &photo : photos)
        expected.append(QFileInfo(photo).fileName());
    expected.append(QStringLiteral("later.jpg"));
    EXPECT_EQ(queuedNames(controller), expected);
    // The note speaks for the last list alone, here one text file, although 1,501 rows were added
    // before it.
    EXPECT_EQ(controller.lastSummary(), std::optional<QString>(kNeither));
    EXPECT_EQ(controller.adding(), AddingProgress{});

    // Again: every file is already listed.
    controller.add({trip});
    ASSERT_TRUE(searchEnds(controller));
    EXPECT_EQ(controller.outcomes().size(), expected.size());
    EXPECT_EQ(controller.lastSummary(), std::optional<QString>(kAlreadyListed));
}

// Stop ends the search and drops the lists behind it; the rows already shown stay, nothing of
// the stopped search comes after, and the next list is searched as usual. Clear stops a
// search too, and an engine destroyed in the middle of one ends it.
TEST(CompressionQueue, StoppingASearchKeepsTheRowsItAdded)
{
    auto folder = makeFolder();
    const QString big = folder->filePath(QStringLiteral("Big"));
    const QStringList photos = writeTinyPhotos(big, 3000);
    const QString small = folder->filePath(QStringLiteral("Small"));
    QDir().mkpath(small);
    writeText(small + QStringLiteral("/one.jpg"), "x");

    CompressionController controller(CompressionSettings{});
    QSignalSpy rows(&controller, &CompressionController::outcomesChanged);
    controller.add({big});
    controller.add({folder->filePath(QStringLiteral("never searched"))});
    // Waits for the first rows only, so that the stop comes in the middle of the search.
    ASSERT_TRUE(rows.wait(60000));
    const QList<CompressionOutcome> shown = controller.outcomes();
    ASSERT_FALSE(shown.isEmpty());
    // The 3,000 photos must be more than the first delivery holds; with all of them here there
    // would be nothing left to stop.
    ASSERT_LT(shown.size(), photos.size());
    controller.stopAdding();
    EXPECT_FALSE(controller.isAdding());
    EXPECT_EQ(controller.lastSummary(), std::nullopt);
    EXPECT_EQ(controller.outcomes(), shown);

    // One worker searches in order: once this list is done, the stopped one has ended too.
    controller.add({small});
    ASSERT_TRUE(searchEnds(controller));
    // A late batch of the stopped search would have come in before one.jpg and made the count
    // larger than this.
    ASSERT_EQ(controller.outcomes().size(), shown.size() + 1);
    EXPECT_EQ(controller.outcomes().mid(0, shown.size()), shown);
    EXPECT_EQ(controller.outcomes().last().candidate.fileName(), QStringLiteral("one.jpg"));

    controller.clear();
    controller.add({big});
    // No event loop has run since add(), so clear() meets a search that has shown no row yet, and
    // none of its rows may turn up later.
    ASSERT_TRUE(controller.isAdding());
    controller.clear();
    EXPECT_FALSE(controller.isAdding());
    // The same file was listed before, but clear() dropped its row, so it counts as new.
    controller.add({small});
    ASSERT_TRUE(searchEnds(controller));
    EXPECT_EQ(queuedNames(controller), QStringList{QStringLiteral("one.jpg")});

    {
        // Leaves its scope with the search still on and no event loop run in between, so the
        // destructor itself has to end it.
        CompressionController leaving(CompressionSettings{});
        leaving.add({big});
        EXPECT_TRUE(leaving.isAdding());
    }
}

// A folder of many files arrives in many batches, each taken in turns: every file comes,
// once, in the walk's order, and the search's note comes after the last of them.
TEST(CompressionQueue, AFolderOfManyFilesArrivesWholeAndInOrder)
{
    auto folder = makeFolder();
    const QString many = folder->filePath(QStringLiteral("Many"));
    const QStringList photos = writeTinyPhotos(many, 20000);
    CompressionController controller(CompressionSettings{});
    QSignalSpy rows(&controller, &CompressionController::outcomesChanged);
    controller.add({many});
    ASSERT_TRUE(searchEnds(controller));
    QStringList expected;
    for (const QString &photo : photos)
        expected.append(QFileInfo(photo).fileName());
    // Comparing the whole ordered list catches a lost, doubled or misplaced file alike.
    EXPECT_EQ(queuedNames(controller), expected);
    EXPECT_EQ(controller.runnableCount(), photos.size());
    // More than one signal shows that the rows came in parts; a single delivery would pass the
    // checks above as well.
    EXPECT_GT(rows.size(), 1);
    EXPECT_EQ(controller.lastSummary(), std::nullopt);
}
