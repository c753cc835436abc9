/*
 * Runs the legal gate's decision through a table of stored versions and launch arguments, and
 * checks both the answer and what is left in the settings. Each case starts from cleared settings,
 * because a decision may itself write or remove the acceptance.
 */
#include "app/LegalGateDecision.h"
#include "platform/LaunchArguments.h"
#include "settings/LegalAcceptanceStore.h"

#include <gtest/gtest.h>

namespace vellomar::app {
namespace {

TEST(LegalGateDecisionTest, StoredVersionAndLaunchArgumentsDecideTheGate)
{
    const QString uitesting = QStringLiteral("--uitesting");
    const QString acceptedLegal = QStringLiteral("--uitesting-accepted-legal");
    const QString forceGate = QStringLiteral("--force-legal-gate");
    const struct {
        const char *name;
        // Empty means that neither key is written, which differs from storing an old version.
        std::optional<int> stored;
        QStringList arguments;
        bool accepted;
        bool keysAfter;
    } cases[] = {
        {"nothing stored", std::nullopt, {}, false, false},
        {"old version", 3, {}, false, true},
        {"current version", 4, {}, true, true},
        {"later version", 5, {}, true, true},
        {"forced gate removes a current acceptance", 4, {forceGate}, false, false},
        {"automated run starts on the gate", 4, {uitesting}, false, false},
        {"automated run with accepted legal", std::nullopt, {uitesting, acceptedLegal}, true, true},
        {"accepted legal alone has no effect", std::nullopt, {acceptedLegal}, false, false},
        {"accepted legal then forced gate", std::nullopt, {uitesting, acceptedLegal, forceGate}, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Keeps the keys one case leaves behind from deciding the next.
        ASSERT_TRUE(settings::clearLegalAcceptance().ok());
        if (c.stored) {
            auto defaults = settings::legalDefaults();
            defaults->setValue(QStringLiteral("acceptedLegalVersion"), *c.stored);
            defaults->setValue(QStringLiteral("acceptedLegalAt"), 1.0);
        }
        // The program name takes the first place, as in a real argument list.
        platform::setLaunchArgumentsForTesting(QStringList{QStringLiteral("vellomar")} + c.arguments);
        // Has to run before the keys are checked: with version 4 and the forced gate it returns
        // false and both keys are gone afterwards.
        EXPECT_EQ(decideHasAcceptedLegal(), c.accepted);
        auto defaults = settings::legalDefaults();
        EXPECT_EQ(defaults->contains(QStringLiteral("acceptedLegalVersion")), c.keysAfter);
        EXPECT_EQ(defaults->contains(QStringLiteral("acceptedLegalAt")), c.keysAfter);
    }
    // The override is process-wide, so later tests would otherwise see the last case's arguments.
    platform::clearLaunchArgumentsOverride();
    ASSERT_TRUE(settings::clearLegalAcceptance().ok());
}

} // namespace
} // namespace vellomar::app
