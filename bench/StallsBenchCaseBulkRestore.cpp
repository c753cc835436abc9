// The stalls benchmark's bulk restore at the sizes an auto-clean leaves: 1,800 records restored
// from a selection, then the 3,300 left with "Restore all", the list and the detail pane shown.
#include "StallsBenchCases.h"

#include "BenchApp.h"
#include "FrameCounter.h"
#include "StallsBenchData.h"
#include "app/ContentView.h"
#include "core/quarantine/QuarantineStore.h"
#include "quarantine/QuarantineListModel.h"
#include "quarantine/QuarantineListView.h"
#include "quarantine/QuarantineView.h"
#include "state/AppState.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <memory>

namespace vellomar::bench::stalls {
namespace {

// Thirty minutes, 1,800,000 ms. When it passes, serveUntil returns false and the figures gathered
// so far are still reported.
constexpr int kWaitMs = 30 * 60 * 1000;
constexpr int kFirstRun = 1800;
// With kFirstRun this makes the 5,100 records written up front. The title of bulkRestoreCase
// spells out both numbers, so change them together.
constexpr int kSecondRun = 3300;

struct RunFigures {
    bool ok = false;
    double stallMs = 0;
    QString worstGap;
    // The longest a row stayed listed after the store said its file was back.
    double longestListedAfterRestoreMs = 0;
    // Watch ticks at which the frame counter had moved, so several frames between two ticks count
    // as one.
    int frames = 0;
    // Frames painted with no row while records were left.
    int blankFrames = 0;
};

// Restores `ids` with `start` and measures until the run is over and the rows are arranged.
RunFigures measureRun(TimedApplication &application, app::AppState &state, quarantine::QuarantineView &screen,
                      FrameCounter &frames, qsizetype remaining, const std::function<void()> &start)
{
    RunFigures figures;
    // When each file came back, by `clock`; an entry leaves once its row is gone from the list.
    QHash<QUuid, qint64> restoredAt;
    QElapsedTimer clock;
    clock.start();
    // Connected before the run starts so no restore is missed. The lambda holds references to
    // locals, so the connection is cut before this function returns.
    QMetaObject::Connection restored = QObject::connect(
        &state.quarantineService(), &app::QuarantineService::restoredFromQuarantine,
        [&](const core::QuarantineRecord &record) { restoredAt.insert(record.id, clock.nsecsElapsed()); });
    // Each 5 ms: the rows still listed whose files are back, and whether the list shows rows.
    int lastFrames = frames.frames();
    QTimer watch;
    watch.setInterval(2);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const quarantine::QuarantineListModel &rows = screen.listView()->recordModel();
        // erase() already gives the next entry, so only the branch that keeps one steps forward.
        for (auto it = restoredAt.begin(); it != restoredAt.end();) {
            if (rows.rowOf(it.key()) >= 0) {
                ++it;
                continue;
            }
            // Taken at the first tick that finds the row gone: a file back at 40 ms whose row is
            // missing at the 52 ms tick counts as 12 ms.
            figures.longestListedAfterRestoreMs
                = std::max(figures.longestListedAfterRestoreMs, double(clock.nsecsElapsed() - it.value()) / 1e6);
            it = restoredAt.erase(it);
        }
        if (frames.frames() != lastFrames) {
            lastFrames = frames.frames();
            ++figures.frames;
            // An empty list is right once no records are left, as at the end of the second run, so
            // that is not counted as blank.
            if (!state.quarantine().isEmpty() && (!screen.listView()->isVisible() || rows.rowCount() == 0))
                ++figures.blankFrames;
        }
    });
    watch.start();

    StallMeter meter(&application);
    meter.start();
    // `start` runs inside the loop with the meter already ticking, so time it holds the thread
    // itself counts as a stall.
    figures.ok = serveUntil(start,
                            [&] {
                                // Idle can also hold before the run has begun, so the record count
                                // must match too: 3,300 after the first run, 0 after the second. A
                                // record that stays behind keeps this false until the time limit.
                                return state.quarantineBulk().kind == core::QuarantineBulkProgress::Kind::idle
                                    && state.quarantine().size() == remaining && !screen.isArranging();
                            },
                            kWaitMs);
    // The meter keeps running here, so work that follows the last restore is measured too.
    serveFor(500);
    meter.stop();
    watch.stop();
    QObject::disconnect(restored);
    figures.stallMs = meter.stallMs();
    figures.worstGap = meter.worstGapEvents();
    return figures;
}

// Both runs share one state and screen, so the second starts from what the first left.
CaseOutcome bulkRestore(CaseContext &context)
{
    CaseOutcome outcome;
    const int total = kFirstRun + kSecondRun;
    QString storeHome;
    QString manifestPath;
    {
        // Only asked for its paths, and gone before the records are written and the state starts.
        const core::QuarantineStore probe;
        storeHome = probe.homePath();
        manifestPath = probe.manifestPath();
    }
    // Written before startState(), because the state is expected to have loaded them when it
    // returns.
    const QList<core::QuarantineRecord> records
        = writeQuarantine(storeHome, manifestPath, context.home + QStringLiteral("/Pictures"), total);
    if (records.isEmpty()) {
        outcome.detail = QStringLiteral("could not write the Quarantine");
        return outcome;
    }
    const std::unique_ptr<app::AppState> state = startState();
    if (!state || state->quarantine().size() != total) {
        outcome.detail = QStringLiteral("the state did not load the Quarantine");
        return outcome;
    }

    // Declared after `state`, which it refers to, so it is destroyed first.
    app::ContentView content(*state);
    FrameCounter frames(&content);
    content.resize(1280, 800);
    content.show();
    // The result is not used; the same conditions are checked again below.
    serveUntil([&] { state->setSelectedSection(app::AppSection::quarantine); },
               [&] {
                   const auto *screen = qobject_cast<quarantine::QuarantineView *>(content.currentScreen());
                   return screen && !screen->isArranging() && screen->visibleIDs().size() == total;
               },
               kWaitMs);
    auto *screen = qobject_cast<quarantine::QuarantineView *>(content.currentScreen());
    if (!screen || screen->visibleIDs().size() != total) {
        outcome.detail = QStringLiteral("the screen never showed its rows");
        return outcome;
    }
    // Lets work left from opening the screen finish outside the first measurement.
    serveFor(300);

    QElapsedTimer wall;
    wall.start();
    // A selection made as a person would: a click on the first row and a Shift-click further down.
    const QList<QUuid> shown = screen->visibleIDs();
    const RunFigures first = measureRun(context.application, *state, *screen, frames, total - kFirstRun, [&] {
        screen->handleItemClick(shown.first(), Qt::NoModifier);
        // Rows 0 to 1,799 inclusive make 1,800.
        screen->handleItemClick(shown.at(kFirstRun - 1), Qt::ShiftModifier);
        screen->restoreSelected();
    });
    const RunFigures second
        = measureRun(context.application, *state, *screen, frames, 0, [&] { screen->restoreVisible(); });

    // The stall and its gap description come from the same run; a tie goes to the first.
    const RunFigures &worse = first.stallMs >= second.stallMs ? first : second;
    outcome.ok = first.ok && second.ok;
    outcome.stallMs = worse.stallMs;
    outcome.flowMs = double(wall.nsecsElapsed()) / 1e6;
    outcome.worstGap = worse.worstGap;
    int back = 0;
    // Reported in the detail only; it does not affect `ok`.
    for (const core::QuarantineRecord &record : records)
        back += QFileInfo::exists(record.originalPath) ? 1 : 0;
    const auto describe = [](const RunFigures &run) {
        return QStringLiteral("stall %1 ms, rows listed up to %2 ms after their file was back, %3 of %4 frames blank")
            .arg(run.stallMs, 0, 'f', 1)
            .arg(run.longestListedAfterRestoreMs, 0, 'f', 1)
            .arg(run.blankFrames)
            .arg(run.frames);
    };
    outcome.detail = QStringLiteral("%1 selected: %2; %3 with Restore all: %4; %5 files back")
                         .arg(kFirstRun)
                         .arg(describe(first))
                         .arg(kSecondRun)
                         .arg(describe(second))
                         .arg(back);
    return outcome;
}

} // namespace

const Case bulkRestoreCase{"bulkrestore", "restoring 1,800 selected, then 3,300 with Restore all", &bulkRestore};

} // namespace vellomar::bench::stalls
