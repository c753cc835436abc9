/*
 * Turns launch arguments into option values for the file rules and the state. Both option
 * functions read the arguments afresh at each call and keep nothing between calls. makeAppState
 * combines them: it builds the engines, then moves them into a new state.
 */
#include "automation/AutomatedLaunch.h"

#include "automation/LaunchArgumentReaders.h"
#include "automation/UITestSeeds.h"
#include "compress/CompressionController.h"
#include "core/quarantine/QuarantineStore.h"
#include "platform/AutomationPolicy.h"
#include "platform/LaunchArguments.h"

namespace vellomar::automation {

filerules::FileRulesController::Options fileRulesOptions()
{
    filerules::FileRulesController::Options options;
    options.automatedRun = platform::isAutomatedRun();
    // Set from the argument alone, independently of automatedRun above.
    options.watchInAutomatedRun = platform::hasLaunchArgument(QStringLiteral("--uitesting-file-rules-watch"));
    return options;
}

app::AppStateOptions appStateOptions(std::optional<uint64_t> bulkSettleNanoseconds)
{
    app::AppStateOptions options;
    options.preferences.automatedRun = platform::isAutomatedRun();
    options.preferences.autoCleanOffForThisRun =
        platform::hasLaunchArgument(QStringLiteral("--uitesting-no-auto-clean"));
    // Presence decides, not the value: an explicit 0 stays 0, and an explicit 5 wins even under
    // "--uitesting-fast".
    options.bulkSettleNanoseconds = bulkSettleNanoseconds
        ? *bulkSettleNanoseconds
        : (platform::hasLaunchArgument(QStringLiteral("--uitesting-fast")) ? 0 : 600000000);
    // Without a section argument, startSection keeps its default.
    if (const auto goTo = uiTestGotoSection())
        options.startSection = app::appSectionFromRawValue(*goTo);
    // Captures nothing, so the hook stays valid after this function returns; the seeder lives for
    // that one call.
    options.beforeLoad = [](app::AppState &state) { return UITestSeeds(state).seedUITestFixtures(); };
    return options;
}

std::unique_ptr<app::AppState> makeAppState(std::unique_ptr<core::QuarantineStore> store,
                                            std::optional<uint64_t> bulkSettleNanoseconds)
{
    app::AppEngines engines;
    engines.store = store ? std::move(store) : std::make_unique<core::QuarantineStore>();
    engines.compression = std::make_unique<compress::CompressionController>();
    engines.fileRules =
        std::make_unique<filerules::FileRulesController>(filerules::FileRulePaths::current(), fileRulesOptions());
    // An absent settle time is passed on as absent, so the launch argument still decides it.
    return std::make_unique<app::AppState>(std::move(engines), appStateOptions(bulkSettleNanoseconds));
}

} // namespace vellomar::automation
