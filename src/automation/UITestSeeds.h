#pragma once

#include <QFuture>

namespace vellomar::app {
class AppState;
} // namespace vellomar::app

namespace vellomar::automation {

// The fixture data of automated runs ("--uitesting" with a seed argument): at most one
// quarantine seed (marketing, bulk, missing, mixed, plain), then the compress, scan and
// file-rules seeds, and the section to show. Everything happens in the run's own test suite:
// without one, nothing is deleted, written or moved and `lastError` says why. Works through
// the state's public services only. Main thread; the store work runs on the quarantine
// store's worker and is awaited.
class UITestSeeds final {
public:
    explicit UITestSeeds(app::AppState &state) : m_state(state) {}

    // The dispatcher; finishes once the quarantine seed and the folder seeds have run.
    QFuture<void> seedUITestFixtures();

    QFuture<void> seedMarketingQuarantine();
    QFuture<void> seedBulkQuarantine(int count);
    QFuture<void> seedMissingQuarantine();
    QFuture<void> seedMixedQuarantine();
    QFuture<void> seedPlainQuarantine();
    void seedCompressQueue();
    void seedScanFolder();
    // Fresh standard folders, the built-in rules and the Downloads folder (plus the
    // environment's extra folders) for the rules, saved and previewed.
    void seedFileRules();

private:
    app::AppState &m_state;
};

} // namespace vellomar::automation
