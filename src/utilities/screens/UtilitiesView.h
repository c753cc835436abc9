#pragma once

#include "stability/DiagnosticReportAnalysis.h"
#include "utilities/UtilityEngineSettings.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QBoxLayout;
class QButtonGroup;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace vellomar::stability {
class StabilityMonitorController;
struct DiagnosticReportEntry;
} // namespace vellomar::stability

namespace vellomar::ui {
class SectionHelpSheet;
}

namespace vellomar::utilities {

class OrbitProgressView;
class StabilityPanes;
class UtilityItemsList;
class UtilitySession;
class UtilityToolCard;

// The Utilities section ("utilitiesView"): the tool cards on the left; on the right the orbit
// ring, the tool's title, the Downloads age picker, the action bar and the note, and under
// them the results pane of the tool shown. Each screen makes its own UtilitySession, so
// leaving the section and coming back starts afresh. The screen holds no results itself: it
// redraws from what the session and the stability monitor publish, and routes the results
// area only then (the Stability summary is read from disk there, never while painting).
// Main thread only.
class UtilitiesView final : public QWidget {
    Q_OBJECT
public:
    // `monitor` is the application's stability monitor; none: the monitor reads off and
    // cannot be started here. `settings` point the session's engine (tests use fixtures).
    explicit UtilitiesView(stability::StabilityMonitorController *monitor, QWidget *parent = nullptr,
                           UtilityEngineSettings settings = {});
    ~UtilitiesView() override;
    Q_DISABLE_COPY_MOVE(UtilitiesView)

    [[nodiscard]] UtilitySession &session() const { return *m_session; }

    // Makes the sheet that shows one analysed report over `parent`. The section factory hands
    // in the stability screens' sheet, so this screen never includes another screen folder.
    using ReportSheetMaker = std::function<QDialog *(stability::DiagnosticReportAnalysis analysis, QWidget *parent)>;
    // Without one, a report is analysed but no sheet shows.
    void setReportSheetMaker(ReportSheetMaker maker) { m_makeReportSheet = std::move(maker); }
    // The open analysis sheet, if any.
    [[nodiscard]] QDialog *analysisSheet() const { return m_analysisSheet; }

    // Reads and analyses one report and shows the analysis sheet for it.
    void analyzeReport(const stability::DiagnosticReportEntry &entry);

Q_SIGNALS:
    // A space hog could not be shown in the file manager; the text says why.
    void revealFailed(const QString &message);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    [[nodiscard]] QWidget *makeToolColumn();
    void placeRunHeader();
    [[nodiscard]] QWidget *makeWorkArea();
    [[nodiscard]] QWidget *makeRunHeader();
    void refreshShell();
    void refreshRing();
    void refreshResults();
    void monitorSwitched();
    void showHelp();
    void setResultsPane(QWidget *pane);

    std::unique_ptr<UtilitySession> m_session;
    QPointer<stability::StabilityMonitorController> m_monitor;
    QList<UtilityToolCard *> m_cards;
    OrbitProgressView *m_orbit = nullptr;
    QBoxLayout *m_headerRow = nullptr;
    QWidget *m_headerSide = nullptr;
    QLabel *m_toolTitle = nullptr;
    QLabel *m_toolSubtitle = nullptr;
    QWidget *m_agePicker = nullptr;
    QButtonGroup *m_ageButtons = nullptr;
    QPushButton *m_allowAccess = nullptr;
    QPushButton *m_scan = nullptr;
    QPushButton *m_clean = nullptr;
    QPushButton *m_cancel = nullptr;
    QLabel *m_note = nullptr;
    QVBoxLayout *m_resultsColumn = nullptr;
    QPointer<QWidget> m_resultsPane;
    QPointer<UtilityItemsList> m_itemsList;
    QPointer<StabilityPanes> m_stabilityPanes;
    ReportSheetMaker m_makeReportSheet;
    QPointer<QDialog> m_analysisSheet;
    QPointer<ui::SectionHelpSheet> m_helpSheet;
};

} // namespace vellomar::utilities
