// A scan started from the Scan panel, a change of the Quarantine's sort and a rule switched off
// while the disk is busy: every sync of a file takes 200 ms (the platform's fault seam holds
// it), as a disk flushing a large copy makes an fdatasync wait. What the window stores (the folder's grant,
// the recent folders, the sort, the rules document) must wait for no sync on its thread.
#include "StallsBenchCases.h"
#include "StallsBenchData.h"
#include "StallsBenchFlow.h"

#include "core/files/FolderPanelPresenter.h"
#include "core/quarantine/QuarantineStore.h"
#include "filerules/FileRulesController.h"
#include "filerules/screens/ListRowParts.h"
#include "platform/FaultInjection.h"
#include "platform/Preferences.h"
#include "quarantine/QuarantineView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QToolButton>

#include <atomic>

namespace vellomar::bench::stalls {
namespace {

using namespace flow;

constexpr int kSyncMs = 200;
constexpr int kRecords = 2000;
constexpr int kPhotos = 2000;
// How long after each step the window is still watched: the writes' syncs take longer.
constexpr int kAfterStepMs = 1000;

// Answers the Scan panel with one folder, as a person picking it.
class PickedFolder final : public core::FolderPanelPresenter {
public:
    explicit PickedFolder(QString folder) : m_folder(std::move(folder)) { core::setFolderPanelPresenter(this); }
    ~PickedFolder() override { core::setFolderPanelPresenter(nullptr); }
    Q_DISABLE_COPY_MOVE(PickedFolder)
    QStringList chooseFolders(const core::FolderPanelRequest &) override { return {m_folder}; }

private:
    QString m_folder;
};

struct Step {
    double stallMs = 0;
    QString worstGap;
    qint64 watchedMs = 0;
};

// Runs `act`, then serves the window for a while, or until `over`; the longest stall of both.
Step measureStep(TimedApplication &application, const std::function<void()> &act,
                 const std::function<bool()> &over = [] { return false; })
{
    Measurement measurement(application);
    act();
    QElapsedTimer after;
    after.start();
    serveUntil([&] { return after.elapsed() >= kAfterStepMs || over(); }, kAfterStepMs + 5000);
    const CaseOutcome outcome = measurement.finish(true);
    return {outcome.stallMs, outcome.worstGap, after.elapsed()};
}

} // namespace

CaseOutcome scanStartAndSortWhileSyncsAreSlow(CaseContext &context)
{
    QString storeHome;
    QString manifestPath;
    {
        const core::QuarantineStore probe;
        storeHome = probe.homePath();
        manifestPath = probe.manifestPath();
    }
    if (writeQuarantine(storeHome, manifestPath, context.home + QStringLiteral("/Pictures"), kRecords).isEmpty())
        return failed(QStringLiteral("could not write the Quarantine"));
    const QString photos = context.home + QStringLiteral("/Pictures/Camera");
    QDir().mkpath(photos);
    for (int index = 0; index < kPhotos; ++index) {
        QFile photo(QStringLiteral("%1/IMG_%2.jpg").arg(photos).arg(index, 4, 10, QLatin1Char('0')));
        if (!photo.open(QIODevice::WriteOnly) || photo.write(QByteArray(2048 + index, char('a' + index % 26))) < 0)
            return failed(QStringLiteral("could not write the photos"));
    }
    auto state = startState();
    if (!state || state->quarantine().size() != kRecords)
        return failed(QStringLiteral("the state did not load the Quarantine"));
    bench::Window window(*state);

    std::atomic<int> syncs = 0;
    std::atomic<int> syncsOnWindow = 0;
    QThread *const windowThread = QThread::currentThread();
    platform::ScopedFaultHandler slowDisk([&](platform::FileOperation operation, const QString &) {
        if (operation == platform::FileOperation::Sync) {
            ++syncs;
            if (QThread::currentThread() == windowThread)
                ++syncsOnWindow;
            QThread::msleep(kSyncMs);
        }
        return 0;
    });

    // The Scan panel answered with the Camera folder: the scan starts. Its end (the results
    // shown) is not the start's, so the window is watched until then at the most.
    PickedFolder panel(photos);
    const Step scanStart = measureStep(context.application, [&] { state->chooseFoldersAndScan(); },
                                       [&] { return !state->isScanning(); });
    const bool scanned = serveUntil([&] { return !state->isScanning(); }, kLongWaitMs) && !state->library().isEmpty();
    const int scanSyncsOnWindow = syncsOnWindow.exchange(0);

    window.select(*state, app::AppSection::quarantine);
    serveUntil([&] {
        const auto *screen = window.screen<quarantine::QuarantineView>();
        return screen && !screen->isArranging() && screen->visibleIDs().size() == kRecords;
    }, kLongWaitMs);
    auto *picker = window.content.findChild<QComboBox *>(QStringLiteral("quarantineSortPicker"));
    auto *direction = window.content.findChild<QToolButton *>(QStringLiteral("quarantineSortDirection"));
    if (!picker || !direction)
        return failed(QStringLiteral("the sort controls are not shown"));
    // Sorted by size, then the other way round.
    const int bySize = picker->findData(QStringLiteral("size"));
    const Step sortChange = measureStep(context.application, [&] {
        picker->setCurrentIndex(bySize);
        Q_EMIT picker->activated(bySize);
        direction->click();
    });
    const int sortSyncsOnWindow = syncsOnWindow.exchange(0);

    // A rule switched off on the File screen: the whole rules document is written again.
    window.select(*state, app::AppSection::file);
    const QUuid ruleID = state->fileRules().rules().value(0).id;
    auto *toggle = window.content.findChild<QCheckBox *>(QStringLiteral("fileRuleToggle-")
                                                         + filerules::screens::identifierSuffix(ruleID));
    if (!toggle)
        return failed(QStringLiteral("the rules are not shown"));
    const Step ruleEdit = measureStep(context.application, [&] { toggle->click(); });
    const int ruleSyncsOnWindow = syncsOnWindow.exchange(0);
    const bool ruleSwitchedOff = !state->fileRules().rules().value(0).isEnabled;
    platform::finishPreferenceWrites();

    CaseOutcome outcome;
    outcome.ok = scanned && bySize >= 0 && ruleSwitchedOff;
    const Step *worst = &scanStart;
    for (const Step *step : {&sortChange, &ruleEdit})
        if (step->stallMs > worst->stallMs)
            worst = step;
    outcome.stallMs = worst->stallMs;
    outcome.worstGap = worst->worstGap;
    outcome.flowMs = double(scanStart.watchedMs + sortChange.watchedMs + ruleEdit.watchedMs);
    outcome.detail = QStringLiteral("each sync %1 ms; scan start (%8 files, watched %9 ms): stall %2 ms, %3 syncs on the "
                                    "window's thread; sort change (%4 records): stall %5 ms, %6 syncs on the window's "
                                    "thread; rule switched off: stall %10 ms, %11 syncs on the window's thread; "
                                    "%7 syncs in all")
                         .arg(kSyncMs)
                         .arg(scanStart.stallMs, 0, 'f', 1)
                         .arg(scanSyncsOnWindow)
                         .arg(kRecords)
                         .arg(sortChange.stallMs, 0, 'f', 1)
                         .arg(sortSyncsOnWindow)
                         .arg(syncs.load())
                         .arg(kPhotos)
                         .arg(scanStart.watchedMs)
                         .arg(ruleEdit.stallMs, 0, 'f', 1)
                         .arg(ruleSyncsOnWindow);
    return outcome;
}

} // namespace vellomar::bench::stalls
