#pragma once

#include "stability/DiagnosticReportEntry.h"
#include "stability/StabilityCoverage.h"
#include "stability/StabilityEvent.h"

#include <QList>
#include <QString>

namespace vellomar::stability {

// What the Stability tool shows: reports, coverage and the newest sample's top lists.
struct StabilitySummary {
    QList<DiagnosticReportEntry> reports; // newest first
    StabilityCoverage coverage;
    QList<StabilityProcessSnapshot> recentTopCPU;
    QList<StabilityProcessSnapshot> recentTopRAM;
    QString loginItemMessage;
    QString lastEventNote;

    friend bool operator==(const StabilitySummary &, const StabilitySummary &) = default;

    [[nodiscard]] static StabilitySummary empty() { return {}; }
};

} // namespace vellomar::stability
