/*
 * Makes writes fail as on a full disk and checks that AppState::lastError tells the user. A table
 * row gives the operation to break, a part of its path, the words expected in the message and the
 * action that causes the write. For each row the loop starts a new state, acts while a FaultPlan
 * is in force, then reads the message, dismisses it and looks for a second one.
 */
#include "AppStateTestSupport.h"

#include "compress/CompressionController.h"
#include "filerules/FileRulesController.h"
#include "stability/StabilityHistoryStore.h"
#include "state/ReviewPrompt.h"
#include "support/FaultPlan.h"

#include <cerrno>
#include <cstring>
#include <functional>

namespace vellomar::testing {
namespace {

// Takes the text from the system, so the comparison holds whatever wording strerror() gives for
// the code.
QString reason(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

class AppStateWriteFailuresTest : public AppStateFixture {};

// A write that cannot be stored (a full disk) reaches the user once, saying what was not
// stored and why; the change itself holds for the session.
TEST_F(AppStateWriteFailuresTest, AFailedWriteReachesLastErrorOnceWithItsReason)
{
    const struct {
        const char *name;
        platform::FileOperation operation;
        const char *pathPart;
        const char *says;
        std::function<void(app::AppState &)> act;
    } cases[] = {
        {"scan speed", platform::FileOperation::Write, ".conf", "scan settings",
         [](app::AppState &state) { state.setScanSpeed(core::ScanSpeed::efficient); }},
        {"automatic clean-up", platform::FileOperation::Write, ".conf", "scan settings",
         [](app::AppState &state) { state.setAutoCleanExact(false); }},
        {"Compress settings", platform::FileOperation::Write, ".conf", "Compress settings",
         [](app::AppState &state) {
             compress::CompressionSettings settings = state.compression().settings();
             // Flipped from the current value, so it is a change whatever the default is.
             settings.skipWhenNotSmaller = !settings.skipWhenNotSmaller;
             state.compression().setSettings(settings);
         }},
        {"review invitation", platform::FileOperation::Write, ".conf", "review invitation",
         [](app::AppState &) { app::ReviewPrompt::settle(); }},
        {"rules watching (written on the rules' worker)", platform::FileOperation::Write, ".conf",
         "whether folders are watched", [](app::AppState &state) { state.fileRules().setWatching(true); }},
        {"rules safety settings", platform::FileOperation::Write, ".conf", "safety settings",
         [](app::AppState &state) {
             filerules::FileRulesTrustSettings trust = state.fileRules().trust();
             trust.dryRunOnly = !trust.dryRunOnly;
             state.fileRules().setTrust(trust);
         }},
        {"stability history reset", platform::FileOperation::MakeDirectory, "/Stability", "stability history",
         [](app::AppState &state) { (void)state.clearAllData(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto &appState = makeState();
        {
            // Set up after makeState(), so start-up is not hit by the fault, and kept until the
            // error has arrived, because some writes happen on a worker after the action returns.
            platform::FaultPlan plan;
            plan.failOperation(c.operation, QString::fromLatin1(c.pathPart), ENOSPC);
            c.act(appState);
            ASSERT_TRUE(QTest::qWaitFor([&appState] { return appState.lastError().has_value(); }, 30000));
            // Proves that the path part matched a real operation and the fault was used; otherwise
            // an unrelated error could pass the wait above.
            ASSERT_GT(plan.failuresInjected(), 0);
        }
        const QString shown = *appState.lastError();
        EXPECT_TRUE(shown.contains(QString::fromLatin1(c.says))) << shown.toStdString();
        EXPECT_TRUE(shown.contains(reason(ENOSPC))) << shown.toStdString();
        appState.setLastError(std::nullopt);
        // Nothing else was queued behind it (the same failure said twice, say).
        QCoreApplication::processEvents();
        // The text after << is evaluated only when the check fails, which is when lastError()
        // holds a value.
        EXPECT_FALSE(appState.lastError().has_value()) << appState.lastError()->toStdString();
        state.reset();
    }
}

} // namespace
} // namespace vellomar::testing
