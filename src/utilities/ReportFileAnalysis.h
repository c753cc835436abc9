#pragma once

#include "stability/DiagnosticReportAnalysis.h"

#include <QByteArray>
#include <QString>

namespace vellomar::utilities {

// The most of a report file that is read for its analysis. Real crash and hang reports are a
// few hundred kilobytes; a larger file is analysed from its beginning.
inline constexpr qint64 kReportReadLimit = 16 * 1024 * 1024;

// The text of report bytes: UTF-8 when they are valid UTF-8, else ISO Latin 1.
[[nodiscard]] QString reportText(const QByteArray &bytes);

// Reads the report at `path` (a regular file only, at most kReportReadLimit bytes) and
// analyses it. Anything that cannot be read, is missing or is not a regular file (a FIFO or
// device would block the caller forever) is analysed as empty text. Blocks the caller for
// one bounded read.
[[nodiscard]] stability::DiagnosticReportAnalysis analyzeReportFile(const QString &path);

} // namespace vellomar::utilities
