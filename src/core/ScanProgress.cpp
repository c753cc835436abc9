/*
 * Turns the phase of a scan into text: a sentence for people to read, with counts while hashing,
 * and a plain identifier equal to the enumerator's name.
 */
#include "core/ScanProgress.h"

#include <algorithm>

namespace vellomar::core {

QString ScanProgress::statusText() const
{
    switch (phase) {
    case Phase::idle: return QStringLiteral("Ready");
    case Phase::enumerating: return QStringLiteral("Finding media\u2026");
    case Phase::hashing:
        // The total is shown as at least 1, so with nothing to hash the text reads "Fingerprinting
        // 0/1" and not "0/0".
        return QStringLiteral("Fingerprinting %1/%2").arg(filesHashed).arg(std::max(filesToHash, 1));
    case Phase::analyzing: return QStringLiteral("Grouping duplicates\u2026");
    case Phase::autoCleaning: return QStringLiteral("Quarantining exact duplicates\u2026");
    case Phase::finished: return QStringLiteral("Scan complete");
    case Phase::cancelled: return QStringLiteral("Cancelled");
    case Phase::failed: return QStringLiteral("Scan failed");
    }
    // Every enumerator returns above; only a value outside the enum gets here and gives an empty
    // text.
    return {};
}

QString rawValue(ScanProgress::Phase phase)
{
    using P = ScanProgress::Phase;
    switch (phase) {
    case P::idle: return QStringLiteral("idle");
    case P::enumerating: return QStringLiteral("enumerating");
    case P::hashing: return QStringLiteral("hashing");
    case P::analyzing: return QStringLiteral("analyzing");
    case P::autoCleaning: return QStringLiteral("autoCleaning");
    case P::finished: return QStringLiteral("finished");
    case P::cancelled: return QStringLiteral("cancelled");
    case P::failed: return QStringLiteral("failed");
    }
    return {};
}

} // namespace vellomar::core
