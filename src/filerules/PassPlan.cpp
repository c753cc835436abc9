/*
 * Makes one pass's plan by narrowing what plan() returns in turn: writes held back, quarantined
 * files, files held by HeldBackFiles, then work already done. QuarantinedFiles answers the second
 * step from two indexes filled once from the records.
 */
#include "filerules/PassPlan.h"

#include "core/QuarantineRecord.h"
#include "filerules/FileRulesApply.h"
#include "filerules/HeldBackFiles.h"

namespace vellomar::filerules {

QuarantinedFiles::QuarantinedFiles(const QList<core::QuarantineRecord> &records)
{
    m_paths.reserve(records.size());
    for (const core::QuarantineRecord &record : records) {
        m_recorded.add(record);
        m_paths.insert(record.quarantinePath);
    }
}

bool QuarantinedFiles::keeps(const FileRulePlanItem &item) const
{
    // The exact path is tried first, which spares the identity lookup and is the one test left for
    // an item whose file identity was not seen or is not known.
    if (m_paths.contains(item.path))
        return true;
    return item.seen && item.seen->known() && m_recorded.findAt(*item.seen, item.path).has_value();
}

QList<FileRulePlanItem> planPass(const QList<WatchedFolder> &folders, const QList<FileRule> &rules,
                                 const PlanSettings &settings, HeldBackFiles &held, const QuarantinedFiles &quarantined)
{
    QList<FileRulePlanItem> planned = held.writes()->withoutHeld(plan(folders, rules, settings));
    // Run before the last filter, so a quarantined copy never has its bytes compared.
    planned.removeIf([&quarantined](const FileRulePlanItem &item) { return quarantined.keeps(item); });
    // As a pass the user starts: only the restored files are held, nothing waits to settle.
    planned = held.itemsToApply(planned, false);
    // Last, since it compares a copy's bytes.
    planned.removeIf([](const FileRulePlanItem &item) { return isAlreadyFiled(item); });
    return planned;
}

} // namespace vellomar::filerules
