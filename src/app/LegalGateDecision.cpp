#include "app/LegalGateDecision.h"

#include "automation/AutomationRun.h"
#include "platform/LaunchArguments.h"
#include "settings/LegalAcceptanceStore.h"

namespace vellomar::app {

bool decideHasAcceptedLegal()
{
    using platform::hasLaunchArgument;
    if (hasLaunchArgument(QStringLiteral("--uitesting"))) {
        automation::resetQuarantineViewDefaultsForUITests();
        if (hasLaunchArgument(QStringLiteral("--uitesting-accepted-legal")))
            settings::recordLegalAcceptance();
        else
            settings::clearLegalAcceptance();
    }
    if (hasLaunchArgument(QStringLiteral("--force-legal-gate"))) {
        settings::clearLegalAcceptance();
        return false;
    }
    return settings::hasAcceptedCurrentLegal();
}

} // namespace vellomar::app
