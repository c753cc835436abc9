// The Quarantine screen opened for the first time with a video focused: the detail pane's
// inline player loads the media backend, prepares the file and shows its first frame. Each
// run has a fresh home, so GStreamer also builds its plugin registry: the first showing after
// an installation or an upgrade.
#include "StallsBenchCases.h"
#include "StallsBenchData.h"
#include "StallsBenchFlow.h"
#include "CompressBenchFixtures.h"

#include "core/files/QuarantineManifest.h"
#include "core/quarantine/QuarantineStore.h"
#include "previews/FirstFramePoster.h"
#include "previews/InlineMediaPreview.h"
#include "previews/MediaPlayerModel.h"
#include "quarantine/QuarantineView.h"

#include <QFile>
#include <QFileInfo>

#include <optional>

namespace vellomar::bench::stalls {
namespace {

using namespace flow;

// A 5-second 1920 × 1080 clip at 30 frames a second with stereo sound, as a phone or camera
// writes one.
bool writeClip(const QString &path)
{
    return bench::writeClip(path, ClipShape{1920, 1080, 30, 5, 12'000'000, 0});
}

} // namespace

CaseOutcome quarantineVideoFirstShown(CaseContext &context)
{
    constexpr int kRecords = 2000;
    QString storeHome;
    QString manifestPath;
    {
        const core::QuarantineStore probe;
        storeHome = probe.homePath();
        manifestPath = probe.manifestPath();
    }
    QList<core::QuarantineRecord> records
        = writeQuarantine(storeHome, manifestPath, context.home + QStringLiteral("/Pictures"), kRecords);
    if (records.isEmpty())
        return failed(QStringLiteral("could not write the Quarantine"));
    // The newest record, the one the screen focuses first, is a video.
    core::QuarantineRecord &video = records.last();
    video.fileName = QStringLiteral("Holiday.mov");
    video.originalPath = QFileInfo(video.originalPath).path() + QStringLiteral("/Holiday.mov");
    QFile::remove(video.quarantinePath);
    video.quarantinePath = storeHome + QLatin1Char('/') + core::QuarantineStore::defaultStoreName(video.id, video.fileName);
    video.kindRaw = QStringLiteral("video");
    if (!writeClip(video.quarantinePath))
        return failed(QStringLiteral("could not write the video (needs libx264)"));
    video.byteSize = QFileInfo(video.quarantinePath).size();
    if (!core::QuarantineManifest::write(records, manifestPath).ok())
        return failed(QStringLiteral("could not write the manifest"));
    auto state = startState();
    if (!state || state->quarantine().size() != kRecords)
        return failed(QStringLiteral("the state did not load the Quarantine"));
    Window window(*state);

    Measurement measurement(context.application);
    const auto player = [&window]() -> previews::InlineMediaPreview * {
        auto *preview = window.content.findChild<previews::InlineMediaPreview *>(QStringLiteral("quarantineDetailPreview"));
        return preview && preview->isVisible() ? preview : nullptr;
    };
    const auto firstFrameShown = [&player] {
        const auto *poster = player() ? player()->findChild<previews::FirstFramePoster *>() : nullptr;
        return poster && poster->isVisible() && !poster->frame().isNull();
    };
    const bool done = serveUntil([&] { state->setSelectedSection(app::AppSection::quarantine); },
                                 [&] { return player() && player()->model().player() && firstFrameShown(); }, kLongWaitMs);
    // What the first showing starts (thumbnails, the player's first frame) is measured too.
    serveFor(1500);
    CaseOutcome outcome = measurement.finish(done);
    const auto *screen = window.screen<quarantine::QuarantineView>();
    const std::optional<core::QuarantineRecord> focused = screen ? screen->focusedRecord() : std::nullopt;
    outcome.detail = QStringLiteral("%1 records; focused %2; player %3; first frame %4")
                         .arg(kRecords)
                         .arg(focused ? focused->fileName : QStringLiteral("nothing"))
                         .arg(player() && player()->model().player() ? QStringLiteral("ready") : QStringLiteral("not made"))
                         .arg(firstFrameShown() ? QStringLiteral("shown") : QStringLiteral("not shown"));
    return outcome;
}

} // namespace vellomar::bench::stalls
