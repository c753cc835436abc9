#pragma once

#include "core/files/ProtectedIdentities.h"
#include "filerules/FileRuleEngine.h"
#include "filerules/FileRuleModel.h"
#include "filerules/OwnWrites.h"

#include <QList>
#include <QSet>
#include <QString>

// The plan a rules pass applies, which is also what the preview lists: the preview never shows
// work a pass started by the user would not do.
namespace vellomar::filerules {

class HeldBackFiles;

// The files the Quarantine's records keep. A chosen Quarantine folder may be any folder, a
// watched one too, and the removal gate refuses every recorded file: planned, it would only
// come back as a failure. Known as the gate knows them (core::RecordedFiles): by device and
// inode, confirmed by the record's stored path, so a second path to one is still it while a
// new file that took a deleted stored file's inode number is the user's; and by path for the
// records that do not name their file's identity. A value, for any thread.
class QuarantinedFiles {
public:
    QuarantinedFiles() = default;
    explicit QuarantinedFiles(const QList<core::QuarantineRecord> &records);
    // Whether the item acts on one of them. Looks at a record's stored path when the item's
    // file has its inode number (or, on a drive that numbers its files anew, its size).
    [[nodiscard]] bool keeps(const FileRulePlanItem &item) const;

private:
    core::RecordedFiles m_recorded;
    QSet<QString> m_paths;
};

// Every item of plan() over the folders that a pass would act on, in walk order. Left out:
// - what the rules' own writes hold back (OwnWrites);
// - a file the user restored from its rule's quarantine, while it is as restored (HeldBackFiles,
//   which forgets such a file once it changed, as a pass does);
// - a file of a Quarantine record;
// - a move or copy with nothing left to do (isAlreadyFiled): a copy made at an earlier pass,
//   which would be offered again under a numbered name.
// An automatic pass also waits for a file that has not settled (HeldBackFiles::itemsToApply);
// such files stay in the plan, since a pass the user starts files them.
// Reads the disk: on the rules' worker.
[[nodiscard]] QList<FileRulePlanItem> planPass(const QList<WatchedFolder> &folders, const QList<FileRule> &rules,
                                               const PlanSettings &settings, HeldBackFiles &held,
                                               const QuarantinedFiles &quarantined);

} // namespace vellomar::filerules
