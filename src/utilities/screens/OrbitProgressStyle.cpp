/*
 * Maps a tool's progress to what the orbit display shows: the arc's look, the texts at its centre
 * and below, and its motion at a given time. These are functions of their arguments with no stored
 * state, so the display can ask again at each repaint. The value and unit texts are read together
 * as one phrase, which means both must branch on the same conditions.
 */
#include "utilities/screens/OrbitProgressStyle.h"

#include "platform/ByteCountText.h"

#include <algorithm>
#include <cmath>

namespace vellomar::utilities::orbit {

ArcStyle arcStyle(const UtilityProgress &progress)
{
    const double f = progress.fraction;
    switch (progress.phase) {
    case UtilityPhase::idle: return {0.08, ArcColor::dimAccent, false, 0.55, 0.4};
    // The clamp keeps the scanning value between 0.12 and 0.92: a fraction of 0 still gives 0.12,
    // and 1.0 stops at 0.92, so 1.0 is left for a later phase.
    case UtilityPhase::scanning: return {std::clamp(f, 0.12, 0.92), ArcColor::dimAccent, true, 0.95, 0.55};
    case UtilityPhase::ready:
    case UtilityPhase::finished: return {1.0, ArcColor::accent, false, 0.35, 0.25};
    // Capped at 1.0 first and then raised to a floor, so 0.02 becomes 0.15 and 1.4 becomes 1.0.
    // The failed and cancelled phases work the same way with a floor of 0.08.
    case UtilityPhase::cleaning: return {std::max(std::min(f, 1.0), 0.15), ArcColor::dimAccent, false, 0.95, 0.55};
    case UtilityPhase::failed: return {std::max(std::min(f, 1.0), 0.08), ArcColor::orange, false, 0.55, 0.4};
    case UtilityPhase::cancelled: return {std::max(std::min(f, 1.0), 0.08), ArcColor::secondary, false, 0.55, 0.4};
    }
    return {};
}

QString valueText(const UtilityProgress &progress, bool needsFolderAccess, Figure figure)
{
    const auto amount = [figure](qint64 value) {
        return figure == Figure::count ? QString::number(value) : platform::formatByteCount(value);
    };
    const UtilityPhase phase = progress.phase;
    // Missing access replaces the value only in the idle and ready phases, where `unitText`
    // answers "needed" to complete "Access needed". During a run and after its end the phase's own
    // text stands.
    if (needsFolderAccess && (phase == UtilityPhase::idle || phase == UtilityPhase::ready))
        return QStringLiteral("Access");
    switch (phase) {
    case UtilityPhase::idle: return QStringLiteral("Ready");
    case UtilityPhase::scanning:
    case UtilityPhase::ready: return amount(progress.bytesFound);
    case UtilityPhase::cleaning: return amount(progress.bytesFreed);
    // A run that freed nothing falls back to what was found: freed 0 and found 500 shows 500.
    // `unitText` makes the same test to choose "freed" or "done", so change both together.
    case UtilityPhase::finished: return amount(progress.bytesFreed > 0 ? progress.bytesFreed : progress.bytesFound);
    case UtilityPhase::failed: return QStringLiteral("Failed");
    case UtilityPhase::cancelled: return QStringLiteral("Stopped");
    }
    return {};
}

QString unitText(const UtilityProgress &progress, bool needsFolderAccess)
{
    switch (progress.phase) {
    case UtilityPhase::idle: return needsFolderAccess ? QStringLiteral("needed") : QString();
    case UtilityPhase::scanning: return QStringLiteral("found");
    case UtilityPhase::ready: return needsFolderAccess ? QStringLiteral("needed") : QStringLiteral("ready");
    case UtilityPhase::cleaning: return QStringLiteral("freed");
    case UtilityPhase::finished: return progress.bytesFreed > 0 ? QStringLiteral("freed") : QStringLiteral("done");
    case UtilityPhase::failed: return QStringLiteral("error");
    case UtilityPhase::cancelled: return QStringLiteral("stopped");
    }
    return {};
}

QString statusText(const UtilityProgress &progress)
{
    // A message set by the run wins over the phase's general wording.
    if (!progress.message.isEmpty())
        return progress.message;
    switch (progress.phase) {
    case UtilityPhase::idle: return QStringLiteral("Vell Orbit idle");
    case UtilityPhase::scanning: return QStringLiteral("Scanning");
    case UtilityPhase::ready: return QStringLiteral("Scan complete");
    case UtilityPhase::cleaning: return QStringLiteral("Cleaning");
    case UtilityPhase::finished: return QStringLiteral("Done");
    case UtilityPhase::failed: return QStringLiteral("Something went wrong");
    case UtilityPhase::cancelled: return QStringLiteral("Cancelled");
    }
    return {};
}

QString accessibleValue(const UtilityProgress &progress, bool needsFolderAccess, Figure figure)
{
    return statusText(progress) + QStringLiteral(", ") + valueText(progress, needsFolderAccess, figure);
}

bool isActive(UtilityPhase phase)
{
    return phase == UtilityPhase::scanning || phase == UtilityPhase::cleaning;
}

bool showsCheckmark(UtilityPhase phase)
{
    return phase == UtilityPhase::ready || phase == UtilityPhase::finished;
}

bool showsCurrentPath(const UtilityProgress &progress)
{
    return !progress.currentPath.isEmpty() && isActive(progress.phase);
}

// Computed from the elapsed seconds rather than added up per frame, so uneven or dropped frames
// cause no drift. The first value swings between 0.97 and 1.03 about every 1.57 seconds. The other
// two run in opposite directions, and `fmod` keeps the sign: at 3 seconds 420 becomes 60 and -480
// becomes -120.
Motion motionAt(double seconds, bool active)
{
    if (!active)
        return {};
    return {1.0 + 0.03 * std::sin(4.0 * seconds), std::fmod(140.0 * seconds, 360.0), std::fmod(-160.0 * seconds, 360.0)};
}

} // namespace vellomar::utilities::orbit
