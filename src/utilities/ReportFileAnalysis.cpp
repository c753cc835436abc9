/*
 * Reads a bounded part of a report file, decodes it and passes the text to the analyser together
 * with the path.
 */
#include "utilities/ReportFileAnalysis.h"

#include "platform/FileContents.h"

#include <QStringDecoder>

namespace vellomar::utilities {

QString reportText(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    // Latin 1 gives every byte a character, so this fallback cannot fail.
    return QString::fromLatin1(bytes);
}

stability::DiagnosticReportAnalysis analyzeReportFile(const QString &path)
{
    const auto bytes = platform::readFileBytes(path, kReportReadLimit);
    const QByteArray data = bytes.ok() && bytes.value() ? *bytes.value() : QByteArray();
    return stability::DiagnosticReportAnalysis::analyze(reportText(data), path);
}

} // namespace vellomar::utilities
