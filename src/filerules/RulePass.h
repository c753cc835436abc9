#pragma once

#include "filerules/FileRuleEngine.h"
#include "filerules/FileRuleModel.h"
#include "filerules/PassPlan.h"
#include "filerules/PlannedPreview.h"
#include "platform/StopTest.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

namespace vellomar::core {
class RemovalGate;
} // namespace vellomar::core

namespace vellomar::filerules {

class HeldBackFiles;
class QuarantineSink;
class ReviewSink;

// One rules pass, from the plan to the log entries, on the rules' worker:
//  1. plans the folders (planPass: what the pass holds back or leaves as it is left out) and
//     tells `planned`;
//  2. a dry run (asked for, or forced by the trust settings) or an empty plan ends here;
//  3. reads the identities the held-back checks compare and keeps the items ready to apply
//     (HeldBackFiles::itemsToApply);
//  4. applies them through the gate (applyPlan), then remembers and stores what they wrote;
//  5. hands the quarantine items to the quarantine sink and keeps those that really moved;
//  6. hands the Review items to the Review sink and keeps those that added a group;
//  7. makes the log entries (the log keeps the newest kActivityLogLimit) and the notice.
// The main thread only starts it and publishes what it gives back.
class RulePass final {
public:
    struct Request {
        bool dryRun = false;
        bool automatic = false;
        // The trust settings allow dry runs only.
        bool dryRunOnly = false;
        QList<WatchedFolder> folders;
        QList<FileRule> rules;
        PlanSettings settings;
        // The Quarantine's files, left out of the plan.
        QuarantinedFiles quarantined;
        PreviewRequest preview;
        // For the log entries: when, and the home shown as "~".
        QDateTime at;
        QString home;
        // Asked between items and between the chunks of a copy (quitting).
        platform::StopTest stop;
        std::chrono::milliseconds quietAcrossFileSystems = std::chrono::seconds(60);
    };

    struct Result {
        PlannedPreview preview;
        // Whether anything was applied; then the preview is planned anew before the pass ends.
        bool applied = false;
        // The notice to show; none leaves it as it is (an automatic pass with nothing to file).
        std::optional<QString> notice;
        // What the pass did, the quarantine and Review items that did nothing left out.
        FileRuleApplyOutcome outcome;
        QList<FileRuleActivityEntry> activity;
        // How many files it changed, for the "files moved" notification.
        int changed = 0;
    };

    RulePass(Request request, HeldBackFiles &held, const core::RemovalGate &gate, QuarantineSink &quarantine,
             ReviewSink &review);

    // Runs the pass on the calling thread; `planned` (any thread may be told) hears of the plan
    // as soon as it is made.
    [[nodiscard]] Result run(const std::function<void(const PlannedPreview &)> &planned = {});

private:
    Request m_request;
    HeldBackFiles &m_held;
    const core::RemovalGate &m_gate;
    QuarantineSink &m_quarantine;
    ReviewSink &m_review;
};

} // namespace vellomar::filerules
