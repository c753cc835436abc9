#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

namespace vellomar::stability {

// What one crash or hang report says, with a short explanation in plain English. Every text
// is set; a fact the report does not hold is empty. Identified by `path`.
struct DiagnosticReportAnalysis {
    QString path;
    QString processName;
    QString bundleID;
    QString capturedAt; // as the report writes it
    QString osVersion;
    QString exceptionType;
    QString signal;
    QString terminationSummary; // the termination line (JSON) or the exception codes (text)
    QString parentProcess;
    bool isAppleSystemProcess = false;
    int64_t consecutiveCrashCount = 0;
    QStringList topFrames; // at most 8 lines of the crashed thread
    QString plainEnglish;
    QString rawExcerpt; // the first 1200 characters of the report
    QString parseNotes; // how the report was read

    friend bool operator==(const DiagnosticReportAnalysis &, const DiagnosticReportAnalysis &) = default;

    // Reads a JSON report (.ips: header line and body), a legacy crash text, or a hang/spin
    // report, else gives the could-not-interpret record. Pure: reads only `text`, never fails.
    [[nodiscard]] static DiagnosticReportAnalysis analyze(const QString &text, const QString &path);

    // The explanation: what happened, the likely cause, advice, the crash count, the caveat.
    [[nodiscard]] static QString plainEnglishExplanation(const QString &name, bool isApple, const QString &exceptionType,
                                                         const QString &signal, const QString &codes, int64_t count,
                                                         const QString &kind);
};

} // namespace vellomar::stability
