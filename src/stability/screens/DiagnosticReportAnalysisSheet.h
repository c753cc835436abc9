#pragma once

#include "stability/DiagnosticReportAnalysis.h"

#include <QDialog>

namespace vellomar::stability {

// Shows one analysed report: the plain-English explanation, what the system recorded, the top
// of the crashed or hung thread and how the report was read, with "Show in the file manager"
// and "Copy summary". Displays only; changes nothing. A window-modal sheet over its parent.
class DiagnosticReportAnalysisSheet final : public QDialog {
    Q_OBJECT
public:
    explicit DiagnosticReportAnalysisSheet(DiagnosticReportAnalysis analysis, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(DiagnosticReportAnalysisSheet)

    [[nodiscard]] const DiagnosticReportAnalysis &analysis() const { return m_analysis; }

    // The text "Copy summary" puts on the clipboard: the explanation, the key facts, the file
    // and the frames; no time, version, parent, count or verdict; no final line feed.
    [[nodiscard]] static QString summaryText(const DiagnosticReportAnalysis &analysis);
    void copySummary() const;

Q_SIGNALS:
    // "Show in the file manager" could not show the report; the text says why.
    void revealFailed(const QString &message);

private:
    [[nodiscard]] QWidget *makeHeader();
    [[nodiscard]] QWidget *makeContent();
    [[nodiscard]] QWidget *makeFactsSection();
    [[nodiscard]] QWidget *makeTopFramesSection();
    [[nodiscard]] QWidget *makeFooter();

    DiagnosticReportAnalysis m_analysis;
};

} // namespace vellomar::stability
