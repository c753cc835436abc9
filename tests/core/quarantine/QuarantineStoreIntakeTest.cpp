// Quarantining many files in one call notes their arrivals a stretch at a time, at the place
// each is planned to go, and writes the manifest part-way through a long list. The process
// ending at any of those steps must still be repaired at the next start.
#include "core/files/QuarantineManifest.h"
#include "core/quarantine/QuarantineIntent.h"
#include "core/quarantine/QuarantineStore.h"
#include "platform/FaultInjection.h"

#include "core/files/QuarantineTestSupport.h"

#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <optional>

using namespace vellomar;
using namespace vellomar::core;
using quarantine_test::snapshot;
using quarantine_test::writeFile;

namespace {

struct Intake {
    QTemporaryDir dir;
    std::unique_ptr<QuarantineStore> store;
    QList<MediaItem> items;

    Intake()
    {
        EXPECT_TRUE(QuarantineStore::setConfiguredFolderPath(std::nullopt).ok());
        store = std::make_unique<QuarantineStore>(path("store"));
    }
    QString path(const QString &relative) const { return dir.filePath(relative); }
    void addItem(const QString &relative)
    {
        const QByteArray contents = relative.toUtf8();
        writeFile(path(relative), contents);
        items.append(MediaItem{.path = path(relative), .byteSize = contents.size()});
    }
    QList<QuarantineRecord> manifest() const
    {
        auto read = QuarantineManifest::read(store->manifestPath());
        EXPECT_TRUE(read.ok());
        return read.ok() ? read.value() : QList<QuarantineRecord>{};
    }
    // Every file, by contents, wherever it lies (the manifest and the note left out).
    QStringList contents() const
    {
        QStringList all;
        for (const QByteArray &bytes : snapshot(dir.path(), {"manifest.json", "manifest-intent.json"}))
            all.append(QString::fromUtf8(bytes));
        all.sort();
        return all;
    }
};

// Every listed file exists, and every file in `folders` is listed exactly once.
void expectDiskAndManifestAgree(const Intake &intake, const QStringList &folders)
{
    QStringList listed;
    for (const QuarantineRecord &record : intake.manifest()) {
        EXPECT_TRUE(QFileInfo::exists(record.quarantinePath)) << record.quarantinePath.toStdString();
        listed.append(QFileInfo(record.quarantinePath).canonicalFilePath());
    }
    for (const QString &folder : folders)
        for (const QFileInfo &info : QDir(intake.path(folder)).entryInfoList(QDir::Files | QDir::Hidden)) {
            if (info.fileName() == "manifest.json" || info.fileName() == "manifest-intent.json")
                continue;
            EXPECT_EQ(listed.count(info.canonicalFilePath()), 1) << info.filePath().toStdString();
        }
}

// The steps of one uninterrupted run, in order.
QList<std::pair<platform::FileOperation, QString>> stepsOf(const std::function<void(Intake &)> &prepare)
{
    Intake intake;
    prepare(intake);
    QList<std::pair<platform::FileOperation, QString>> steps;
    {
        platform::ScopedFaultHandler watch([&steps](platform::FileOperation operation, const QString &path) {
            steps.append({operation, path});
            return 0;
        });
        EXPECT_TRUE(intake.store->quarantineItems(intake.items, "r", std::nullopt, QuarantineSource::duplicates).ok());
    }
    return steps;
}

// Ends the process at step `end` of quarantining the prepared items, starts again and repairs.
void interruptAndRecover(const std::function<void(Intake &)> &prepare, int end, const QStringList &storeFolders)
{
    SCOPED_TRACE("ended at step " + std::to_string(end));
    Intake intake;
    prepare(intake);
    const QStringList before = intake.contents();
    {
        int steps = 0;
        platform::ScopedFaultHandler dead([&](platform::FileOperation, const QString &) {
            return ++steps >= end ? EIO : 0;
        });
        (void)intake.store->quarantineItems(intake.items, "r", std::nullopt, QuarantineSource::duplicates);
    }
    intake.store = std::make_unique<QuarantineStore>(intake.path("store"));
    ASSERT_TRUE(intake.store->recoverInterruptedChanges().ok());
    expectDiskAndManifestAgree(intake, storeFolders);
    EXPECT_FALSE(QFileInfo::exists(intake.path("store/manifest-intent.json")));
    EXPECT_EQ(intake.contents(), before);
}

TEST(QuarantineIntakeTest, ALongListEndedAroundItsManifestWritePartWayIsRepairedAtTheNextStart)
{
    // One stretch of notes more than the manifest is written after.
    const qsizetype count = QuarantineIntent::kMostPendingChanges + 8;
    const auto prepare = [count](Intake &intake) {
        for (qsizetype i = 0; i < count; ++i)
            intake.addItem(QStringLiteral("user/IMG_%1.jpg").arg(i));
    };
    const auto steps = stepsOf(prepare);
    // The first step from `from` on a path naming `file` (of `operation` when given); step
    // numbers count from 1, 0 when there is none.
    const auto firstFrom = [&steps](int from, const char *file,
                                    std::optional<platform::FileOperation> operation = std::nullopt) {
        for (int i = std::max(from, 1); i <= steps.size(); ++i)
            if ((!operation || steps.at(i - 1).first == *operation) && steps.at(i - 1).second.contains(file))
                return i;
        return 0;
    };
    const int manifestWrite = firstFrom(1, "manifest.json");
    const int manifestInPlace = firstFrom(manifestWrite, "manifest.json", platform::FileOperation::Rename);
    const int nextNote = firstFrom(manifestInPlace, "manifest-intent.json");
    const int nextNoteInPlace = firstFrom(nextNote, "manifest-intent.json", platform::FileOperation::Rename);
    const int nextMove = firstFrom(nextNoteInPlace, "/user/", platform::FileOperation::Rename);
    const int moveAfterIt = firstFrom(nextMove + 1, "/user/", platform::FileOperation::Rename);
    ASSERT_GT(manifestWrite, count) << "the manifest was not written part-way";
    ASSERT_GT(nextNoteInPlace, nextNote);
    // Both moves belong to the stretch after the part-way write.
    ASSERT_LT(moveAfterIt, firstFrom(nextNoteInPlace, "manifest.json", platform::FileOperation::Write));
    // The last move before the write, the write begun and all but in place, the next note begun
    // and all but in place, the first move after it failed, and done.
    for (const int end : {manifestWrite - 1, manifestWrite, manifestInPlace, nextNote, nextNoteInPlace, nextMove,
                          moveAfterIt})
        interruptAndRecover(prepare, end, {"store"});
}

TEST(QuarantineIntakeTest, SameNamedFilesPlannedForOnePlaceInAChosenFolderAreRepairedAtAnyStep)
{
    // Both are planned for "chosen/x.jpg"; the second goes to "x-2.jpg" and must be noted there.
    const auto prepare = [](Intake &intake) {
        intake.store->setFilesRootPath(intake.path("chosen"));
        QDir().mkpath(intake.path("chosen"));
        intake.addItem("user/a/x.jpg");
        intake.addItem("user/b/x.jpg");
    };
    const qsizetype steps = stepsOf(prepare).size();
    ASSERT_GT(steps, 0);
    for (int end = 1; end <= steps; ++end)
        interruptAndRecover(prepare, end, {"store", "chosen"});
}

} // namespace
