#include "state/HousekeepingController.h"

#include "platform/AppPaths.h"
#include "platform/AutomationPolicy.h"
#include "platform/FileTree.h"
#include "platform/MemoryReturn.h"
#include "platform/OwnFiles.h"
#include "stability/StabilityHistoryWriter.h"
#include "state/Deferred.h"
#include "state/QuarantineService.h"
#include "state/ScanningService.h"
#include "state/SupportFiles.h"

#include <QDir>
#include <QtConcurrent/QtConcurrentRun>

namespace vellomar::app {

HousekeepingRoots HousekeepingRoots::current()
{
    HousekeepingRoots roots;
    roots.supportRoot = platform::supportDirectory();
    // Only the application's own cache folder counts as its data; the rest of the user's
    // cache folder belongs to other programs.
    // A link in its place leads to someone else's folder, which is not ours to count.
    if (const QString caches = platform::cacheDirectory() + QStringLiteral("/Vellomar"); platform::isRealDirectory(caches))
        roots.cachesRoot = caches;
    roots.temporaryDirectory = platform::privateTempDirectory();
    roots.skipFolderNames = {QStringLiteral("Quarantine")};
    return roots;
}

namespace Housekeeping {

int64_t usedBytes(const QString &root, const QSet<QString> &skipNames)
{
    int64_t total = 0;
    platform::walkTree(root, {.followRootLink = true}, [&](const platform::TreeEntry &entry) {
        if (entry.depth == 1 && skipNames.contains(entry.name))
            return platform::TreeStep::skip;
        total += entry.byteSize;
        return platform::TreeStep::next;
    });
    return total;
}

PruneResult pruneTemporaryFolders(const QString &folder, const QDateTime &now, double minimumAgeSeconds)
{
    PruneResult result;
    // Only the private temporary folder may be tidied: a caller's mistake or a folder
    // replaced by a link must never let housekeeping delete the user's data elsewhere.
    if (QDir::cleanPath(folder) != QDir::cleanPath(platform::privateTempDirectory())
        || !platform::isRealDirectory(folder))
        return result;
    for (const platform::ListedEntry &entry : platform::listFolderOrEmpty(folder, false)) {
        // "Vellomar-compress-" is the prefix of the compression's scratch folders, which a
        // crash can leave behind like any other.
        if (!entry.name.startsWith(QLatin1String("vellomar-"))
            && !entry.name.startsWith(QLatin1String("Vellomar-compress-")))
            continue;
        const std::optional<QDateTime> date = entry.modifiedAt ? entry.modifiedAt : entry.createdAt;
        if (!date)
            continue;
        if (static_cast<double>(date->msecsTo(now)) / 1000.0 < minimumAgeSeconds)
            continue;
        const int64_t size = platform::treeByteSize(entry.path);
        const std::optional<platform::OwnFile> leftover = platform::ownEntryAt(entry.path);
        if (leftover && platform::removeOwnFile(*leftover)) {
            ++result.removed;
            result.bytes += size;
        }
    }
    return result;
}

} // namespace Housekeeping

HousekeepingController::HousekeepingController(QObject *parent) : HousekeepingController(Environment{}, parent) {}

HousekeepingController::HousekeepingController(Environment environment, QObject *parent)
    : QObject(parent), m_environment(std::move(environment))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &HousekeepingController::runLoopPass);
    m_diskWorker.setMaxThreadCount(1);
    m_diskWorker.setObjectName(QStringLiteral("HousekeepingDisk"));
}

HousekeepingController::~HousekeepingController()
{
    stop();
    m_diskWorker.waitForDone();
}

void HousekeepingController::start(ScanningService &scanning, const QuarantineService &quarantine)
{
    m_scanning = &scanning;
    m_quarantine = &quarantine;
    if (platform::isAutomatedRun())
        return;
    stop();
    m_ticks = 0;
    m_running = true;
    m_timer.start(m_environment.firstDelay);
}

void HousekeepingController::stop()
{
    m_running = false;
    ++m_loopGeneration;
    m_timer.stop();
}

void HousekeepingController::runLoopPass()
{
    if (!m_running)
        return;
    ++m_ticks;
    const bool deep = m_ticks == 1 || m_ticks % 10 == 0;
    const quint64 generation = m_loopGeneration;
    // The next pass is timed from the end of this one, so a slow disk pass never stacks up.
    tick(deep).then(this, [this, generation] {
        if (m_running && generation == m_loopGeneration)
            m_timer.start(m_environment.interval);
    });
}

QFuture<void> HousekeepingController::tick(bool deep)
{
    const int pass = m_ticks;
    if (!hasServices()) {
        Q_EMIT passFinished(pass, deep, false, false);
        return finishedFuture();
    }
    // Read once: work that starts during the pass does not stop it.
    const bool busy = m_scanning->isScanning() || m_quarantine->quarantineBulk().kind != core::QuarantineBulkProgress::Kind::idle;
    const uint64_t resident = m_environment.readings.residentMemory ? m_environment.readings.residentMemory() : 0;
    const platform::ThermalState thermal = m_environment.readings.thermalState
        ? m_environment.readings.thermalState()
        : platform::ThermalState::nominal;
    const bool hot = thermal == platform::ThermalState::serious || thermal == platform::ThermalState::critical;

    bool relief = false;
    if (!busy) {
        if (resident >= Housekeeping::kHeavyReliefBytes) {
            m_scanning->dropScanCatalogs(true);
            relief = true;
        } else if (resident >= Housekeeping::kLightReliefBytes || (hot && resident >= Housekeeping::kHotLightReliefBytes)) {
            // The list is small beside what dropping it costs the person looking at it: their
            // screen would fall back to offering the scan they have just made.
            if (!m_scanning->isCatalogueShown())
                m_scanning->dropScanCatalogs(false);
            relief = true;
        }
    }
    if (relief) {
        // What the screens and decoders freed may still sit in the allocator's arenas.
        (void)QtConcurrent::run(&m_diskWorker, [] { platform::releaseFreedMemory(); });
    }
    if (!relief && !deep) {
        Q_EMIT passFinished(pass, deep, false, false);
        return finishedFuture();
    }
    Deferred<void> done;
    diskPass(busy).then(this, [this, pass, deep, relief, done] {
        Q_EMIT passFinished(pass, deep, relief, true);
        done.finish();
    });
    return done.future();
}

QFuture<void> HousekeepingController::diskPass(bool busy)
{
    Deferred<void> done;
    if (!hasServices()) {
        done.finish();
        return done.future();
    }
    const HousekeepingRoots roots = m_environment.roots();
    const QDateTime now = m_environment.now();

    auto measure = [this, roots, busy, done] {
        QtConcurrent::run(&m_diskWorker, [roots] {
            int64_t used = Housekeeping::usedBytes(roots.supportRoot, roots.skipFolderNames);
            if (roots.cachesRoot)
                used += Housekeeping::usedBytes(*roots.cachesRoot, {});
            if (used >= Housekeeping::kSnapshotDropBytes)
                SupportFiles::deleteDiskAnalysisSnapshot();
        }).then(this, [this, busy, done] {
            if (busy || !hasServices()) {
                done.finish();
                return;
            }
            m_scanning->reloadScanIndex().then(this, [done] { done.finish(); });
        });
    };

    QtConcurrent::run(&m_diskWorker, [roots, now] {
        (void)Housekeeping::pruneTemporaryFolders(roots.temporaryDirectory, now, Housekeeping::kStaleTemporarySeconds);
    }).then(this, [now] {
        // On the history's own writer, after the monitor's appends asked so far.
        return stability::StabilityHistoryWriter::prune(now);
    }).unwrap().then(this, [this, busy, measure] {
        // A scan or bulk run uses the index; pruning it then would race with their work.
        if (busy || !hasServices()) {
            measure();
            return;
        }
        m_scanning->pruneScanIndex().then(this, [measure](int) { measure(); });
    });
    return done.future();
}

} // namespace vellomar::app
