// The Quarantine screen opened for the first time with a video focused: the detail pane's
// inline player loads the media backend, prepares the file and shows its first frame. Each
// run has a fresh home, so GStreamer also builds its plugin registry: the first showing after
// an installation or an upgrade.
//
// And stepping through videos in the Quarantine without playing them: each one's player is
// made and its first frame shown, then dropped for the next.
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
#include <QUuid>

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

// Rewrites `record` as the video at `clip`, stored in the Quarantine under `fileName`.
bool makeVideo(core::QuarantineRecord &record, const QString &storeHome, const QString &clip, const QString &fileName)
{
    record.fileName = fileName;
    record.originalPath = QFileInfo(record.originalPath).path() + QLatin1Char('/') + fileName;
    QFile::remove(record.quarantinePath);
    record.quarantinePath = storeHome + QLatin1Char('/') + core::QuarantineStore::defaultStoreName(record.id, fileName);
    record.kindRaw = QStringLiteral("video");
    if (!QFile::copy(clip, record.quarantinePath))
        return false;
    record.byteSize = QFileInfo(record.quarantinePath).size();
    return true;
}

// `count` records in Vellomar's own Quarantine, with their stored files, and where it is.
struct SeededQuarantine {
    QString home;
    QString manifestPath;
    QList<core::QuarantineRecord> records;
};

std::optional<SeededQuarantine> seedQuarantine(const CaseContext &context, int count)
{
    SeededQuarantine seeded;
    {
        const core::QuarantineStore probe;
        seeded.home = probe.homePath();
        seeded.manifestPath = probe.manifestPath();
    }
    seeded.records = writeQuarantine(seeded.home, seeded.manifestPath, context.home + QStringLiteral("/Pictures"), count);
    if (seeded.records.isEmpty())
        return std::nullopt;
    return seeded;
}

// The detail pane's player when it is shown for `storedPath`, ready and with its first frame.
bool shownReady(const Window &window, const QString &storedPath)
{
    auto *preview = window.content.findChild<previews::InlineMediaPreview *>(QStringLiteral("quarantineDetailPreview"));
    if (!preview || !preview->isVisible() || preview->path() != storedPath || !preview->model().player())
        return false;
    const auto *poster = preview->findChild<previews::FirstFramePoster *>();
    return poster && poster->isVisible() && !poster->frame().isNull();
}

} // namespace

CaseOutcome quarantineVideosSteppedThrough(CaseContext &context)
{
    constexpr int kRecords = 2000;
    constexpr int kVideos = 12;
    constexpr int kDwellMs = 400;
    std::optional<SeededQuarantine> seeded = seedQuarantine(context, kRecords);
    if (!seeded)
        return failed(QStringLiteral("could not write the Quarantine"));
    QList<core::QuarantineRecord> &records = seeded->records;
    const QString clip = context.root + QStringLiteral("/clip.mov");
    if (!writeClip(clip))
        return failed(QStringLiteral("could not write the video (needs libx264)"));
    // The newest records, the first the screen lists, are the videos.
    QList<core::QuarantineRecord> videos;
    for (int i = 0; i < kVideos; ++i) {
        core::QuarantineRecord &record = records[records.size() - 1 - i];
        if (!makeVideo(record, seeded->home, clip, QStringLiteral("Clip_%1.mov").arg(i + 1, 2, 10, QLatin1Char('0'))))
            return failed(QStringLiteral("could not place the videos"));
        videos.append(record);
    }
    if (!core::QuarantineManifest::write(records, seeded->manifestPath).ok())
        return failed(QStringLiteral("could not write the manifest"));
    auto state = startState();
    if (!state || state->quarantine().size() != kRecords)
        return failed(QStringLiteral("the state did not load the Quarantine"));
    Window window(*state);
    state->setSelectedSection(app::AppSection::quarantine);
    auto *screen = window.screen<quarantine::QuarantineView>();
    if (!screen || !serveUntil([&] { return !screen->isArranging() && !screen->visibleIDs().isEmpty(); }, kLongWaitMs))
        return failed(QStringLiteral("the Quarantine never showed its rows"));
    screen->handleItemClick(videos.first().id, Qt::NoModifier);
    if (!serveUntil([&] { return shownReady(window, videos.first().quarantinePath); }, kLongWaitMs))
        return failed(QStringLiteral("the first video's player never became ready"));
    serveFor(kDwellMs);

    // Measured from here: the first showing (the backend's load, the screen's first layout) is
    // the other case's.
    Measurement measurement(context.application);
    int ready = 1;
    for (int i = 1; i < videos.size(); ++i) {
        screen->handleItemClick(videos.at(i).id, Qt::NoModifier);
        if (serveUntil([&] { return shownReady(window, videos.at(i).quarantinePath); }, 10000))
            ++ready;
        serveFor(kDwellMs);
    }
    // Off the videos: the last player goes too.
    screen->handleItemClick(records.first().id, Qt::NoModifier);
    serveFor(kDwellMs);
    CaseOutcome outcome = measurement.finish(ready == videos.size());
    outcome.detail = QStringLiteral("%1 videos of 1920 × 1080 stepped through, %2 ms on each; %3 shown ready")
                         .arg(videos.size())
                         .arg(kDwellMs)
                         .arg(ready);
    return outcome;
}

CaseOutcome quarantineVideoFirstShown(CaseContext &context)
{
    constexpr int kRecords = 2000;
    std::optional<SeededQuarantine> seeded = seedQuarantine(context, kRecords);
    if (!seeded)
        return failed(QStringLiteral("could not write the Quarantine"));
    // The newest record, the one the screen focuses first, is a video.
    const QString clip = context.root + QStringLiteral("/clip.mov");
    if (!writeClip(clip))
        return failed(QStringLiteral("could not write the video (needs libx264)"));
    if (!makeVideo(seeded->records.last(), seeded->home, clip, QStringLiteral("Holiday.mov")))
        return failed(QStringLiteral("could not place the video"));
    if (!core::QuarantineManifest::write(seeded->records, seeded->manifestPath).ok())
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
