#include "app/LegalGateDecision.h"

#include "automation/AutomationRun.h"
#include "platform/LaunchArguments.h"
#include "settings/LegalAcceptanceStore.h"

namespace vellomar::app {

bool decideHasAcceptedLegal()
{
    using platform::hasLaunchArgument;
    // An automated run's fixture: one that cannot be stored shows as the wrong screen in the
    // run's own captures, where the run looks.
    if (hasLaunchArgument(QStringLiteral("--uitesting"))) {
        automation::resetQuarantineViewDefaultsForUITests();
        if (hasLaunchArgument(QStringLiteral("--uitesting-accepted-legal")))
            (void)settings::recordLegalAcceptance();
        else
            (void)settings::clearLegalAcceptance();
    }
    if (hasLaunchArgument(QStringLiteral("--force-legal-gate"))) {
        (void)settings::clearLegalAcceptance();
        return false;
    }
    return settings::hasAcceptedCurrentLegal();
}

} // namespace vellomar::app
