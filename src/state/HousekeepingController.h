#pragma once

#include "platform/SystemReadings.h"

#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QThreadPool>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace vellomar::app {

class QuarantineService;
class ScanningService;

// The folders housekeeping looks at.
struct HousekeepingRoots {
    QString supportRoot;                // the application's support folder
    std::optional<QString> cachesRoot;  // the application's own cache folder
    QString temporaryDirectory;         // the private temporary folder
    QSet<QString> skipFolderNames;      // never measured: {"Quarantine"}

    // The real folders of this process.
    [[nodiscard]] static HousekeepingRoots current();
};

// Folder measurements and temporary-folder pruning. Links are never followed. Any thread.
namespace Housekeeping {
inline constexpr uint64_t kHeavyReliefBytes = 1280ull * 1024 * 1024;
inline constexpr uint64_t kLightReliefBytes = 640ull * 1024 * 1024;
inline constexpr uint64_t kHotLightReliefBytes = 400ull * 1024 * 1024;
inline constexpr int64_t kSnapshotDropBytes = 200ll * 1024 * 1024;
inline constexpr double kStaleTemporarySeconds = 43200;

// Sum of the sizes of the root's direct entries, except those named in `skipNames`.
[[nodiscard]] int64_t usedBytes(const QString &root, const QSet<QString> &skipNames);

struct PruneResult {
    int removed = 0;
    int64_t bytes = 0;
};
// Removes entries of `folder` beginning "vellomar-" or "Vellomar-compress-" whose last change
// is at least `minimumAgeSeconds` before `now`. Works only when `folder` is the application's
// private temporary folder itself (not a link to one), so no other folder is ever tidied.
[[nodiscard]] PruneResult pruneTemporaryFolders(const QString &folder, const QDateTime &now,
                                                double minimumAgeSeconds);
} // namespace Housekeeping

// The background self-cleaning loop. The first pass comes 12 s after start(), each later one
// 90 s after the previous pass ended; pass 1 and every tenth pass are deep. A pass releases
// scan results when this process's resident memory is high (less while the machine runs hot)
// and, when deep or after such relief, tidies the disk: stale temporary entries, the
// stability history (7 days, pruned on the main thread like its other writers), the scan
// index, and the stored disk analysis when the application's folders have grown large.
// It never touches the Quarantine, never reports anything, and runs no pass under
// "--uitesting". Main thread; the disk measuring and removal run on its own worker.
// Holds the services it uses weakly: a pass does nothing once one is gone.
class HousekeepingController final : public QObject {
    Q_OBJECT
public:
    // What the loop reads from the world; tests replace any of it.
    struct Environment {
        platform::SystemReadings readings;
        std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
        std::function<HousekeepingRoots()> roots = &HousekeepingRoots::current;
        std::chrono::milliseconds firstDelay{12000};
        std::chrono::milliseconds interval{90000};
    };

    explicit HousekeepingController(QObject *parent = nullptr);
    explicit HousekeepingController(Environment environment, QObject *parent = nullptr);
    // Waits for disk work in flight.
    ~HousekeepingController() override;
    Q_DISABLE_COPY_MOVE(HousekeepingController)

    // (Re)starts the loop with the pass count at 0: `scanning` has its catalogs released and its
    // index tidied, and no index work is done while it scans or `quarantine` runs a bulk action.
    // Under "--uitesting" only remembers them.
    void start(ScanningService &scanning, const QuarantineService &quarantine);
    void stop();
    [[nodiscard]] bool isRunning() const { return m_running; }
    [[nodiscard]] int ticks() const { return m_ticks; }

    // One pass; the future finishes on the main thread when the pass has ended.
    QFuture<void> tick(bool deep);

Q_SIGNALS:
    // After each pass of the loop or of tick(): which pass, whether deep, and what it did.
    void passFinished(int tick, bool deep, bool memoryRelief, bool diskPass);

private:
    void runLoopPass();
    QFuture<void> diskPass(bool busy);
    [[nodiscard]] bool hasServices() const { return m_scanning && m_quarantine; }

    Environment m_environment;
    QPointer<ScanningService> m_scanning;
    QPointer<const QuarantineService> m_quarantine;
    QTimer m_timer;
    bool m_running = false;
    int m_ticks = 0;
    quint64 m_loopGeneration = 0;
    // Width 1: measuring and removals stay off the main thread and never overlap.
    QThreadPool m_diskWorker;
};

} // namespace vellomar::app
