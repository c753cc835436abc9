#pragma once

#include "core/files/UtilityKind.h"
#include "platform/Error.h"
#include "platform/FileIdentity.h"
#include "stability/StabilitySummary.h"
#include "utilities/DiskHog.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

// The values every Maintain tool shares: which tool ran, how far a run has got, the items it
// found, the running applications, the storage figures and the result of one run. Plain
// values with member-wise equality; safe to copy between threads.
namespace vellomar::utilities {

using core::UtilityKind;

// The application's own identifier: Memory Relief never lists or asks it, Disk Analysis never
// lists its container.
inline const QString kOwnBundleIdentifier = QStringLiteral("app.vellomar.Vellomar");

// The tool's stored name ("junkSweep", …), and back; none for any other text.
[[nodiscard]] QString rawValue(UtilityKind kind);
[[nodiscard]] std::optional<UtilityKind> utilityKindFromRawValue(const QString &raw);
[[nodiscard]] QList<UtilityKind> allUtilityKinds();

// The case of `all` whose raw value is `raw` (its rawValue declared above or beside its enum).
template <typename Enum>
[[nodiscard]] std::optional<Enum> caseWithRawValue(const QList<Enum> &all, const QString &raw)
{
    for (const Enum value : all) {
        if (rawValue(value) == raw)
            return value;
    }
    return std::nullopt;
}

enum class UtilityPhase { idle, scanning, ready, cleaning, finished, failed, cancelled };
[[nodiscard]] QString rawValue(UtilityPhase phase);

// One progress report of a run.
struct UtilityProgress {
    UtilityPhase phase = UtilityPhase::idle;
    double fraction = 0.0;  // 0.0 to 1.0
    int64_t bytesFound = 0; // used bytes for Storage Pulse; the report count for Stability
    int64_t bytesFreed = 0;
    QString currentPath; // name of what is being looked at; empty when nothing
    QString message;

    // Fractions compare as doubles, so a fraction that is not a number is never equal.
    friend bool operator==(const UtilityProgress &, const UtilityProgress &) = default;
};

// How risky cleaning a Junk Sweep item is; the order is the ranking.
enum class JunkRisk { safe, caution, critical };
[[nodiscard]] QString rawValue(JunkRisk risk);
[[nodiscard]] QList<JunkRisk> allJunkRisks();
// Rank for ordering: safe 0, caution 1, critical 2, no risk 3.
[[nodiscard]] int riskRank(const std::optional<JunkRisk> &risk);

// One cleanable file or folder of Junk Sweep or Downloads Dust; its identity is its path.
struct UtilityItem {
    QString path;
    int64_t byteSize = 0; // a folder's size is the sum of its regular files
    std::optional<QDateTime> modifiedAt;
    std::optional<QDateTime> createdAt;
    bool isSelected = false;
    QString detail; // where it was found (the root's label); empty for Downloads
    std::optional<JunkRisk> junkRisk;
    // Which entry the scan listed (read without following a link); a clean moves only that
    // very entry, and a file saved anew since is refused ("changed since the scan").
    std::optional<platform::FileIdentity> identity;

    [[nodiscard]] QString name() const;

    friend bool operator==(const UtilityItem &, const UtilityItem &) = default;
};

// One running application of Memory Relief; its identity is `id`.
struct MemoryAppEntry {
    int32_t id = 0; // process identifier
    QString name;
    std::optional<QString> bundleIdentifier;
    int64_t residentBytes = 0;
    bool isSelected = false;
    // When the process started (clock ticks since boot; 0 unknown). Not shown: with the pid it
    // names one process, so a pid handed to another process before the quit is never asked.
    uint64_t startTime = 0;

    friend bool operator==(const MemoryAppEntry &, const MemoryAppEntry &) = default;
};

// Capacity of the volume that holds the real home folder.
struct StorageSnapshot {
    int64_t totalBytes = 0;
    int64_t freeBytes = 0;
    int64_t importantAvailableBytes = 0;
    int64_t opportunisticAvailableBytes = 0;

    // Total minus free, never below 0.
    [[nodiscard]] int64_t usedBytes() const;

    friend bool operator==(const StorageSnapshot &, const StorageSnapshot &) = default;
};

// The age cut-off of Downloads Dust.
enum class DownloadsAgeFilter { days30 = 30, days90 = 90 };
[[nodiscard]] std::optional<DownloadsAgeFilter> downloadsAgeFilterFromDays(int days);
[[nodiscard]] QList<DownloadsAgeFilter> allDownloadsAgeFilters();
[[nodiscard]] int days(DownloadsAgeFilter filter);
// "Older than 30 days", "Older than 90 days".
[[nodiscard]] QString label(DownloadsAgeFilter filter);

// The result of one run. Fields a tool does not use stay empty, absent, 0 or false.
struct UtilityReport {
    UtilityKind kind = UtilityKind::junkSweep;
    QList<UtilityItem> items;
    QList<MemoryAppEntry> memoryApps;
    QList<DiskHog> diskHogs;
    std::optional<StorageSnapshot> storage;
    std::optional<stability::StabilitySummary> stability;
    int64_t bytesFound = 0;
    int64_t bytesFreed = 0;
    int itemCount = 0;
    QString note;
    bool needsFolderAccess = false; // the run stopped because the folder it needs cannot be read
    // A write the run made for the user that failed (the crash reports the Stability tool
    // exports), with the message to show; the session passes it on as saveFailed.
    std::optional<platform::Error> saveFailure;

    // The report of a run that stopped because the folder it needs cannot be read.
    [[nodiscard]] static UtilityReport accessNeeded(UtilityKind kind, const QString &note);

    friend bool operator==(const UtilityReport &, const UtilityReport &) = default;
};

} // namespace vellomar::utilities
