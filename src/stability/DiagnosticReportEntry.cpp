/*
 * Converts between report kinds and their stored names; the extension lookup compares against the
 * names `rawValue` returns, so both directions share one spelling.
 */
#include "stability/DiagnosticReportEntry.h"

namespace vellomar::stability {

QString rawValue(DiagnosticReportKind kind)
{
    switch (kind) {
    case DiagnosticReportKind::crash:
        return QStringLiteral("crash");
    case DiagnosticReportKind::hang:
        return QStringLiteral("hang");
    case DiagnosticReportKind::spin:
        return QStringLiteral("spin");
    case DiagnosticReportKind::ips:
        return QStringLiteral("ips");
    case DiagnosticReportKind::other:
        break;
    }
    // Also catches a number outside the enum, so the result is never empty.
    return QStringLiteral("other");
}

DiagnosticReportKind diagnosticReportKindForExtension(const QString &extension)
{
    const QString lower = extension.toLower();
    // `other` needs no place in this list, since whatever matches nothing ends there anyway.
    for (const DiagnosticReportKind kind : {DiagnosticReportKind::crash, DiagnosticReportKind::hang,
                                            DiagnosticReportKind::spin, DiagnosticReportKind::ips}) {
        if (lower == rawValue(kind))
            return kind;
    }
    return DiagnosticReportKind::other;
}

} // namespace vellomar::stability
