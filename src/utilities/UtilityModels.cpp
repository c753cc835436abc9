/*
 * Gives the shared utility values their stored names, lists of cases, ranks and small derived
 * figures. The rawValue overloads write an enum as text, and utilityKindFromRawValue reads a tool
 * back by comparing the text with each listed kind. The functions keep no state, so they can be
 * called in any order.
 */
#include "utilities/UtilityModels.h"

#include <QFileInfo>

namespace vellomar::utilities {

// A new kind needs a case here and an entry in allUtilityKinds, or its text cannot be read back.
QString rawValue(UtilityKind kind)
{
    switch (kind) {
    case UtilityKind::junkSweep: return QStringLiteral("junkSweep");
    case UtilityKind::memoryRelief: return QStringLiteral("memoryRelief");
    case UtilityKind::stability: return QStringLiteral("stability");
    case UtilityKind::downloadsDust: return QStringLiteral("downloadsDust");
    case UtilityKind::diskAnalysis: return QStringLiteral("diskAnalysis");
    case UtilityKind::storagePulse: return QStringLiteral("storagePulse");
    }
    return {};
}

QList<UtilityKind> allUtilityKinds()
{
    return {UtilityKind::junkSweep,     UtilityKind::memoryRelief, UtilityKind::stability,
            UtilityKind::downloadsDust, UtilityKind::diskAnalysis, UtilityKind::storagePulse};
}

std::optional<UtilityKind> utilityKindFromRawValue(const QString &raw)
{
    return caseWithRawValue(allUtilityKinds(), raw);
}

QString rawValue(UtilityPhase phase)
{
    switch (phase) {
    case UtilityPhase::idle: return QStringLiteral("idle");
    case UtilityPhase::scanning: return QStringLiteral("scanning");
    case UtilityPhase::ready: return QStringLiteral("ready");
    case UtilityPhase::cleaning: return QStringLiteral("cleaning");
    case UtilityPhase::finished: return QStringLiteral("finished");
    case UtilityPhase::failed: return QStringLiteral("failed");
    case UtilityPhase::cancelled: return QStringLiteral("cancelled");
    }
    return {};
}

QString rawValue(JunkRisk risk)
{
    switch (risk) {
    case JunkRisk::safe: return QStringLiteral("safe");
    case JunkRisk::caution: return QStringLiteral("caution");
    case JunkRisk::critical: return QStringLiteral("critical");
    }
    return {};
}

QList<JunkRisk> allJunkRisks() { return {JunkRisk::safe, JunkRisk::caution, JunkRisk::critical}; }

// The cast follows the declaration order of JunkRisk, so reordering the enum changes the ranking.
int riskRank(const std::optional<JunkRisk> &risk)
{
    return risk ? int(*risk) : 3;
}

// A path that ends in a slash gives an empty name.
QString UtilityItem::name() const { return QFileInfo(path).fileName(); }

UtilityReport UtilityReport::accessNeeded(UtilityKind kind, const QString &note)
{
    UtilityReport report;
    report.kind = kind;
    report.note = note;
    report.needsFolderAccess = true;
    return report;
}

// Free space above the total, say 100 total and 120 free, would give -20 and is held at 0.
int64_t StorageSnapshot::usedBytes() const { return std::max<int64_t>(totalBytes - freeBytes, 0); }

// Takes exact matches: 30 and 90 map to a filter, while 31 or 0 gives none.
std::optional<DownloadsAgeFilter> downloadsAgeFilterFromDays(int days)
{
    if (days == 30)
        return DownloadsAgeFilter::days30;
    if (days == 90)
        return DownloadsAgeFilter::days90;
    return std::nullopt;
}

QList<DownloadsAgeFilter> allDownloadsAgeFilters() { return {DownloadsAgeFilter::days30, DownloadsAgeFilter::days90}; }

// The enumerators carry their day counts as values, so the cast gives 30 or 90.
int days(DownloadsAgeFilter filter) { return int(filter); }

QString label(DownloadsAgeFilter filter)
{
    return QStringLiteral("Older than %1 days").arg(days(filter));
}

} // namespace vellomar::utilities
