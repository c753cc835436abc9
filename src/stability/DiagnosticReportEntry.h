#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace vellomar::stability {

// Decided from a report file's extension; stored and shown as the case name.
enum class DiagnosticReportKind { crash, hang, spin, ips, other };

[[nodiscard]] QString rawValue(DiagnosticReportKind kind);
// The kind of a file extension, compared lower-cased: "crash", "hang", "spin", "ips", else other.
[[nodiscard]] DiagnosticReportKind diagnosticReportKindForExtension(const QString &extension);

// One crash or hang report file as the listing found it; identified in lists by `path`.
struct DiagnosticReportEntry {
    QString path;
    QString processName; // taken from the file name
    DiagnosticReportKind kind = DiagnosticReportKind::other;
    QDateTime date; // the file's modification date

    friend bool operator==(const DiagnosticReportEntry &, const DiagnosticReportEntry &) = default;
};

} // namespace vellomar::stability
