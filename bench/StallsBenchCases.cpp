/*
 * Runs the application's heavier flows against generated data and reports how long each kept the
 * window's thread from serving events. A flow writes its files into the benchmark's home first,
 * because the state reads them when it starts, then starts the state and, where a screen matters,
 * a window over it. Its Measurement is made after that preparation, so the preparation is not
 * counted; `serveUntil` then sets the work off and serves events until a condition holds or the
 * time is up. `finish` turns the measurement and the flow's verdict into the CaseOutcome, to which
 * a line of counts is added. A preparation that fails returns `failed` with the reason instead.
 * The table at the end is how the flows are reached.
 */
#include "StallsBenchCases.h"
#include "StallsBenchFlow.h"

#include "BenchApp.h"
#include "FrameCounter.h"
#include "StallsBenchData.h"
#include "app/ContentView.h"
#include "automation/AutomatedLaunch.h"
#include "compress/OriginalIdentity.h"
#include "compress/ResultPlacement.h"
#include "core/files/RemovalGate.h"
#include "core/quarantine/QuarantineStore.h"
#include "filerules/FileRulesController.h"
#include "filerules/FileRulesStore.h"
#include "filerules/OwnWrites.h"
#include "platform/AppPaths.h"
#include "platform/FileOps.h"
#include "platform/Preferences.h"
#include "platform/Trash.h"
#include "quarantine/QuarantineView.h"
#include "stability/StabilityHistoryStore.h"
#include "ui/PaneResizer.h"
#include "stability/StabilityHistoryWriter.h"
#include "state/AppState.h"
#include "utilities/UtilitySession.h"
#include "utilities/screens/UtilitiesView.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMouseEvent>
#include <QPointer>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>

#include <sys/stat.h>

namespace vellomar::bench::stalls {
namespace {

using flow::failed;
using flow::kLongWaitMs;
using flow::Measurement;

// The number of the file system that holds `path`, or 0 when it cannot be read. Two paths that
// both cannot be read therefore compare as being on the same one.
dev_t deviceOf(const QString &path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_dev : 0;
}

// Counts the files directly in `folder`, hidden ones too, without going into subfolders. A folder
// that does not exist counts as 0.
qsizetype filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden).size();
}

// A Quarantine of `count` records written before start-up (their originals' places in
// Pictures), and the state started over it. `beforeStart` is what happens to the files while
// the application is not running. `failure` says why when either is missing.
struct SeededQuarantine {
    // The records as they were written before start-up. They do not follow what the state does
    // later, so a flow can still look up where a restored file belongs.
    QList<core::QuarantineRecord> records;
    std::unique_ptr<app::AppState> state;
    // Empty when all went well. Callers must test this and not `state`, which can be set even when
    // the loaded count was wrong.
    QString failure;
};

// Writes the records and their manifest where a default store expects them, lets `beforeStart`
// alter the stored files, and only then starts the state. The state must list exactly `count`
// records. Stored files removed by `beforeStart` do not lower that number, since their records
// stay in the manifest.
SeededQuarantine startWithQuarantine(const CaseContext &context, int count,
                                     const std::function<void(const QList<core::QuarantineRecord> &)> &beforeStart = {})
{
    SeededQuarantine seeded;
    QString storeHome;
    QString manifestPath;
    {
        // Made just to ask where the Quarantine lives; the block ends it before anything is
        // written there.
        const core::QuarantineStore probe;
        storeHome = probe.homePath();
        manifestPath = probe.manifestPath();
    }
    seeded.records = writeQuarantine(storeHome, manifestPath, context.home + QStringLiteral("/Pictures"), count);
    if (seeded.records.isEmpty()) {
        seeded.failure = QStringLiteral("could not write the Quarantine");
        return seeded;
    }
    if (beforeStart)
        beforeStart(seeded.records);
    seeded.state = startState();
    // The null test has to come first: the count is read through the pointer.
    if (!seeded.state || seeded.state->quarantine().size() != count)
        seeded.failure = QStringLiteral("the state did not load the Quarantine");
    return seeded;
}

// The state started with the rules watching the generated `downloads` and knowing `library`
// from a scan of it, as after real use. `failure` says why when either is not so.
struct WatchingState {
    std::unique_ptr<app::AppState> state;
    // Empty when the rules are ready. As with the seeded Quarantine, `state` may be set beside a
    // failure, so this is the field to test.
    QString failure;
};

// Starts the state, makes sure that the rules watch the generated folder, then scans `library` and
// waits for the scan. Both folders must be filled before the call, and `libraryFiles` must be the
// exact number of files in `library`.
WatchingState startWatchingBesideLibrary(const QString &downloads, const QString &library, qsizetype libraryFiles)
{
    WatchingState started;
    started.state = startState();
    if (!started.state) {
        started.failure = QStringLiteral("the state never loaded");
        return started;
    }
    app::AppState &state = *started.state;
    const QString watched = state.fileRules().paths().downloads;
    // Both paths are standardised, so two spellings of one folder agree. Without this test a pass
    // could move files out of a folder that the benchmark did not generate.
    if (platform::standardizedPath(watched) != platform::standardizedPath(downloads)) {
        started.failure = QStringLiteral("the rules watch %1, not the generated Downloads").arg(watched);
        return started;
    }
    // The switch and the scope are set before the scan starts, since the scan must list exactly
    // `libraryFiles` files, whatever their type.
    state.setAutoCleanExact(false);
    core::ScanScope everything;
    everything.allFiles = true;
    state.setScanScope(everything);
    if (!waitFor(state.startScan({library})) || state.library().size() != libraryFiles)
        started.failure = QStringLiteral("the library scan listed %1 of %2 files").arg(state.library().size()).arg(libraryFiles);
    return started;
}

// --- the flows --------------------------------------------------------------------------------

CaseOutcome watchedDownloads(CaseContext &context)
{
    constexpr int kFiles = 20000;
    constexpr int kPasses = 3;
    const QString downloads = context.home + QStringLiteral("/Downloads");
    const QString library = context.home + QStringLiteral("/Archive");
    // Both a status and a count: a negative number is a failure, any other is how many files the
    // library holds, which its scan has to list again.
    const int copies = writeDownloads(downloads, library, kFiles);
    if (copies < 0)
        return failed(QStringLiteral("could not write the Downloads folder"));
    // The duplicate rule knows the library from its scan.
    WatchingState started = startWatchingBesideLibrary(downloads, library, copies);
    if (!started.failure.isEmpty())
        return failed(started.failure);
    std::unique_ptr<app::AppState> state = std::move(started.state);
    filerules::FileRulesController &rules = state->fileRules();
    filerules::FileRule duplicates;
    duplicates.id = QUuid::createUuid();
    duplicates.name = QStringLiteral("Duplicates of my library");
    duplicates.conditions = {filerules::FileRuleCondition::bare(filerules::FileRuleConditionKind::exactDuplicate)};
    duplicates.action = filerules::FileRuleAction::quarantine();
    // The offset is relative. If the new rule stands last of five, it is -4, which takes it from
    // index 4 to index 0.
    rules.upsert(duplicates);
    // First, so a duplicate is taken before another rule files it.
    rules.moveRule(duplicates.id, -int(rules.rules().size() - 1));
    // Adding and moving the rule can set off planning; it is waited out here so that it falls
    // outside the measurement.
    serveUntil([&rules] { return !rules.isBusy() && !rules.isPlanningPreview(); }, kLongWaitMs);

    // Each pass, whoever started it (this loop or the watch timer), ends with busy going off.
    int passesEnded = 0;
    // The signal comes when busy goes on as well as when it goes off, so only the going off is
    // counted. The connection is made after the wait above, so earlier work does not count as a
    // pass.
    QObject::connect(&rules, &filerules::FileRulesController::isBusyChanged, [&] {
        if (!rules.isBusy())
            ++passesEnded;
    });
    Measurement measurement(context.application);
    // The first pass holds every file back until it has settled, the second files them, the
    // third finds what is left.
    const bool done = serveUntil([&rules] { rules.setWatching(true); },
                                 [&] {
                                     // Tested before a pass is started, so that no fourth one
                                     // begins once the third has ended.
                                     if (passesEnded >= kPasses)
                                         return true;
                                     // The condition also drives the flow: whenever a poll finds
                                     // the rules idle, it starts the next pass. The returned
                                     // future is not needed, as the end of the pass is seen
                                     // through the busy signal.
                                     if (!rules.isBusy())
                                         (void)state->runFileRulesPass(false, true);
                                     return false;
                                 },
                                 kLongWaitMs);
    CaseOutcome outcome = measurement.finish(done);
    outcome.detail = QStringLiteral("%1 files, %2 of them copies of the library; %3 quarantined, %4 left; notice “%5”")
        .arg(kFiles)
        .arg(copies)
        .arg(state->quarantine().size())
        .arg(filesIn(downloads))
        .arg(rules.lastNotice().value_or(QString()));
    // Watching goes off after the measurement is finished and the counts are read, so no further
    // pass of the watch changes them.
    rules.setWatching(false);
    return outcome;
}

// Fills the Trash with old entries, then switches auto-empty on and waits for the notice of its
// first pass. The notice is the one sign of the end; how many entries went is read from the folder
// afterwards.
CaseOutcome trashAutoEmpty(CaseContext &context)
{
    constexpr int kEntries = 20000;
    const platform::Trash trash = platform::Trash::userTrash();
    // The flow deletes what is in the Trash, so it refuses to run on one outside the benchmark's
    // own home.
    if (!trash.root().startsWith(context.home))
        return failed(QStringLiteral("the Trash is %1, outside the benchmark's home").arg(trash.root()));
    // Dated 60 days back, against the age of 30 days set below, so each entry is old enough to be
    // removed.
    if (!writeTrash(trash.root(), kEntries, QDateTime::currentDateTime().addDays(-60)))
        return failed(QStringLiteral("could not fill the Trash"));
    auto state = startState();
    if (!state)
        return failed(QStringLiteral("the state never loaded"));
    filerules::FileRulesController &rules = state->fileRules();
    // A copy: the changes to it have no effect until `setTrust` hands it back inside the measured
    // part.
    filerules::FileRulesTrustSettings trust = rules.trust();
    trust.autoEmptyTrash = true;
    trust.hasConfirmedTrashEmpty = true;
    trust.trashAgeDays = 30;

    Measurement measurement(context.application);
    // Turning auto-empty on runs its first pass at once.
    const bool done = serveUntil([&] { rules.setTrust(trust); }, [&] { return rules.lastTrashNotice().has_value(); },
                                 kLongWaitMs);
    CaseOutcome outcome = measurement.finish(done);
    outcome.detail = QStringLiteral("%1 entries, %2 left; notice “%3”")
        .arg(kEntries)
        .arg(filesIn(trash.filesFolder()))
        .arg(rules.lastTrashNotice().value_or(QString()));
    return outcome;
}

// Places a small finished result over a 1 GiB original with the policy that sends the original to
// the Trash. The placement is driven directly, without a compression, so the time measured is that
// of the file moves and not of an encoder.
CaseOutcome compressToTrash(CaseContext &context)
{
    constexpr int64_t kOriginalBytes = int64_t(1) << 30;
    // The original on a memory file system, the Trash in the home on the disk: the move to the
    // Trash is a real copy across file systems, its bytes written to another disk.
    QTemporaryDir otherFileSystem(QStringLiteral("/dev/shm/vellomar-bench-stalls-XXXXXX"));
    const QString trashRoot = platform::Trash::userTrash().root();
    // The folder must exist before its device is read: `deviceOf` gives 0 for a missing one, and
    // the comparison below would say nothing.
    QDir().mkpath(trashRoot);
    // On one file system the move would be a mere rename and no bytes would be copied, so the case
    // declines to run.
    if (!otherFileSystem.isValid() || deviceOf(otherFileSystem.path()) == deviceOf(trashRoot))
        return failed(QStringLiteral("needs /dev/shm on a file system other than the home's"));
    const QString original = otherFileSystem.path() + QStringLiteral("/Holiday.mp4");
    // The result waits where the engine writes it: Vellomar's own scratch folder.
    QTemporaryDir scratchFolder(platform::privateTempDirectory() + QStringLiteral("/bench-XXXXXX"));
    const QString scratch = scratchFolder.path();
    const QString result = scratch + QStringLiteral("/Holiday.mp4");
    // The result is 8 << 20 bytes, 8 MiB, against 1 GiB for the original: nearly all the bytes to
    // copy are the original's.
    if (!scratchFolder.isValid() || !writeFilledFile(original, kOriginalBytes) || !writeFilledFile(result, 8 << 20))
        return failed(QStringLiteral("could not write the original"));
    auto state = startState();
    if (!state)
        return failed(QStringLiteral("the state never loaded"));

    // The engine's placement, with the gate the application gives it.
    QObject placementContext;
    // The context object is declared before the placement, so it is destroyed after it.
    compress::ResultPlacement placement(&placementContext, platform::Trash::userTrash());
    placement.setRemovalGate(std::make_shared<core::RemovalGate>(state->quarantineStore().manifestPath(),
                                                                 QStringList{state->quarantineStore().homePath()}));
    placement.startRun();
    const compress::CompressionCandidate candidate{QUuid::createUuid(), original, core::MediaKind::video, kOriginalBytes};
    compress::CompressionSettings settings;
    settings.originalPolicy = compress::CompressionOriginalPolicy::trash;
    // Captured before the measurement, and after the original is fully written: `place` is given
    // this as the state in which the original was last seen.
    const auto seen = compress::captureOriginal(original);
    if (!seen)
        return failed(QStringLiteral("could not read the original"));

    // Stays empty until the placement calls back, which is what the wait below looks at.
    std::optional<compress::ResultPlacement::Outcome> placed;
    Measurement measurement(context.application);
    const bool done = serveUntil(
        [&] {
            placement.place(result, candidate, settings, *seen,
                            [&placed](const compress::ResultPlacement::Outcome &outcome) { placed = outcome; });
        },
        [&placed] { return placed.has_value(); }, kLongWaitMs);
    QString what = QStringLiteral("no outcome");
    if (placed) {
        // The outcome is a variant. A failure is tried first; the other branch takes the value as
        // Placed.
        if (const auto *failure = std::get_if<compress::FileFailure>(&*placed))
            what = QStringLiteral("failed: %1").arg(compress::failureMessage(*failure));
        else
            what = QStringLiteral("placed %1").arg(QFileInfo(std::get<compress::ResultPlacement::Placed>(*placed).path).fileName());
    }
    // A failure calls back too and so ends the wait. The case passes only when the result was in
    // fact placed.
    CaseOutcome outcome = measurement.finish(done && placed && std::holds_alternative<compress::ResultPlacement::Placed>(*placed));
    // The home's Trash holds nothing else in this flow, so exactly one file there means that the
    // original arrived.
    outcome.detail = QStringLiteral("1 GiB original; %1; original in the Trash: %2")
        .arg(what)
        .arg(filesIn(platform::Trash::userTrash().filesFolder()) == 1 ? QStringLiteral("yes") : QStringLiteral("no"));
    placement.endRun();
    return outcome;
}

// Shows the Quarantine over 100,000 records while some stored files are missing. It ends when the
// rows have been painted and the missing-file check has counted both batches removed below: 500
// before the start and 500 after it, 1,000 in all.
CaseOutcome quarantineScreen(CaseContext &context)
{
    constexpr int kRecords = 100000;
    constexpr int kGoneEach = 500;
    // Some files are gone before the start and some more before the screen shows, so each
    // missing-file check publishes a new answer that can be waited for.
    const auto removeFiles = [](const QList<core::QuarantineRecord> &records, int from) {
        // Covers `from` up to but not including `from + kGoneEach`: records 0 to 499 in the first
        // call and 500 to 999 in the second. The ranges must not overlap, or the final count would
        // stay below 1,000.
        for (int i = from; i < from + kGoneEach; ++i)
            QFile::remove(records.at(i).quarantinePath);
    };
    SeededQuarantine seeded
        = startWithQuarantine(context, kRecords, [&](const QList<core::QuarantineRecord> &records) { removeFiles(records, 0); });
    if (!seeded.failure.isEmpty())
        return failed(seeded.failure);
    const std::unique_ptr<app::AppState> &state = seeded.state;
    // The first answer has to be in before more files go. Otherwise one check could find files of
    // both batches missing, and there would be no new answer to wait for.
    serveUntil([&] { return state->missingQuarantineIDs().size() == kGoneEach; }, kLongWaitMs);
    removeFiles(seeded.records, kGoneEach);
    Window window(*state);

    Measurement measurement(context.application);
    // Shown once the screen has painted its rows (arranged off the main thread, so they come
    // after its first frame) and the check has answered; what follows (thumbnails, the detail
    // pane's preview, the banner's new count) is measured for a while after.
    const auto rowsShown = [&window] {
        // There is no such screen until its section is selected, so a null one simply means not
        // yet. The number of rows is tested as well, since a screen that is not arranging may
        // still be empty.
        const auto *screen = window.screen<quarantine::QuarantineView>();
        return screen && !screen->isArranging() && screen->visibleIDs().size() == kRecords;
    };
    std::optional<int> framesWithRows;
    const bool done = serveUntil([&] { state->setSelectedSection(app::AppSection::quarantine); },
                                 [&] {
                                     if (!framesWithRows && rowsShown())
                                         framesWithRows = window.frames.frames();
                                     // Two separate ends, in either order: a frame painted after
                                     // the rows were there, and the check's count of 2 × 500.
                                     return framesWithRows && window.frames.frames() > *framesWithRows
                                         && state->missingQuarantineIDs().size() == 2 * kGoneEach;
                                 },
                                 kLongWaitMs);
    serveFor(500);
    CaseOutcome outcome = measurement.finish(done);
    const auto *screen = window.screen<quarantine::QuarantineView>();
    outcome.detail = QStringLiteral("%1 records, %2 rows shown, %3 shown missing")
        .arg(kRecords)
        .arg(screen ? screen->visibleIDs().size() : 0)
        .arg(state->missingQuarantineIDs().size());
    return outcome;
}

// Restores 1,000 of 100,000 records while the screen is still arranging its rows for a search, so
// that the two changes to the list meet. The selection is made before the measurement.
CaseOutcome quarantineRestore(CaseContext &context)
{
    constexpr int kRecords = 100000;
    constexpr int kRestored = 1000;
    SeededQuarantine seeded = startWithQuarantine(context, kRecords);
    if (!seeded.failure.isEmpty())
        return failed(seeded.failure);
    const std::unique_ptr<app::AppState> &state = seeded.state;
    const QList<core::QuarantineRecord> &records = seeded.records;
    Window window(*state);
    window.select(*state, app::AppSection::quarantine);
    auto *screen = window.screen<quarantine::QuarantineView>();
    if (!screen || !serveUntil([&] { return !screen->isArranging() && screen->visibleIDs().size() == kRecords; },
                               kLongWaitMs))
        return failed(QStringLiteral("the screen never showed its rows"));
    // The first thousand rows, selected as a person would: a click and a Shift-click.
    const QList<QUuid> shown = screen->visibleIDs();
    // The Shift-click takes in both ends, so rows 0 to 999 make 1,000.
    screen->handleItemClick(shown.first(), Qt::NoModifier);
    screen->handleItemClick(shown.at(kRestored - 1), Qt::ShiftModifier);
    serveFor(200);

    Measurement measurement(context.application);
    // A search that keeps every record still has to be arranged: the restore starts while it is.
    screen->setSearchText(QStringLiteral("IMG_"));
    // Read straight after the search is set, before any event is served: a moment later the
    // arranging could be over. If it is false here, the case does not pass, since the overlap it
    // is about never happened.
    const bool arranging = screen->isArranging();
    screen->restoreSelected();
    const bool done = serveUntil(
        [&] {
            // Idle alone is not enough, as it could be seen before the restore has begun. The
            // count must also have come down to 99,000 and the rows must be arranged again.
            return state->quarantineBulk().kind == core::QuarantineBulkProgress::Kind::idle
                && state->quarantine().size() == kRecords - kRestored && !screen->isArranging();
        },
        kLongWaitMs);
    serveFor(500);
    CaseOutcome outcome = measurement.finish(done && arranging);
    // The proof on disk: a record counts as back when a file exists at its original path. These
    // 100,000 lookups come after `finish`, so they are not measured.
    int back = 0;
    for (qsizetype i = 0; i < records.size(); ++i)
        back += QFileInfo::exists(records.at(i).originalPath) ? 1 : 0;
    outcome.detail = QStringLiteral("%1 records, %2 selected and restored while arranging; %3 rows shown, %4 files back")
        .arg(kRecords)
        .arg(kRestored)
        .arg(screen->visibleIDs().size())
        .arg(back);
    return outcome;
}

// Prunes a history of 400,000 lines and opens the Stability tool right behind it. The flow ends
// when the tool's report holds a stability summary, which means that the prune ahead of it is done
// too.
CaseOutcome stabilityHistory(CaseContext &context)
{
    constexpr int kLines = 400000;
    const QString samples = stability::StabilityHistoryStore::samplesPath();
    // The path is checked before anything is written, so a history outside the benchmark's home is
    // never overwritten.
    if (!samples.startsWith(context.home) || !writeStabilityHistory(samples, kLines))
        return failed(QStringLiteral("could not write the history at %1").arg(samples));
    auto state = startState();
    if (!state)
        return failed(QStringLiteral("the state never loaded"));
    Window window(*state);

    Measurement measurement(context.application);
    // Filled inside the action, once the section is selected. If the screen is not found, it stays
    // null, the condition never holds, and the case fails when the time is up.
    QPointer<utilities::UtilitiesView> view;
    // Housekeeping's prune of the history, and the Stability tool opened meanwhile: its summary
    // is read after the prune, on the history's writer.
    const bool done = serveUntil(
        [&] {
            (void)stability::StabilityHistoryWriter::prune(QDateTime::currentDateTimeUtc());
            state->setSelectedSection(app::AppSection::utilities);
            view = window.screen<utilities::UtilitiesView>();
            if (view)
                view->session().select(utilities::UtilityKind::stability);
        },
        [&view] { return view && view->session().report() && view->session().report()->stability; }, kLongWaitMs);
    serveFor(300);
    CaseOutcome outcome = measurement.finish(done);
    // Reads the whole history again on this thread, which is why it comes after `finish`.
    outcome.detail = QStringLiteral("%1 lines, %2 kept after the prune")
        .arg(kLines)
        .arg(stability::StabilityHistoryStore::readEvents().size());
    return outcome;
}

// Keeps the Settings screen open while 200,000 files are scanned. The outcome covers the scan and
// the publishing of its results; the detail gives the stall up to the scan's end by itself, so the
// two can be told apart.
CaseOutcome settingsDuringScan(CaseContext &context)
{
    constexpr int kFiles = 200000;
    const QString photos = context.home + QStringLiteral("/Photos");
    if (!writeSparsePhotos(photos, kFiles))
        return failed(QStringLiteral("could not write the photos"));
    auto state = startState();
    if (!state)
        return failed(QStringLiteral("the state never loaded"));
    Window window(*state);
    window.select(*state, app::AppSection::settings);

    Measurement measurement(context.application);
    // The scan's end publishes the results and moves to the Library: told apart from the scan.
    double whileScanningMs = -1;
    QString worstGapWhileScanning;
    // Takes its reading the first time scanning goes off; the -1 marks that none has been taken,
    // and a later signal leaves the first reading alone. It is connected before the scan starts,
    // so that the end cannot be missed.
    QObject::connect(state.get(), &app::AppState::isScanningChanged, [&] {
        if (!state->isScanning() && whileScanningMs < 0) {
            whileScanningMs = measurement.stallSoFarMs();
            worstGapWhileScanning = measurement.worstGapSoFar();
        }
    });
    QFuture<void> scan;
    QElapsedTimer scanning;
    const bool done = serveUntil([&] {
        scanning.start();
        scan = state->startScan({photos});
    }, [&scan] { return scan.isStarted() && scan.isFinished(); }, kLongWaitMs);
    // Read before the extra 300 ms are served, so the listing time does not include them.
    const double scanSeconds = double(scanning.elapsed()) / 1e3;
    serveFor(300);
    CaseOutcome outcome = measurement.finish(done);
    outcome.detail = QStringLiteral("%1 files listed in %2 s; while scanning: stall %3 ms, worst gap's %4; "
                                    "after: the results published and the Library shown")
        .arg(state->library().size())
        .arg(scanSeconds, 0, 'f', 1)
        .arg(whileScanningMs, 0, 'f', 1)
        .arg(worstGapWhileScanning);
    return outcome;
}

// Starts a size walk over `context.walkFiles` files and leaves the Utilities screen while it runs.
// What is timed is how long the screen takes to be destroyed, and whether that holds up the
// window.
CaseOutcome leaveUtilitiesDuringWalk(CaseContext &context)
{
    const QString documents = context.home + QStringLiteral("/Documents/Archive");
    if (!writeEmptyFiles(documents, context.walkFiles, QStringLiteral(".txt")))
        return failed(QStringLiteral("could not write the files"));
    auto state = startState();
    if (!state)
        return failed(QStringLiteral("the state never loaded"));
    Window window(*state);
    window.select(*state, app::AppSection::utilities);
    QPointer<utilities::UtilitiesView> view = window.screen<utilities::UtilitiesView>();
    if (!view)
        return failed(QStringLiteral("no Utilities screen"));
    view->session().select(utilities::UtilityKind::diskAnalysis);

    Measurement measurement(context.application);
    // The leave comes with the walk's first report of where it is, so the walk is surely still
    // running however fast the walker has become.
    QElapsedTimer walking;
    // Also ends when the session is no longer busy: a walk that finished without a report would
    // otherwise be waited for until the time is up.
    serveUntil([&] {
        view->session().scan();
        // Started after `scan` has returned, so `walkedMs` does not include the call itself.
        walking.start();
    }, [&view] { return !view->session().progress().currentPath.isEmpty() || !view->session().isBusy(); }, kLongWaitMs);
    const qint64 walkedMs = walking.elapsed();
    // This and the message are read before the leave, since the session cannot be asked once the
    // view is gone.
    const bool walkRunning = view->session().isBusy();
    const QString progress = view->session().progress().message;
    QElapsedTimer leaving;
    // The QPointer turns null when the view is destroyed, so the wait covers its destruction and
    // not merely its being hidden.
    const bool gone = serveUntil([&] {
        leaving.start();
        state->setSelectedSection(app::AppSection::settings);
    }, [&view] { return view.isNull(); }, kLongWaitMs);
    const qint64 leftMs = leaving.elapsed();
    serveFor(300);
    // Leaving after the walk is over would show nothing about leaving during one, so that does not
    // pass.
    CaseOutcome outcome = measurement.finish(gone && walkRunning);
    outcome.detail = QStringLiteral("%1 files; left %2 ms into the walk, %3 (“%4”); screen gone %5 ms after the leave")
        .arg(context.walkFiles)
        .arg(walkedMs)
        .arg(walkRunning ? QStringLiteral("still running") : QStringLiteral("already over"))
        .arg(progress)
        .arg(leftMs);
    return outcome;
}

// 50 photos of 12 megapixels, each a copy of one in the library, and a 2 GB video, all sent to
// Review by "Run now": each Review item hashed the whole file and decoded the photo on the
// window's thread.
CaseOutcome sendToReview(CaseContext &context)
{
    constexpr int kPhotos = 50;
    const QString downloads = context.home + QStringLiteral("/Downloads");
    const QString library = context.home + QStringLiteral("/Archive");
    QDir().mkpath(downloads);
    QDir().mkpath(library);
    for (int index = 0; index < kPhotos; ++index) {
        // Each its own picture, so each matches its own library copy best.
        QImage photo(4000, 3000, QImage::Format_RGB32);
        for (int y = 0; y < photo.height(); ++y) {
            // Format_RGB32 keeps each pixel as one 32-bit QRgb, so a line can be filled as an
            // array, far faster than pixel by pixel through `setPixel`.
            auto *line = reinterpret_cast<QRgb *>(photo.scanLine(y));
            // The photo's index sets the slope of each gradient. At x = 160, photo 0 has red 160 ×
            // 3 / 16 = 30 and photo 1 has 160 × 4 / 16 = 40; the mask makes values above 255 start
            // again from 0.
            for (int x = 0; x < photo.width(); ++x)
                line[x] = qRgb((x * (index + 3) / 16) & 0xff, (y * (index % 7 + 2) / 12) & 0xff, ((x + y) * index / 32) & 0xff);
        }
        const QString name = QStringLiteral("IMG_%1.jpg").arg(index, 4, 10, QLatin1Char('0'));
        // Encoded once and then copied, so the two files are the same byte for byte.
        if (!photo.save(library + QLatin1Char('/') + name, "JPEG", 90)
            || !QFile::copy(library + QLatin1Char('/') + name, downloads + QLatin1Char('/') + name))
            return failed(QStringLiteral("could not write the photos"));
    }
    {
        QFile video(downloads + QStringLiteral("/talk.mp4"));
        // Only the length is set, to 2,000,000,000 bytes, and no data is written. The block closes
        // the file before the state starts.
        if (!video.open(QIODevice::WriteOnly) || !video.resize(2LL * 1000 * 1000 * 1000))
            return failed(QStringLiteral("could not write the video"));
    }
    // The near-duplicate rule knows the library from its scan.
    WatchingState started = startWatchingBesideLibrary(downloads, library, kPhotos);
    if (!started.failure.isEmpty())
        return failed(started.failure);
    std::unique_ptr<app::AppState> state = std::move(started.state);
    filerules::FileRulesController &rules = state->fileRules();
    // The library's scan may have made groups of its own, so the detail gives the difference from
    // this count.
    const qsizetype groupsBefore = state->reviewGroups().size();
    filerules::FileRule similar;
    similar.id = QUuid::createUuid();
    similar.name = QStringLiteral("Like my library");
    similar.conditions = {filerules::FileRuleCondition::withNumber(filerules::FileRuleConditionKind::nearDuplicate, 5)};
    similar.action = filerules::FileRuleAction::sendToReview();
    filerules::FileRule videos;
    videos.id = QUuid::createUuid();
    videos.name = QStringLiteral("Videos");
    videos.conditions = {filerules::FileRuleCondition::extensionIn({QStringLiteral("mp4")})};
    videos.action = filerules::FileRuleAction::sendToReview();
    // Both rules go in with one call; the wait after it keeps the planning they set off out of the
    // measurement.
    rules.importDocument({similar, videos}, {});
    serveUntil([&rules] { return !rules.isBusy() && !rules.isPlanningPreview(); }, kLongWaitMs);

    Measurement measurement(context.application);
    // The pass is started directly and its future waited for, so the measurement covers this one
    // pass, from the call to its end.
    const bool done = waitFor(state->runFileRulesPass(false, false));
    CaseOutcome outcome = measurement.finish(done);
    outcome.detail = QStringLiteral("%1 photos and a 2 GB video sent to Review; %2 groups added; notice “%3”")
        .arg(kPhotos)
        .arg(state->reviewGroups().size() - groupsBefore)
        .arg(rules.lastNotice().value_or(QString()));
    return outcome;
}

// Drags the Quarantine's detail divider back and forth for 2 s, a move every 8 ms, as a hand
// does: the panes follow each step, and what is kept of the width is written when the drag ends.
CaseOutcome dragPaneDivider(CaseContext &context)
{
    constexpr int kRecords = 10000;
    constexpr int kDragMs = 2000;
    SeededQuarantine seeded = startWithQuarantine(context, kRecords);
    if (!seeded.failure.isEmpty())
        return failed(seeded.failure);
    app::AppState &state = *seeded.state;
    Window window(state);
    window.select(state, app::AppSection::quarantine);
    // The result is not used: the drag needs the divider, and the test for it below decides
    // whether the case can go on.
    serveUntil([&] {
        const auto *screen = window.screen<quarantine::QuarantineView>();
        return screen && !screen->isArranging() && screen->visibleIDs().size() == kRecords;
    }, kLongWaitMs);
    auto *handle = window.content.findChild<ui::PaneResizer *>(QStringLiteral("quarantineDetailResizer"));
    if (!handle || !handle->isVisible())
        return failed(QStringLiteral("the detail divider is not shown"));

    // Sends an event straight to the divider, at half its height and `dx` from a point near its
    // left edge. `button` is the one that caused the event and `buttons` those held down after it,
    // which is why press, move and release pass different pairs.
    const auto send = [handle](QEvent::Type type, int dx, Qt::MouseButton button, Qt::MouseButtons buttons) {
        const QPointF local(4 + dx, handle->height() / 2.0);
        QMouseEvent event(type, local, handle->mapToGlobal(local), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(handle, &event);
    };
    Measurement measurement(context.application);
    QElapsedTimer dragging;
    dragging.start();
    int steps = 0;
    send(QEvent::MouseButtonPress, 0, Qt::LeftButton, Qt::LeftButton);
    QTimer mover;
    QObject::connect(&mover, &QTimer::timeout, [&] {
        // A triangle wave of ±120 points, one sweep a second.
        const int phase = int(dragging.elapsed() % 1000);
        // Phase 0 gives -120, 250 gives 0 and 499 gives 119; then 500 gives 120, 750 gives 0 and
        // 999 gives -119. The wave therefore joins up when the phase starts again.
        const int dx = phase < 500 ? -120 + phase * 240 / 500 : 120 - (phase - 500) * 240 / 500;
        // A move has no button of its own, but the left one must be reported as held, or it would
        // be a mere hover and no drag.
        send(QEvent::MouseMove, dx, Qt::NoButton, Qt::LeftButton);
        ++steps;
    });
    // At 8 ms a step, 2 s give at most about 250 steps. The timer does not make up for ticks
    // missed while the thread is held, so a low count in the detail is a sign of stalls too.
    mover.start(8);
    serveUntil([&] { return dragging.elapsed() >= kDragMs; }, kDragMs + 5000);
    // Stopped before the release, so that no move can follow it.
    mover.stop();
    send(QEvent::MouseButtonRelease, 0, Qt::LeftButton, Qt::NoButton);
    serveFor(200);
    // A drag during which the timer never fired has measured nothing and does not pass.
    CaseOutcome outcome = measurement.finish(steps > 0);
    outcome.detail = QStringLiteral("%1 records, %2 drag steps").arg(kRecords).arg(steps);
    return outcome;
}

// The rules' memory of 20,000 files they wrote, as a pass notes it on the rules' worker.
QList<filerules::OwnWrite> rememberedWrites(const QString &home, int count)
{
    QList<filerules::OwnWrite> written;
    written.reserve(count);
    const QUuid rule = QUuid::createUuid();
    // Nothing is written to disk; the records are made up. Index 13 gives inode 1000013, a size of
    // 100013 bytes, folder 2 and that folder's inode 501, so the files are all distinct but share
    // 12 folders.
    for (int index = 0; index < count; ++index) {
        platform::FileIdentity identity;
        identity.device = 2049;
        identity.inode = uint64_t(1000000 + index);
        identity.byteSize = 100000 + index;
        identity.modifiedNanoseconds = 1700000000000000000LL + index;
        identity.changedNanoseconds = identity.modifiedNanoseconds;
        identity.kind = platform::FileIdentity::Kind::regularFile;
        written.append({QStringLiteral("%1/Documents/Filed/2024/%2/invoice-%3.pdf").arg(home).arg(index % 12 + 1).arg(index),
                        identity, rule, false, {filerules::FileKey{2049, uint64_t(500 + index % 12)}}, {}});
    }
    return written;
}

// One preference write (a rules trust switch), timed on the window's thread, with the rules
// remembering 20,000 files they wrote. First, for comparison, the same write while that memory
// sits in the shared preferences file, as it did before it had a file of its own.
CaseOutcome preferenceWriteBesideTheRulesMemory(CaseContext &context)
{
    constexpr int kWrites = 20000;
    const QList<filerules::OwnWrite> written = rememberedWrites(context.home, kWrites);
    // Used just to turn the records into JSON for the comparison; the memory that the rules hold
    // later is filled separately.
    filerules::OwnWrites inPreferences;
    inPreferences.note(written);
    const platform::Preference<nlohmann::json> former{filerules::OwnWrites::kFormerPreferenceKey, nullptr};
    if (!former.write(inPreferences.toJson()).ok())
        return failed(QStringLiteral("could not store the memory in the preferences"));
    // Taken while the memory is still in the file, since it is erased a few lines below.
    const qint64 formerFileBytes = QFileInfo(platform::openAppUserDefaults()->fileName()).size();
    filerules::FileRulesTrustSettings silent;
    silent.silentFileMoves = true;
    QElapsedTimer timer;
    timer.start();
    const bool formerWritten = filerules::saveTrust(silent).ok();
    const double formerWriteMs = double(timer.nsecsElapsed()) / 1e6;
    // Puts the preferences back before the state starts: the memory is erased and the trust
    // settings are the defaults again. Otherwise the second write would be timed on the large file
    // as well.
    if (!formerWritten || !former.erase().ok() || !filerules::saveTrust({}).ok())
        return failed(QStringLiteral("could not write the preferences"));

    auto state = startState();
    if (!state)
        return failed(QStringLiteral("the state never loaded"));
    filerules::FileRulesController &rules = state->fileRules();
    // Notes the records through the rules' own runner, as a pass would. `written` is captured by
    // reference and so must live until the runner is done, which the next line waits for.
    rules.runner().runLasting([&held = rules.heldBack(), &written] { held.noteWritten(written); });
    if (!serveUntil([&rules] { return !rules.runner().isRunning(); }, kLongWaitMs))
        return failed(QStringLiteral("the rules never stored their memory"));
    filerules::FileRulesTrustSettings trust = rules.trust();
    // Turned over from its present value, so that `setTrust` is given a real change to store.
    trust.silentFileMoves = !trust.silentFileMoves;

    Measurement measurement(context.application);
    double writeMs = 0;
    const bool done = serveUntil(
        [&] {
            // The clock runs around the call alone, as it did for the former write, so the two
            // times can be compared. The wait and the served events after it are not in `writeMs`.
            timer.restart();
            rules.setTrust(trust);
            writeMs = double(timer.nsecsElapsed()) / 1e6;
        },
        [&rules, &trust] { return rules.trust() == trust && !rules.runner().isRunning(); }, kLongWaitMs);
    serveFor(100);
    // Read back from the preferences and not from the controller, which would show the new value
    // even if it had never been stored.
    if (filerules::loadTrust() != trust)
        return failed(QStringLiteral("the switch never reached the preferences"));
    CaseOutcome outcome = measurement.finish(done);
    outcome.detail = QStringLiteral("one preference write %1 ms on the window's thread (goal <= 5 ms), preferences file %2 KB, memory file %3 KB "
                                    "holding %4 writes; with the memory in the preferences (%5 KB): %6 ms")
        .arg(writeMs, 0, 'f', 2)
        .arg(QFileInfo(platform::openAppUserDefaults()->fileName()).size() / 1024)
        .arg(QFileInfo(filerules::OwnWrites::filePath()).size() / 1024)
        .arg(rules.heldBack().writes()->size())
        .arg(formerFileBytes / 1024)
        .arg(formerWriteMs, 0, 'f', 2);
    return outcome;
}

} // namespace

// The table of cases, each with its short name, a description and its function. The functions
// above have internal linkage, so a new one cannot be run until it has a row here.
const QList<Case> &allCases()
{
    // Built at the first call and kept from then on, so the returned reference stays valid.
    static const QList<Case> cases{
        {"rules", "watched Downloads, 20,000 files, duplicate rule, 3 passes", &watchedDownloads},
        {"trash", "Trash auto-empty, 20,000 entries", &trashAutoEmpty},
        {"compress", "compress: 1 GiB original to the Trash across file systems", &compressToTrash},
        {"quarantine", "showing the Quarantine screen, 100,000 records", &quarantineScreen},
        {"restore", "restoring 1,000 of 100,000 quarantined records", &quarantineRestore},
        bulkRestoreCase,
        {"stability", "400,000-line stability history pruned and summarised", &stabilityHistory},
        {"settings", "Settings open during a 200,000-file scan", &settingsDuringScan},
        {"utilities", "leaving Utilities at a size walk's first progress report", &leaveUtilitiesDuringWalk},
        {"review", "Run now sends 50 photos of 12 MP and a 2 GB video to Review", &sendToReview},
        {"panes", "dragging the Quarantine's detail divider for 2 s, 10,000 records", &dragPaneDivider},
        {"preference", "one preference write with the rules remembering 20,000 writes", &preferenceWriteBesideTheRulesMemory},
        {"qvideo", "first showing of the Quarantine with a video in the detail pane", &quarantineVideoFirstShown},
        {"qvideos", "stepping through 12 videos in the Quarantine without playing them", &quarantineVideosSteppedThrough},
        {"scanpanel", "Scan Folders and a path typed, right after a scan of 1,800 photos", &scanFoldersAfterAScan},
        {"drop", "dropping a folder of 200,000 photos on Compress", &dropFolderOnCompress},
        {"slowsync", "a scan start, a Quarantine sort change and a rule switched off, every sync 200 ms", &scanStartAndSortWhileSyncsAreSlow},
    };
    return cases;
}

} // namespace vellomar::bench::stalls
