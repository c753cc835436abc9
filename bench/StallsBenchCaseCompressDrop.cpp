// The stalls benchmark's Compress drop: a folder of 200,000 photos dropped on the Compress
// screen, until every one is a row of the queue and the screen has painted it.
#include "StallsBenchCases.h"

#include "BenchApp.h"
#include "FrameCounter.h"
#include "StallsBenchData.h"
#include "app/ContentView.h"
#include "compress/CompressionController.h"
#include "compress/screens/CompressDropZone.h"
#include "state/AppState.h"

#include <QElapsedTimer>
#include <QMimeData>
#include <QUrl>

#include <memory>
#include <optional>

namespace vellomar::bench::stalls {
namespace {

// The rows of the queue are compared with this number exactly, so the folder must yield one row
// for each photo written.
constexpr int kPhotos = 200000;

} // namespace

// Writes the photos, starts the state, brings up the Compress screen and hands its drop zone the
// folder. A failed step before the drop returns at once with nothing but the reason in `detail`.
CaseOutcome dropFolderOnCompress(CaseContext &context)
{
    CaseOutcome outcome;
    const QString folder = context.home + QStringLiteral("/Pictures/Trip");
    if (!writeSparsePhotos(folder, kPhotos)) {
        outcome.detail = QStringLiteral("could not write the photos");
        return outcome;
    }
    const std::unique_ptr<app::AppState> state = startState();
    if (!state) {
        outcome.detail = QStringLiteral("the state never loaded");
        return outcome;
    }
    app::ContentView content(*state);
    FrameCounter frames(&content);
    content.resize(1280, 800);
    content.show();
    // The result is not looked at: after a timeout the zone is missing and the lookup below
    // reports it.
    serveUntil([&] { state->setSelectedSection(app::AppSection::compress); },
               [&] { return frames.frames() > 0 && content.findChild<compress::screens::CompressDropZone *>(); }, 10000);
    auto *zone = content.findChild<compress::screens::CompressDropZone *>(QStringLiteral("compressDropZone"));
    if (!zone) {
        outcome.detail = QStringLiteral("the Compress screen is not shown");
        return outcome;
    }
    const compress::CompressionController &engine = state->compression();
    QMimeData dropped;
    // One URL, the folder's own: finding the photos inside it is part of what is measured.
    dropped.setUrls({QUrl::fromLocalFile(folder)});

    StallMeter meter(&context.application);
    QElapsedTimer wall;
    meter.start();
    wall.start();
    std::optional<qint64> firstRowMs;
    std::optional<int> framesWithEveryRow;
    const bool done = serveUntil([&] { zone->addDropped(dropped); },
                                 [&] {
                                     // This condition is polled, so the time is that of the first
                                     // poll that saw a row.
                                     if (!firstRowMs && !engine.outcomes().isEmpty())
                                         firstRowMs = wall.elapsed();
                                     // Noted once, when the queue is full. If 40 frames were
                                     // painted by then, the wait ends at 41: a frame painted after
                                     // the last row came.
                                     if (!framesWithEveryRow && engine.outcomes().size() == kPhotos)
                                         framesWithEveryRow = frames.frames();
                                     return framesWithEveryRow && frames.frames() > *framesWithEveryRow;
                                 },
                                 kBenchLongWaitMs);
    // The meter and the clock both still run here, so these 300 ms are part of `flowMs`.
    serveFor(300);
    meter.stop();
    outcome.ok = done;
    outcome.stallMs = meter.stallMs();
    outcome.flowMs = double(wall.nsecsElapsed()) / 1e6;
    outcome.worstGap = meter.worstGapEvents();
    outcome.detail = QStringLiteral("%1 photos in 200 folders, %2 rows; the first after %3 ms")
        .arg(kPhotos)
        .arg(engine.outcomes().size())
        .arg(firstRowMs.value_or(-1));
    // A time of -1 ms in the detail means that no row was ever seen.
    return outcome;
}

} // namespace vellomar::bench::stalls
