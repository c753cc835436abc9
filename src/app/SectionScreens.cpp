/*
 * Turns a section into its widget and wires what that widget needs from the application. Failures
 * reported by the utilities screen, its session and its report sheet all end in AppState's last
 * error, so they reach the user through the one alert.
 */
#include "app/SectionScreens.h"

#include "app/AppSectionPresentation.h"
#include "app/AppWorkers.h"
#include "state/AppState.h"
#include "compress/screens/CompressView.h"
#include "duplicates/ExactDuplicatesView.h"
#include "duplicates/LibraryView.h"
#include "duplicates/ReviewView.h"
#include "filerules/screens/FileRulesView.h"
#include "quarantine/QuarantineView.h"
#include "settings/SettingsView.h"
#include "stability/screens/DiagnosticReportAnalysisSheet.h"
#include "utilities/screens/UtilitiesView.h"
#include "utilities/UtilitySession.h"
#include "platform/AutomationPolicy.h"
#include "state/AppState.h"

namespace vellomar::app {

QWidget *makeSectionScreen(AppSection section, AppState &state, const AppServices &services, QWidget *parent)
{
    QWidget *screen = nullptr;
    // Each section needs a case that sets `screen`: it would otherwise still be null when the
    // property is set at the end.
    switch (section) {
    case AppSection::library: screen = new duplicates::LibraryView(state, parent); break;
    case AppSection::exact: screen = new duplicates::ExactDuplicatesView(state, parent); break;
    case AppSection::review: screen = new duplicates::ReviewView(state, parent); break;
    case AppSection::quarantine:
        // The workers are optional; without them the screen gets a null lookup worker.
        screen = new quarantine::QuarantineView(state, parent, services.workers ? &services.workers->lookups() : nullptr);
        break;
    case AppSection::compress: screen = new compress::screens::CompressView(state, state.compression(), parent); break;
    case AppSection::file: screen = new filerules::screens::FileRulesView(state, services.notificationMonitor, parent); break;
    case AppSection::utilities: {
        auto *utilities = new utilities::UtilitiesView(
            state.stabilityMonitor(), parent, utilities::UtilityEngineSettings{.automatedRun = platform::isAutomatedRun()});
        // With the state as the receiving object, the connection ends when either side is
        // destroyed. Leaving the section therefore needs no disconnecting.
        QObject::connect(&utilities->session(), &utilities::UtilitySession::saveFailed, &state,
                         [&state](const QString &message) { state.setLastError(message); });
        QObject::connect(utilities, &utilities::UtilitiesView::revealFailed, &state,
                         [&state](const QString &message) { state.setLastError(message); });
        // The sheet is made later, when the screen asks for it, so the maker holds the state by
        // reference. This relies on the state outliving the screen. The analysis is moved into the
        // sheet, not copied.
        utilities->setReportSheetMaker([&state](stability::DiagnosticReportAnalysis analysis, QWidget *sheetParent) {
            auto *sheet = new stability::DiagnosticReportAnalysisSheet(std::move(analysis), sheetParent);
            QObject::connect(sheet, &stability::DiagnosticReportAnalysisSheet::revealFailed, &state,
                             [&state](const QString &message) { state.setLastError(message); });
            return sheet;
        });
        screen = utilities;
        break;
    }
    case AppSection::settings:
        screen = new settings::SettingsView(state, {services.notificationMonitor, services.updates, {}}, parent);
        break;
    }
    // Records which section the widget belongs to, readable from a plain QWidget.
    screen->setProperty("appSection", rawValue(section));
    return screen;
}

} // namespace vellomar::app
