#include "filerules/RulePass.h"

#include "filerules/FileRuleTexts.h"
#include "filerules/FileRulesApply.h"
#include "filerules/FileRulesStore.h"
#include "filerules/HeldBackFiles.h"
#include "filerules/PassPlan.h"
#include "filerules/RulePassSinks.h"

namespace vellomar::filerules {

RulePass::RulePass(Request request, HeldBackFiles &held, const core::RemovalGate &gate, QuarantineSink &quarantine,
                   ReviewSink &review)
    : m_request(std::move(request)), m_held(held), m_gate(gate), m_quarantine(quarantine), m_review(review)
{
}

RulePass::Result RulePass::run(const std::function<void(const PlannedPreview &)> &planned)
{
    Result result;
    const bool automatic = m_request.automatic;
    // The one plan the preview lists and the pass applies: what the pass holds back or leaves
    // as it is is in neither. The rules' writes found changed or gone since are forgotten.
    result.preview = m_request.preview.planned(
        planPass(m_request.folders, m_request.rules, m_request.settings, m_held, m_request.quarantined));
    m_held.forgetStaleWrites(m_held.writes()->stale());
    if (planned)
        planned(result.preview);

    const QList<FileRulePlanItem> &items = result.preview.plan;
    const bool forcedDryRun = !m_request.dryRun && m_request.dryRunOnly;
    if (m_request.dryRun || forcedDryRun || items.isEmpty()) {
        if (!items.isEmpty())
            result.notice = dryRunNotice(items.size(), forcedDryRun);
        else if (!automatic)
            result.notice = QStringLiteral("Nothing to file.");
        return result;
    }

    // An automatic pass leaves a download that has not settled for a later one; the preview
    // still shows it, since a pass the user starts files it.
    const QList<FileRulePlanItem> ready
        = m_held.itemsToApply(items, automatic, HeldBackFiles::readIdentities(items, m_held.restoredPaths()));
    if (ready.isEmpty()) {
        if (!automatic)
            result.notice = QStringLiteral("Nothing to file.");
        return result;
    }

    FileRuleApplyOutcome outcome = applyPlan(ready, m_gate,
                                             {.stop = m_request.stop,
                                              .quietAcrossFileSystems = m_request.quietAcrossFileSystems,
                                              .quarantineFolder = m_quarantine.destinationFolder()});
    // Remembered and stored even when quitting stopped the pass: a loop must not take one hop
    // after the restart.
    m_held.noteWritten(HeldBackFiles::readWritten(outcome));
    if (m_request.stop && m_request.stop())
        return result;
    result.applied = true;

    // Only what really moved is logged and counted: the sink reports a failed move.
    if (!outcome.toQuarantine.isEmpty()) {
        const QuarantineSink::Taken taken = m_quarantine.quarantine(outcome.toQuarantine, m_request.stop);
        outcome.toQuarantine.removeIf([&taken](const FileRulePlanItem &item) { return !taken.moved.contains(item.path); });
        outcome.skipped += taken.stillBeingWritten;
        outcome.stillBeingWritten += taken.stillBeingWritten;
    }
    // A Review item that adds no group changes nothing the user can see: it is skipped, so a
    // pass every few seconds does not log and count the same file again and again.
    outcome.toReview.removeIf([this](const FileRulePlanItem &item) { return !m_review.sendToReview(item); });

    result.changed = int(outcome.moved.size() + outcome.copied.size() + outcome.inPlace.size()
                         + outcome.toQuarantine.size() + outcome.toReview.size());
    result.notice = passNoticeWithFilesStillBeingWritten(
        appliedPassNotice(int(outcome.moved.size()), int(outcome.copied.size()), int(outcome.inPlace.size()),
                          int(outcome.toQuarantine.size()), int(outcome.toReview.size()), int(outcome.errors.size())),
        result.changed > 0 || !outcome.errors.isEmpty(), outcome.stillBeingWritten);
    // A pass may file thousands of files: only the entries the log keeps go back.
    result.activity = activityEntries(outcome, m_request.at, m_request.home).mid(0, kActivityLogLimit);
    result.outcome = std::move(outcome);
    return result;
}

} // namespace vellomar::filerules
