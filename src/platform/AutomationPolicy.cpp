/*
 * Gives the installed policy when there is one, and otherwise works one out afresh from the launch
 * arguments and environment.
 */
#include "platform/AutomationPolicy.h"

#include "platform/LaunchArguments.h"

#include <QMutex>

namespace vellomar::platform {
namespace {
QMutex s_mutex;
std::optional<AutomationPolicy> s_installed;
} // namespace

AutomationPolicy automationPolicyFromLaunch()
{
    AutomationPolicy policy;
    policy.automatedRun = hasLaunchArgument(QStringLiteral("--uitesting"));
    policy.fixtureRoot = qEnvironmentVariable("VELLOMAR_UI_FIXTURE_ROOT");
    return policy;
}

AutomationPolicy automationPolicy()
{
    {
        // The lock covers only the check and the copy, so the launch fallback runs with it
        // released.
        QMutexLocker lock(&s_mutex);
        if (s_installed)
            return *s_installed;
    }
    return automationPolicyFromLaunch();
}

void installAutomationPolicy(std::optional<AutomationPolicy> policy)
{
    QMutexLocker lock(&s_mutex);
    s_installed = std::move(policy);
}

} // namespace vellomar::platform
