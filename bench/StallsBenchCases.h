#pragma once

#include "StallMeter.h"

#include <QList>
#include <QString>

#include <cstdint>

// The flows the stalls benchmark runs at size, each through the entry points the application
// uses, in a process and home folder of its own.
namespace vellomar::bench::stalls {

struct CaseContext {
    TimedApplication &application;
    QString root;      // the case's own folder; the home is inside it
    QString home;      // HOME, with the XDG folders below it
    int64_t walkFiles; // the size walk's file count
};

struct CaseOutcome {
    bool ok = false;
    double stallMs = 0;
    double flowMs = 0;
    QString worstGap; // what the events of the worst gap were
    QString detail;
};

struct Case {
    const char *name;
    const char *title;
    CaseOutcome (*run)(CaseContext &context);
};

[[nodiscard]] const QList<Case> &allCases();

CaseOutcome quarantineVideoFirstShown(CaseContext &context);
CaseOutcome quarantineVideosSteppedThrough(CaseContext &context);
CaseOutcome scanFoldersAfterAScan(CaseContext &context);
extern const Case bulkRestoreCase;
CaseOutcome dropFolderOnCompress(CaseContext &context);
CaseOutcome scanStartAndSortWhileSyncsAreSlow(CaseContext &context);

} // namespace vellomar::bench::stalls
