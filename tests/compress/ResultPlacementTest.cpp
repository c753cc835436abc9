#include "CompressTestSupport.h"

#include "compress/ResultPlacement.h"
#include "compress/StagedResultJournal.h"
#include "core/scan/MotionCompanion.h"
#include "platform/FileEffects.h"
#include "platform/FileOps.h"
#include "platform/Trash.h"
#include "support/FaultPlan.h"

#include <QObject>
#include <QMetaObject>
#include <QPromise>
#include <QSemaphore>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>

using namespace vellomar::compress;
using namespace vellomar::compress::testing;
using vellomar::core::MediaKind;
using vellomar::platform::FaultPlan;
using vellomar::platform::FileOperation;
namespace fixtures = vellomar::media::testing;

namespace {

const QByteArray kNewBytes = "the smaller version";

QByteArray cString(const QByteArray &text)
{
    return text + QByteArray(1, '\0');
}

class ResultPlacementTest : public ::testing::Test {
protected:
    ResultPlacementTest() : m_placement(&m_context, vellomar::platform::Trash::userTrash()) {}

    // A new file waiting in the scratch folder.
    QString newFile(const QString &name, const QByteArray &bytes = kNewBytes)
    {
        return fixtures::writeBytes(m_scratch->filePath(name), bytes);
    }

    QString original(const QString &name, const QByteArray &bytes = "the original, larger")
    {
        return fixtures::writeBytes(m_folder->filePath(name), bytes);
    }

    static CompressionCandidate candidate(const QString &path, MediaKind kind = MediaKind::photo)
    {
        return CompressionCandidate{QUuid::createUuid(), path, kind, vellomar::core::fileByteSize(path).value_or(1)};
    }

    ResultPlacement::Outcome place(const QString &file, const CompressionCandidate &which,
                                   const CompressionSettings &settings)
    {
        std::optional<ResultPlacement::Outcome> outcome;
        // The original as the encoder would have seen it: as it is now.
        const auto seen = vellomar::platform::fileIdentity(which.path).value_or(vellomar::platform::FileIdentity{});
        m_placement.place(file, which, settings, seen,
                          [&outcome](const ResultPlacement::Outcome &done) { outcome = done; });
        EXPECT_TRUE(QTest::qWaitFor([&outcome] { return outcome.has_value(); }, 30000));
        return outcome.value_or(ResultPlacement::Outcome(FileFailure(Cancelled{})));
    }

    static QString placedPath(const ResultPlacement::Outcome &outcome)
    {
        const auto *placed = std::get_if<ResultPlacement::Placed>(&outcome);
        return placed ? placed->path : QString();
    }
    static QString failureText(const ResultPlacement::Outcome &outcome)
    {
        const auto *failure = std::get_if<FileFailure>(&outcome);
        return failure ? failureMessage(*failure) : QString();
    }

    // A quarantine closure that records its calls and moves the file into a folder of its own.
    void installQuarantine(int failWithErrno = 0)
    {
        m_placement.setQuarantineOriginal([this, failWithErrno](const QString &path, MediaKind kind, int64_t size,
                                                                const QString &reason,
                                                                const vellomar::platform::FileIdentity &) {
            m_quarantined.append({path, kind, size, reason});
            QPromise<vellomar::platform::Status> promise;
            promise.start();
            if (failWithErrno != 0)
                promise.addResult(vellomar::platform::Status(
                    vellomar::platform::Error::fromErrno(failWithErrno, QStringLiteral("Could not quarantine"))));
            else
                promise.addResult(vellomar::platform::moveFile(
                    path, m_quarantineFolder->filePath(QUuid::createUuid().toString(QUuid::Id128))));
            promise.finish();
            return promise.future();
        });
    }

    struct QuarantineCall {
        QString path;
        MediaKind kind;
        int64_t size;
        QString reason;
    };

    std::unique_ptr<QTemporaryDir> m_folder = makeFolder();
    std::unique_ptr<QTemporaryDir> m_scratch = makeScratchFolder();
    std::unique_ptr<QTemporaryDir> m_quarantineFolder = makeFolder();
    QObject m_context;
    ResultPlacement m_placement;
    QList<QuarantineCall> m_quarantined;
};

} // namespace

// The engine going away while the original goes to a Trash on another file system (a large
// video copies for minutes): the copy ends, the original stays as it was, the smaller version
// is dropped and the row is cancelled, not failed.
TEST_F(ResultPlacementTest, QuittingEndsAMoveOfTheOriginalToTheTrashAcrossFileSystems)
{
    const QString movie = original(QStringLiteral("movie.mov"));
    const vellomar::platform::Trash trash = vellomar::platform::Trash::userTrash();
    const qsizetype trashedBefore = trash.entries().size();
    vellomar::platform::ScopedFaultHandler acrossFileSystems([](FileOperation operation, const QString &path) {
        return operation == FileOperation::Rename && path.endsWith(QStringLiteral("/movie.mov")) ? EXDEV : 0;
    });
    std::atomic<bool> quitting{true};
    m_placement.startRun([&quitting] { return quitting.load(); });
    const auto outcome = place(newFile(QStringLiteral("movie.mov")), candidate(movie, MediaKind::video),
                               settingsWith(CompressionOriginalPolicy::trash));
    m_placement.endRun();
    const auto *failure = std::get_if<FileFailure>(&outcome);
    ASSERT_NE(failure, nullptr);
    EXPECT_TRUE(std::holds_alternative<Cancelled>(*failure));
    EXPECT_EQ(readAll(movie), QByteArray("the original, larger"));
    EXPECT_EQ(QDir(m_folder->path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("movie.mov")});
    EXPECT_EQ(trash.entries().size(), trashedBefore);
}

TEST_F(ResultPlacementTest, KeepWritesBesideUnderTheNextFreeName)
{
    const QString holiday = original(QStringLiteral("holiday.jpg"));
    const auto settings = settingsWith(CompressionOriginalPolicy::keep);
    EXPECT_EQ(placedPath(place(newFile(QStringLiteral("holiday.jpg")), candidate(holiday), settings)),
              m_folder->filePath(QStringLiteral("holiday-compressed.jpg")));
    EXPECT_EQ(placedPath(place(newFile(QStringLiteral("holiday.jpg")), candidate(holiday), settings)),
              m_folder->filePath(QStringLiteral("holiday-compressed-2.jpg")));
    EXPECT_EQ(readAll(holiday), QByteArray("the original, larger"));
}

TEST_F(ResultPlacementTest, KeepUnderStillOnlyLeavesTheClip)
{
    const QString still = original(QStringLiteral("IMG_1.HEIC"));
    const QString clip = original(QStringLiteral("IMG_1.HEIC.qt"), "clip");
    const auto outcome = place(newFile(QStringLiteral("IMG_1.HEIC")), candidate(still),
                               settingsWith(CompressionOriginalPolicy::keep, PhotoTreatment::stillOnly));
    EXPECT_EQ(placedPath(outcome), m_folder->filePath(QStringLiteral("IMG_1-still.HEIC")));
    EXPECT_FALSE(std::get<ResultPlacement::Placed>(outcome).removedMotionClip);
    EXPECT_TRUE(QFile::exists(clip));
}

TEST_F(ResultPlacementTest, QuarantineHandsTheOriginalOverAndTakesItsName)
{
    installQuarantine();
    const QString holiday = original(QStringLiteral("holiday.jpg"));
    const auto which = candidate(holiday);
    const auto outcome = place(newFile(QStringLiteral("holiday.jpg")), which,
                               settingsWith(CompressionOriginalPolicy::quarantine));
    EXPECT_EQ(placedPath(outcome), holiday);
    EXPECT_EQ(readAll(holiday), kNewBytes);
    ASSERT_EQ(m_quarantined.size(), 1);
    EXPECT_EQ(m_quarantined.first().path, holiday);
    EXPECT_EQ(m_quarantined.first().kind, MediaKind::photo);
    EXPECT_EQ(m_quarantined.first().size, which.byteSize);
    EXPECT_EQ(m_quarantined.first().reason, QStringLiteral("Original of a file you compressed"));
    // Nothing of the staging is left behind.
    EXPECT_EQ(entriesOf(m_folder->path()), QStringList{QStringLiteral("holiday.jpg")});
}

TEST_F(ResultPlacementTest, NewExtensionTakesTheNextFreeNameBesideAnExistingFile)
{
    installQuarantine();
    const QString png = original(QStringLiteral("a.png"));
    original(QStringLiteral("a.jpeg"), "someone else's");
    const auto outcome = place(newFile(QStringLiteral("a.jpeg")), candidate(png),
                               settingsWith(CompressionOriginalPolicy::quarantine));
    EXPECT_EQ(placedPath(outcome), m_folder->filePath(QStringLiteral("a-2.jpeg")));
    EXPECT_EQ(readAll(m_folder->filePath(QStringLiteral("a.jpeg"))), QByteArray("someone else's"));
}

TEST_F(ResultPlacementTest, TheClipFollowsItsStillOnlyWhenAsked)
{
    const struct {
        const char *name;
        CompressionOriginalPolicy policy;
        PhotoTreatment treatment;
        bool includeClip;
        MediaKind kind;
        bool clipGoes;
    } cases[] = {
        {"delete, still only", CompressionOriginalPolicy::deletePermanently, PhotoTreatment::stillOnly, false,
         MediaKind::photo, true},
        {"trash, compress with clip", CompressionOriginalPolicy::trash, PhotoTreatment::compress, true, MediaKind::photo,
         true},
        {"trash, compress without clip", CompressionOriginalPolicy::trash, PhotoTreatment::compress, false,
         MediaKind::photo, false},
        {"a video never has a clip", CompressionOriginalPolicy::deletePermanently, PhotoTreatment::compress, true,
         MediaKind::video, false},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        m_placement.startRun();
        const QString name = test.kind == MediaKind::photo ? QStringLiteral("IMG_2.JPG") : QStringLiteral("IMG_2.mov");
        const QString still = original(name);
        const QString clip = original(name + QStringLiteral(".qt"), "clip");
        CompressionSettings settings = settingsWith(test.policy, test.treatment);
        settings.includeLivePhotoVideo = test.includeClip;
        const auto outcome = place(newFile(name), candidate(still, test.kind), settings);
        ASSERT_EQ(placedPath(outcome), still) << failureText(outcome).toStdString();
        EXPECT_EQ(readAll(still), kNewBytes);
        EXPECT_EQ(std::get<ResultPlacement::Placed>(outcome).removedMotionClip, test.clipGoes);
        EXPECT_EQ(QFile::exists(clip), !test.clipGoes);
        QFile::remove(still);
        QFile::remove(clip);
    }
}

TEST_F(ResultPlacementTest, TrashRecordsWhereTheOriginalCameFrom)
{
    const QString holiday = original(QStringLiteral("holiday.jpg"));
    ASSERT_EQ(placedPath(place(newFile(QStringLiteral("holiday.jpg")), candidate(holiday),
                               settingsWith(CompressionOriginalPolicy::trash))),
              holiday);
    const QString trash = vellomar::testing::testHomeDirectory() + QStringLiteral("/.local/share/Trash");
    QList<vellomar::platform::Trash::Entry> entries = vellomar::platform::Trash(trash).entries();
    entries.removeIf([&holiday](const auto &entry) { return entry.originalPath != holiday; });
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.first().originalPath, holiday);
    EXPECT_TRUE(entries.first().deletionDate.has_value());
    EXPECT_EQ(readAll(entries.first().path), QByteArray("the original, larger"));
    EXPECT_TRUE(QFile::exists(entries.first().infoPath));
}

TEST_F(ResultPlacementTest, FailuresThatLeaveTheOriginalInPlace)
{
    const QString holiday = original(QStringLiteral("holiday.jpg"));
    const QString access = QStringLiteral(
        "Vellomar can’t write into the folder holding holiday.jpg. Add that folder itself — drag the folder in, or "
        "pick it with Choose Files… — so the smaller version has somewhere to go.");
    {
        SCOPED_TRACE("keep into a folder that refuses writing");
        FaultPlan faults;
        faults.failOperation(FileOperation::Rename, m_scratch->path(), EACCES);
        EXPECT_EQ(failureText(place(newFile(QStringLiteral("holiday.jpg")), candidate(holiday),
                                    settingsWith(CompressionOriginalPolicy::keep))),
                  access);
    }
    {
        SCOPED_TRACE("no quarantine closure");
        m_placement.setQuarantineOriginal({});
        EXPECT_EQ(failureText(place(newFile(QStringLiteral("holiday.jpg")), candidate(holiday),
                                    settingsWith(CompressionOriginalPolicy::quarantine))),
                  QStringLiteral("Vellomar couldn’t write a smaller version of holiday.jpg."));
    }
    {
        SCOPED_TRACE("the Quarantine refuses");
        installQuarantine(ENOSPC);
        EXPECT_FALSE(failureText(place(newFile(QStringLiteral("holiday.jpg")), candidate(holiday),
                                       settingsWith(CompressionOriginalPolicy::quarantine)))
                         .isEmpty());
    }
    {
        SCOPED_TRACE("the Trash refuses");
        FaultPlan faults;
        faults.failOperation(FileOperation::Rename, holiday, EIO);
        EXPECT_FALSE(failureText(place(newFile(QStringLiteral("holiday.jpg")), candidate(holiday),
                                       settingsWith(CompressionOriginalPolicy::trash)))
                         .isEmpty());
    }
    {
        // Without the staged name written down, a death after the disposal could not be
        // repaired: nothing is disposed of.
        SCOPED_TRACE("the staged name cannot be written down");
        FaultPlan faults;
        faults.failOperation(FileOperation::Write, m_placement.journalPath(), ENOSPC);
        EXPECT_TRUE(failureText(place(newFile(QStringLiteral("holiday.jpg")), candidate(holiday),
                                      settingsWith(CompressionOriginalPolicy::deletePermanently)))
                        .contains(QString::fromLocal8Bit(std::strerror(ENOSPC))));
    }
    // In every case the original is as it was and no copy or staging file is left behind.
    EXPECT_EQ(readAll(holiday), QByteArray("the original, larger"));
    EXPECT_EQ(entriesOf(m_folder->path()), QStringList{QStringLiteral("holiday.jpg")});
}

// Staging the copy fails before anything of the user's was touched.
TEST_F(ResultPlacementTest, AFailedStagingLeavesTheOriginalUntouched)
{
    const QString holiday = original(QStringLiteral("holiday.jpg"));
    FaultPlan faults;
    faults.failOperation(FileOperation::Rename, m_scratch->path(), EIO);
    const auto outcome = place(newFile(QStringLiteral("holiday.jpg")), candidate(holiday),
                               settingsWith(CompressionOriginalPolicy::deletePermanently));
    EXPECT_FALSE(failureText(outcome).isEmpty());
    EXPECT_EQ(readAll(holiday), QByteArray("the original, larger"));
}

// The original is gone when the last rename fails: the copy must survive, in sight.
TEST_F(ResultPlacementTest, AFailedFinalRenameKeepsTheCopy)
{
    const QString holiday = original(QStringLiteral("holiday.jpg"));
    FaultPlan faults;
    faults.failOperation(FileOperation::Rename, QStringLiteral("/holiday-compressed.jpg"), EIO);
    const auto outcome = place(newFile(QStringLiteral("holiday.jpg")), candidate(holiday),
                               settingsWith(CompressionOriginalPolicy::trash));
    const QString message = failureText(outcome);
    EXPECT_TRUE(message.contains(QStringLiteral("The smaller version is kept as"))) << message.toStdString();
    EXPECT_FALSE(QFile::exists(holiday));
    const QStringList left = entriesOf(m_folder->path());
    ASSERT_EQ(left, QStringList{QStringLiteral("holiday-compressed.jpg")});
    EXPECT_TRUE(message.contains(left.first()));
    EXPECT_EQ(readAll(m_folder->filePath(left.first())), kNewBytes);
}

// The new file is taken by path only from Vellomar's own folders, judged by where the path
// leads: a user's file named as the new file, directly or through a link in the scratch folder
// that leads out, is never moved, and nothing of the user's is disposed of for it.
TEST_F(ResultPlacementTest, TheNewFileIsTakenOnlyFromVellomarsOwnFolders)
{
    const auto user = makeFolder();
    const QString document = fixtures::writeBytes(user->filePath(QStringLiteral("holiday.jpg")), "the user's photo");
    const QString out = m_scratch->filePath(QStringLiteral("out"));
    ASSERT_TRUE(QFile::link(user->path(), out));
    const QString throughLink = out + QStringLiteral("/holiday.jpg");
    ASSERT_EQ(readAll(throughLink), QByteArray("the user's photo"));
    const QString holiday = original(QStringLiteral("holiday.jpg"));
    for (const QString &handed : {document, throughLink}) {
        for (const auto policy : {CompressionOriginalPolicy::keep, CompressionOriginalPolicy::deletePermanently}) {
            SCOPED_TRACE(handed.toStdString() + (policy == CompressionOriginalPolicy::keep ? ", keep" : ", delete"));
            EXPECT_FALSE(failureText(place(handed, candidate(holiday), settingsWith(policy))).isEmpty());
            EXPECT_EQ(readAll(document), QByteArray("the user's photo"));
            EXPECT_EQ(entriesOf(user->path()), QStringList{QStringLiteral("holiday.jpg")});
            EXPECT_EQ(readAll(holiday), QByteArray("the original, larger"));
            EXPECT_EQ(entriesOf(m_folder->path()), QStringList{QStringLiteral("holiday.jpg")});
        }
    }
}

// The staged result is the file the placement moved out of the scratch folder, not whatever
// later stands at its name in the user's folder: a file put in its place while the original
// goes to the Trash is left where it is, under its name, and the row says so.
TEST_F(ResultPlacementTest, AFilePutInThePlaceOfTheStagedResultIsNotMoved)
{
    const QString holiday = original(QStringLiteral("holiday.jpg"));
    const QString beside = m_folder->filePath(QStringLiteral("holiday-compressed.jpg"));
    const auto elsewhere = makeFolder();
    bool swapped = false;
    const vellomar::platform::ScopedFaultHandler swap([&](FileOperation operation, const QString &path) {
        if (!swapped && operation == FileOperation::Rename && path == holiday) {
            swapped = true;
            // Renamed away rather than deleted, so its inode stays taken.
            EXPECT_TRUE(QFile::rename(beside, elsewhere->filePath(QStringLiteral("result.jpg"))));
            fixtures::writeBytes(beside, "someone else's");
        }
        return 0;
    });
    const QString message =
        failureText(place(newFile(QStringLiteral("holiday.jpg")), candidate(holiday), settingsWith(CompressionOriginalPolicy::trash)));
    ASSERT_TRUE(swapped);
    EXPECT_TRUE(message.contains(QStringLiteral("holiday-compressed.jpg"))) << message.toStdString();
    // The name holds someone else's file now, so the message does not send the user to it.
    EXPECT_FALSE(message.contains(QStringLiteral("smaller version is kept"))) << message.toStdString();
    EXPECT_EQ(readAll(beside), QByteArray("someone else's"));
    EXPECT_FALSE(QFile::exists(holiday));
    EXPECT_EQ(readAll(elsewhere->filePath(QStringLiteral("result.jpg"))), kNewBytes);
}

// A result that takes its original's very name while the original is deleted changes places
// with it in one step, so the folder never lacks the photo; where the file system cannot
// exchange two files (exFAT, some FUSE file systems: EINVAL) the result waits beside the
// original under a visible name until the original is gone, and the placement still succeeds.
TEST_F(ResultPlacementTest, DeletingTheOriginalNeverLeavesTheFolderWithoutThePhoto)
{
    for (const bool refuseExchange : {false, true}) {
        SCOPED_TRACE(refuseExchange ? "the file system refuses the exchange" : "the exchange is made");
        m_placement.startRun();
        const QString holiday = original(QStringLiteral("holiday.jpg"));
        // What the folder shows at each step that touches the photo's name or the result's.
        QList<QStringList> seenInFolder;
        bool refused = false;
        const QString folder = m_folder->path();
        vellomar::platform::ScopedFaultHandler steps([&](FileOperation operation, const QString &path) {
            if (operation != FileOperation::Rename && operation != FileOperation::Remove)
                return 0;
            if (!path.startsWith(folder))
                return 0;
            if (refuseExchange && !refused && operation == FileOperation::Rename
                && path.contains(QStringLiteral("/.holiday.compressed-"))) {
                refused = true;
                return EINVAL;
            }
            QStringList visible;
            for (const QString &name : entriesOf(folder))
                if (!name.startsWith(QLatin1Char('.')))
                    visible.append(name);
            seenInFolder.append(visible);
            return 0;
        });
        const auto outcome = place(newFile(QStringLiteral("holiday.jpg")), candidate(holiday),
                                   settingsWith(CompressionOriginalPolicy::deletePermanently));
        EXPECT_EQ(placedPath(outcome), holiday) << failureText(outcome).toStdString();
        EXPECT_EQ(readAll(holiday), kNewBytes);
        EXPECT_EQ(entriesOf(folder), QStringList{QStringLiteral("holiday.jpg")});
        const auto noted = StagedResultJournal::read(m_placement.journalPath());
        ASSERT_TRUE(noted.ok());
        for (const StagedResult &entry : noted.value())
            EXPECT_NE(entry.originalPath, holiday) << "the placement is still written down";
        EXPECT_EQ(refused, refuseExchange);
        ASSERT_FALSE(seenInFolder.isEmpty());
        for (const QStringList &visible : std::as_const(seenInFolder))
            EXPECT_FALSE(visible.isEmpty());
        if (refuseExchange) {
            EXPECT_TRUE(std::any_of(seenInFolder.cbegin(), seenInFolder.cend(), [](const QStringList &visible) {
                return visible.contains(QStringLiteral("holiday-compressed.jpg"));
            }));
        }
    }
}

// A clip queued beside its still is compressed into a file with the still's base name and
// content identifier; the still's row must not dispose of it.
TEST_F(ResultPlacementTest, AFileThisRunWroteIsNeverDisposedOf)
{
    const QByteArray identifier = "5E8B6A2C-1111-2222-3333-444455556666";
    const QString still = m_folder->filePath(QStringLiteral("IMG_3.JPG"));
    ASSERT_TRUE(fixtures::writeImage(still, fixtures::detailedImage(64, 48), "jpeg"));
    ASSERT_TRUE(fixtures::setExif(still, {{"Exif.Image.Make", "Apple"}},
                                  fixtures::appleMakerNote({{17, 2, cString(identifier)}})));
    fixtures::MovieSpec movie;
    movie.contentIdentifier = QString::fromLatin1(identifier);
    const QString clip = m_folder->filePath(QStringLiteral("IMG_3.MOV"));
    ASSERT_EQ(fixtures::writeMovie(clip, movie), QString());
    const QString newClip = m_scratch->filePath(QStringLiteral("IMG_3.mov"));
    ASSERT_EQ(fixtures::writeMovie(newClip, movie), QString());

    m_placement.startRun();
    const auto settings = settingsWith(CompressionOriginalPolicy::trash);
    const QString placedClip = placedPath(place(newClip, candidate(clip, MediaKind::video), settings));
    ASSERT_EQ(placedClip, m_folder->filePath(QStringLiteral("IMG_3.mov")));
    const auto outcome = place(newFile(QStringLiteral("IMG_3.JPG")), candidate(still), settings);
    EXPECT_EQ(placedPath(outcome), still);
    EXPECT_FALSE(std::get<ResultPlacement::Placed>(outcome).removedMotionClip);
    EXPECT_TRUE(QFile::exists(placedClip));
}

// What a run placed is protected at the gate until the run ends: no engine sharing the gate
// can take it away meanwhile.
TEST_F(ResultPlacementTest, ARunsOutputsAreProtectedUntilItEnds)
{
    const QString holiday = original(QStringLiteral("holiday.jpg"));
    m_placement.startRun();
    const QString placed = placedPath(place(newFile(QStringLiteral("holiday.jpg")), candidate(holiday),
                                            settingsWith(CompressionOriginalPolicy::keep)));
    ASSERT_FALSE(placed.isEmpty());
    const auto &gate = *m_placement.removalGate();
    EXPECT_TRUE(gate.protection(placed).has_value());
    const vellomar::core::RemovalOutcome refused = gate.deletePermanently({placed, std::nullopt});
    EXPECT_EQ(refused.kind, vellomar::core::RemovalOutcome::Kind::refusedProtected);
    EXPECT_TRUE(QFile::exists(placed));

    m_placement.endRun();
    EXPECT_FALSE(gate.protection(placed).has_value());
    EXPECT_FALSE(gate.protection(holiday).has_value());
}

// Disposing of an original is file work (a Trash move across file systems copies the whole
// file): while it is held up, the main thread goes on serving events. The first effect on the
// original is held until the test has seen a queued call served; were it on the main thread,
// it would wait out its limit instead of being released.
TEST_F(ResultPlacementTest, DisposingOfTheOriginalLeavesTheMainThreadFree)
{
    struct Case {
        const char *name;
        CompressionOriginalPolicy policy;
        QString file;
    };
    // Each policy's first effect on the original is a rename: into the Trash, into the
    // Quarantine, or aside before it is deleted.
    const Case cases[] = {
        {"to the Trash", CompressionOriginalPolicy::trash, QStringLiteral("trashed.jpg")},
        {"into the Quarantine", CompressionOriginalPolicy::quarantine, QStringLiteral("quarantined.jpg")},
        {"deleted for good", CompressionOriginalPolicy::deletePermanently, QStringLiteral("deleted.jpg")},
    };
    installQuarantine();
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        const QString holiday = original(test.file);
        std::atomic<bool> held{false};
        std::atomic<bool> releasedInTime{false};
        QSemaphore release;
        const vellomar::platform::ScopedFaultHandler holdFirstEffect(
            [&](FileOperation operation, const QString &path) {
                if (operation == FileOperation::Rename && path == holiday && !held.exchange(true))
                    releasedInTime = release.tryAcquire(1, 5000);
                return 0;
            });

        std::optional<ResultPlacement::Outcome> outcome;
        const auto seen = vellomar::platform::fileIdentity(holiday);
        ASSERT_TRUE(seen.has_value());
        m_placement.place(newFile(test.file), candidate(holiday), settingsWith(test.policy), *seen,
                          [&outcome](const ResultPlacement::Outcome &done) { outcome = done; });
        bool served = false;
        QMetaObject::invokeMethod(&m_context, [&served] { served = true; }, Qt::QueuedConnection);
        EXPECT_TRUE(QTest::qWaitFor([&served] { return served; }, 10000));
        EXPECT_TRUE(QTest::qWaitFor([&held] { return held.load(); }, 10000));
        release.release();

        EXPECT_TRUE(QTest::qWaitFor([&outcome] { return outcome.has_value(); }, 10000));
        EXPECT_TRUE(releasedInTime.load());
        ASSERT_TRUE(outcome.has_value());
        EXPECT_EQ(placedPath(*outcome), holiday);
        EXPECT_EQ(readAll(holiday), kNewBytes);
    }
    EXPECT_EQ(m_quarantined.size(), 1);
}
