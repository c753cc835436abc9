/*
 * Maps each tool kind to the fixed texts, symbol name and identifier that the screen shows for it,
 * and supplies the help topics. The functions keep no state, so a kind gives the same subtitle,
 * symbol and identifier on every call. UtilityToolCard reads the per-kind lookups once while it is
 * being built.
 */
#include "utilities/screens/UtilityToolPresentation.h"

namespace vellomar::utilities {

QString toolTitle(UtilityKind kind)
{
    // The title comes from the core name, so renaming a tool there also changes its card and the
    // accessible description built from this value.
    return core::displayName(kind);
}

QString toolSubtitle(UtilityKind kind)
{
    // There is no default branch, which lets a compiler with switch warnings point out a kind
    // added to the enum but not handled here. The symbol and identifier switches below follow the
    // same pattern and need the same new case.
    switch (kind) {
    case UtilityKind::junkSweep: return QStringLiteral("Caches, logs, Xcode junk, backups");
    case UtilityKind::memoryRelief: return QStringLiteral("Quit heavy apps you choose");
    case UtilityKind::stability: return QStringLiteral("Crash reports + opt-in CPU/RAM history");
    case UtilityKind::downloadsDust: return QStringLiteral("Old files sitting in Downloads");
    case UtilityKind::diskAnalysis: return QStringLiteral("Real folders under your home");
    case UtilityKind::storagePulse: return QStringLiteral("Capacity / free snapshot only");
    }
    // Reached only by a value outside the listed kinds, such as one cast from a bad integer; the
    // result is then a null string.
    return {};
}

QString toolSymbol(UtilityKind kind)
{
    switch (kind) {
    case UtilityKind::junkSweep: return QStringLiteral("sparkles");
    case UtilityKind::memoryRelief: return QStringLiteral("memorychip");
    case UtilityKind::stability: return QStringLiteral("waveform.path.ecg");
    case UtilityKind::downloadsDust: return QStringLiteral("arrow.down.circle");
    case UtilityKind::diskAnalysis: return QStringLiteral("chart.pie");
    case UtilityKind::storagePulse: return QStringLiteral("internaldrive");
    }
    return {};
}

// These strings are separate from the titles, so rewording a title leaves the identifiers intact.
// Code that finds a card by its identifier depends on the exact spelling.
QString toolCardIdentifier(UtilityKind kind)
{
    switch (kind) {
    case UtilityKind::junkSweep: return QStringLiteral("utilityJunkCard");
    case UtilityKind::memoryRelief: return QStringLiteral("utilityMemoryCard");
    case UtilityKind::stability: return QStringLiteral("utilityStabilityCard");
    case UtilityKind::downloadsDust: return QStringLiteral("utilityDownloadsCard");
    case UtilityKind::diskAnalysis: return QStringLiteral("utilityDiskAnalysisCard");
    case UtilityKind::storagePulse: return QStringLiteral("utilityStorageCard");
    }
    return {};
}

QList<ui::SectionHelpTopic> utilitiesHelpTopics()
{
    // Each entry pairs a heading with its body, and the list keeps this order. The bodies describe
    // selection defaults, sorting and filtering in plain prose that nothing here ties to the code
    // behind them, so a change to that behaviour needs a matching edit to the text.
    return {
        {QStringLiteral("Separate tools"),
         QStringLiteral("One-off cleanups — junk caches, Downloads dust, memory, disk, stability.")},
        {QStringLiteral("Junk Sweep access"),
         QStringLiteral("Needs permission to your Library folder (or home). Without that access it can’t see caches, "
                        "logs, or Xcode junk — use Allow Library Access when prompted.")},
        {QStringLiteral("Safe vs suggested"),
         QStringLiteral("Safe caches/logs are selected by default. Suggested items (DerivedData projects, "
                        "DeviceSupport) stay off — cleaning them can slow rebuilds. iOS backups are listed separately "
                        "and are never selected by default; deleting a backup loses it forever.")},
        {QStringLiteral("Preview first"),
         QStringLiteral("Scan shows what would change. Clean only runs after you confirm.")},
        {QStringLiteral("Sort & filter"),
         QStringLiteral("Candidate lists support sort by size, modified/created date, or name; filters for size and "
                        "age; and a name search. Select all applies to the currently visible (filtered) items.")},
        {QStringLiteral("User-space only"), QStringLiteral("No fake RAM reclaim or reserved-space claims.")},
    };
}

} // namespace vellomar::utilities
