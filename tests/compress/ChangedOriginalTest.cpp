// An original saved over while it is being compressed must never be the one disposed of: the
// save-over happens from another thread at a step between the encoder's read and the disposal.
#include "CompressTestSupport.h"

#include "platform/FaultInjection.h"
#include "platform/FileEffects.h"
#include "platform/FileOps.h"
#include "platform/Trash.h"

#include <QPromise>
#include <QSaveFile>

#include <gtest/gtest.h>

#include <thread>

using namespace vellomar::compress;
using namespace vellomar::compress::testing;
using vellomar::core::MediaKind;
using vellomar::platform::FileOperation;
namespace fixtures = vellomar::media::testing;

namespace {

const QByteArray kNewVersion = "the version the user saved during the run";

// Writes a new version beside the file and renames it over, as an editor saves.
void saveOver(const QString &path)
{
    QSaveFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kNewVersion);
    ASSERT_TRUE(file.commit());
}

QString movie(const QString &path)
{
    fixtures::MovieSpec spec;
    spec.width = 1280;
    spec.height = 720;
    spec.frames = 12;
    EXPECT_EQ(fixtures::writeMovie(path, spec), QString());
    return path;
}

struct Case {
    const char *name;
    CompressionOriginalPolicy policy;
    MediaKind kind;
};

void PrintTo(const Case &test, std::ostream *os)
{
    *os << test.name;
}

class ChangedOriginalTest : public ::testing::TestWithParam<Case> {};

} // namespace

TEST_P(ChangedOriginalTest, TheNewVersionStaysAndTheSmallerOneIsKeptBeside)
{
    const Case test = GetParam();
    auto folder = makeFolder();
    auto quarantine = makeFolder();
    auto trashRoot = makeFolder();
    const bool photo = test.kind == MediaKind::photo;
    const QString original = photo ? writePhoto(folder->filePath(QStringLiteral("harbour.jpg")), 640, 480)
                                   : movie(folder->filePath(QStringLiteral("harbour.mp4")));

    CompressionSettings settings = settingsWith(test.policy);
    settings.videoPreset = VideoCompressionPreset::p480; // below the movie's size, so it is exported
    CompressionController controller(settings);
    const vellomar::platform::Trash trash(trashRoot->path());
    controller.setTrash(trash);
    int quarantined = 0;
    controller.setQuarantineOriginal([&](const QString &path, MediaKind, int64_t, const QString &,
                                         const vellomar::platform::FileIdentity &) {
        ++quarantined;
        QPromise<vellomar::platform::Status> promise;
        promise.start();
        promise.addResult(vellomar::platform::moveFile(path, quarantine->filePath(QStringLiteral("taken"))));
        promise.finish();
        return promise.future();
    });
    controller.add({original});

    // The dates are copied onto the proven new file in the scratch folder: the encoder has read
    // the original by then, and nothing has been disposed of yet.
    std::atomic<int> saves = 0;
    const vellomar::platform::ScopedFaultHandler handler([&](FileOperation operation, const QString &path) {
        if (operation == FileOperation::SetAttributes && path.contains(QStringLiteral("Vellomar-compress-"))
            && saves.fetch_add(1) == 0)
            std::thread([&original] { saveOver(original); }).join();
        return 0;
    });
    ASSERT_TRUE(runToEnd(controller));
    const CompressionOutcome row = controller.outcomes().first();
    ASSERT_EQ(saves.load(), 1) << row.statusText().toStdString();
    EXPECT_EQ(row.status.kind, CompressionStatus::Kind::failed) << row.statusText().toStdString();
    EXPECT_TRUE(row.statusText().contains(QStringLiteral("changed while compressing"))) << row.statusText().toStdString();
    // The saved version is where the user left it, and went nowhere else.
    EXPECT_EQ(readAll(original), kNewVersion);
    EXPECT_EQ(quarantined, 0);
    EXPECT_TRUE(entriesOf(quarantine->path()).isEmpty());
    EXPECT_TRUE(entriesOf(trash.filesFolder()).isEmpty());
    // The smaller version of what was read sits beside it under a visible name, and nothing
    // hidden is left.
    const QString kept = folder->filePath(photo ? QStringLiteral("harbour-compressed.jpg")
                                                : QStringLiteral("harbour-compressed.mp4"));
    EXPECT_EQ(entriesOf(folder->path()),
              (QStringList{QFileInfo(kept).fileName(), QFileInfo(original).fileName()}));
    EXPECT_GT(QFileInfo(kept).size(), 0);
    EXPECT_TRUE(row.statusText().contains(QFileInfo(kept).fileName())) << row.statusText().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    PoliciesAndKinds, ChangedOriginalTest,
    ::testing::Values(Case{"photoToTrash", CompressionOriginalPolicy::trash, MediaKind::photo},
                      Case{"photoDeleted", CompressionOriginalPolicy::deletePermanently, MediaKind::photo},
                      Case{"photoQuarantined", CompressionOriginalPolicy::quarantine, MediaKind::photo},
                      Case{"videoToTrash", CompressionOriginalPolicy::trash, MediaKind::video},
                      Case{"videoDeleted", CompressionOriginalPolicy::deletePermanently, MediaKind::video},
                      Case{"videoQuarantined", CompressionOriginalPolicy::quarantine, MediaKind::video}),
    [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });
