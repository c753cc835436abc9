#pragma once

#include "platform/Preferences.h"

#include <QByteArray>
#include <QSettings>
#include <QString>

#include <memory>
#include <optional>

class QSocketNotifier;

namespace vellomar::automation {

// Keeps an automated run ("--uitesting") away from the user's own data.
//
// An automated run clears the legal acceptance and the Quarantine screen's layout and may
// seed or empty a quarantine. Without a valid VELLOMAR_TEST_SUITE all of that would land
// in the user's own preferences and support folder, so the run gets a fresh suite of its
// own for its whole life: VELLOMAR_TEST_SUITE is set to a new unique name before anything
// reads a preference or the support folder, and the suite's preferences file, support
// folder and fixture home are removed again when the run ends; the support folder stays when
// its Quarantine holds a file from outside the run's fixtures (see FixturePlaces.h).
//
// Construct it in the entry point right after the application object and before anything
// else; destroy it after the last reader is gone. While a temporary suite is in use,
// SIGTERM and SIGINT end the event loop instead of the process, so the suite is still
// removed when a test harness stops the run. Main thread only. Outside "--uitesting", or
// when the caller already named a valid suite, it does nothing at all.
class AutomationRun final {
public:
    AutomationRun();
    ~AutomationRun();
    Q_DISABLE_COPY_MOVE(AutomationRun)

    // The suite made for this run; none when the run uses the caller's suite or none.
    [[nodiscard]] const std::optional<QString> &temporarySuite() const { return m_temporarySuite; }

private:
    std::optional<QString> m_temporarySuite;
    QString m_preferencesFile;
    QByteArray m_previousSuiteVariable;
    bool m_hadSuiteVariable = false;
    std::unique_ptr<QSocketNotifier> m_signalNotifier;
};

// The store of the Quarantine screen's six display preferences ("quarantineDisplayMode",
// "quarantineSortKey", "quarantineSortAscending", the detail, gallery list and ribbon sizes):
// the standard store, except in an
// automated run, where it is the run's suite so that a test never rewrites the user's
// layout.
[[nodiscard]] std::unique_ptr<QSettings> openQuarantineViewDefaults();
// Which store that is, for the screen's typed preferences.
[[nodiscard]] platform::PreferenceStore quarantineViewStore();

// Under "--uitesting": removes the Quarantine screen's display preferences so the screen
// starts with its default layout, sort and pane sizes. Otherwise does nothing.
void resetQuarantineViewDefaultsForUITests();

} // namespace vellomar::automation
