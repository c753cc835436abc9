#pragma once

#include "filerules/FileRuleModel.h"
#include "platform/Error.h"
#include "platform/StopTest.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>

// Carrying out a plan: the moves, copies, sorts, renames and tag changes the rules do by
// themselves, with the quarantine and Review items handed back for the application to finish.
// An item that would change nothing is skipped, not repeated: a file already at its target,
// a copy whose identical file already sits at the target (or at a numbered name of it), a tag
// change that leaves the tags as they are. So a pass every few seconds never piles up copies
// or log lines. Any thread (the application uses the file rules' worker); blocks the caller;
// never throws.
namespace vellomar::core {
class RemovalGate;
} // namespace vellomar::core

namespace vellomar::filerules {

// Every item ends in exactly one list of the outcome, in `errors` or in `skipped`; each list
// keeps plan order. An error is "<file name>: <what went wrong>"; nothing is retried or undone.
// Every move, rename, sort and copy goes through `gate`, with the identity the item was
// planned with: a file changed since, or a protected place, is an error of its own item.
//
// A copy, and a move to another mount (which copies and then removes the file), wait
// (skipped, to be tried at a later pass) while the file may still be written: until it has not
// changed for `quietAcrossFileSystems`; so does a Quarantine action whose Quarantine folder
// lies on another mount. While a process has the file open for writing, the copy leaves it
// where it is (the platform's read lease, platform/ReadLease.h), and a writer that opens it
// during the copy stops the copy: the file stays whole where it is, skipped until it is quiet.
struct ApplyOptions {
    // Asked between items and between the chunks of a copy: once it says stop, the copy under
    // way is dropped (its source stays whole) and the items left are not started.
    platform::StopTest stop;
    std::chrono::milliseconds quietAcrossFileSystems = std::chrono::seconds(60);
    // Where the Quarantine action's files go (QuarantineSink::destinationFolder); empty when
    // unknown, which waits for nothing.
    QString quarantineFolder;
};
[[nodiscard]] FileRuleApplyOutcome applyPlan(const QList<FileRulePlanItem> &plan, const core::RemovalGate &gate,
                                             const ApplyOptions &options = {});
// The same through a gate of the default Quarantine.
[[nodiscard]] FileRuleApplyOutcome applyPlan(const QList<FileRulePlanItem> &plan);

enum class TagChange { written, unchanged };
// Adds or removes `tags` (trimmed, blanks dropped; compared without letter case) on the file.
// Writes only when the list changes.
[[nodiscard]] platform::Result<TagChange> applyTags(const QStringList &tags, const QString &path, bool remove);

// Whether the item's move or copy has nothing left to do, so a pass leaves the file as it is: the
// file already lies where its rule files it (a move into its own folder), or an identical copy
// already sits at the destination's name or one of its numbered names. Reads the disk.
[[nodiscard]] bool isAlreadyFiled(const FileRulePlanItem &item);

// Whether a file with the same bytes as `source` already sits at `target` or at one of its
// numbered names ("base 2.ext", …).
[[nodiscard]] bool identicalCopyExists(const QString &source, const QString &target);

// One log entry per applied item: moved, copied, in place, quarantined, sent to Review, in
// that order. `home` is shown as "~" at the start of a path.
[[nodiscard]] QList<FileRuleActivityEntry> activityEntries(const FileRuleApplyOutcome &outcome, const QDateTime &at,
                                                           const QString &home);

// The applied-pass notice: "moved n · copied n · updated n · Quarantined n · review n · n failed",
// only the parts above 0; "Nothing to file." when there are none.
[[nodiscard]] QString appliedPassNotice(int moved, int copied, int updated, int quarantined, int review, int failed);
// "<n> file(s) would be filed.", with "Dry run · " in front when `forcedByTrust`.
[[nodiscard]] QString dryRunNotice(qsizetype items, bool forcedByTrust);

} // namespace vellomar::filerules
