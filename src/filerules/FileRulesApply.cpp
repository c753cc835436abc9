#include "filerules/FileRulesApply.h"

#include "core/files/FolderAccess.h"
#include "core/files/RemovalGate.h"
#include "filerules/Destinations.h"
#include "filerules/FileRuleTexts.h"
#include "filerules/OwnWrites.h"
#include "platform/FileOps.h"
#include "platform/FileTags.h"
#include "platform/OwnFiles.h"
#include "platform/ReadLease.h"

#include <QDir>
#include <QFileInfo>

namespace vellomar::filerules {

namespace {

QString errorText(const FileRulePlanItem &item, const QString &message)
{
    return item.fileName + QStringLiteral(": ") + message;
}

QString noDestinationText(const FileRulePlanItem &item)
{
    return errorText(item, QStringLiteral("the rule “%1” names no folder it can file into.").arg(item.ruleName));
}

// The folders a pass makes for a destination: unless kept, they are removed again (only while
// empty, and only while each is still the folder the pass made), so a refused or failed move
// leaves no empty folder behind.
class NewFolders {
public:
    explicit NewFolders(const QString &folder) : m_made(platform::makeOwnFolders(folder)) {}
    ~NewFolders()
    {
        if (!m_kept && m_made.ok())
            for (const platform::OwnFile &folder : m_made.value()) // deepest first
                if (!platform::removeOwnEmptyFolder(folder).ok())
                    break;
    }
    Q_DISABLE_COPY_MOVE(NewFolders)
    [[nodiscard]] platform::Status made() const { return m_made.ok() ? platform::Status() : platform::Status(m_made.error()); }
    void keep() const { m_kept = true; }

private:
    platform::Result<QList<platform::OwnFile>> m_made;
    mutable bool m_kept = false;
};

// Where a transfer put the file, and whether a process opened it for writing in the instant
// its source was removed after a copy.
struct Transferred {
    QString path;
    bool openedAsItLeft = false;
};

// Moves or copies the item's file to its destination, or to the next free numbered name
// when something took the planned one meanwhile, through the gate: the file must still be
// the version that was planned.
platform::Result<Transferred> transfer(const FileRulePlanItem &item, const QString &planned, bool copy,
                                       const core::RemovalGate &gate, const platform::StopTest &stop)
{
    const QString folder = QFileInfo(planned).path();
    const NewFolders created(folder);
    if (const platform::Status made = created.made(); !made.ok())
        return made.error();
    const core::RemovalRequest request{item.path, item.seen, QStringLiteral("it was planned")};
    QString target = planned;
    // The gate never replaces: a name taken between the look and the act is numbered anew.
    constexpr int kAttempts = 3;
    for (int attempt = 1;; ++attempt) {
        if (platform::entryExists(target))
            target = uniqueDestination(target);
        const core::RemovalOutcome done = copy ? gate.copy(request, target, stop) : gate.move(request, target, stop);
        if (done.ok()) {
            created.keep();
            return Transferred{done.newPath, done.openedAsItLeft};
        }
        const platform::Error error = done.error.value_or(platform::Error{EIO, QStringLiteral("could not be filed")});
        if (done.refused() || error.code != EEXIST || attempt == kAttempts)
            return error;
    }
}

// Whether `destination` lies in the folder that holds `path`, compared by device and inode:
// a folder reached through a link is the same folder, and a move there would only number the
// file's name anew at every pass.
bool isInItsOwnFolder(const QString &path, const QString &destination)
{
    const auto folderOf = [](const QString &p) { return p.left(p.lastIndexOf(QLatin1Char('/'))); };
    const auto from = FileKey::ofFolder(folderOf(path));
    return from && from == FileKey::ofFolder(folderOf(destination));
}

bool isMoveFamily(FileRuleActionKind kind)
{
    return kind == FileRuleActionKind::moveToFolder || kind == FileRuleActionKind::sortIntoYearMonth
        || kind == FileRuleActionKind::sortIntoPattern || kind == FileRuleActionKind::rename;
}

// Whether a file the pass copies (a Copy rule's, or a move or a Quarantine action whose
// destination lies on another mount, which the rename refuses) must wait: a download still
// being written looks settled to any look at its size, so it goes only once it has not
// changed for the quiet time. A writer that keeps it open is seen by the copy itself (the
// platform's read lease), which leaves it where it is.
bool mustWaitForQuiet(const FileRulePlanItem &item, const QString &destinationFolder, bool copy, const ApplyOptions &options)
{
    if (!copy && (destinationFolder.isEmpty() || !platform::liesOnAnotherMount(item.path, destinationFolder)))
        return false;
    return !platform::hasBeenQuietFor(item.path, options.quietAcrossFileSystems);
}

// The error of a copy that found a writer: the file stays, to be filed at a later pass.
bool stillBeingWritten(const platform::Error &error) { return error.code == ETXTBSY; }

void applyItem(const FileRulePlanItem &item, FileRuleApplyOutcome &outcome, const core::RemovalGate &gate,
               const ApplyOptions &options)
{
    const FileRuleActionKind kind = item.action.kind;
    if (isMoveFamily(kind) || kind == FileRuleActionKind::copyToFolder) {
        // An empty or relative folder gives no destination: the user must hear which rule
        // cannot file, rather than see the file quietly stay.
        if (!item.destinationPath) {
            outcome.errors.append(noDestinationText(item));
            return;
        }
        const QString &planned = *item.destinationPath;
        const bool copy = kind == FileRuleActionKind::copyToFolder;
        // Looked at again here: the plan left such items out, but the disk may have changed since.
        if (isAlreadyFiled(item)) {
            ++outcome.skipped;
            return;
        }
        if (mustWaitForQuiet(item, QFileInfo(planned).path(), copy, options)) {
            ++outcome.skipped;
            ++outcome.stillBeingWritten;
            return;
        }
        const auto used = transfer(item, planned, copy, gate, options.stop);
        if (!used.ok()) {
            // A writer that opened the file while it was copied stopped the copy: the file
            // stays whole, to be filed once it is quiet.
            if (stillBeingWritten(used.error())) {
                ++outcome.skipped;
                ++outcome.stillBeingWritten;
            } else {
                outcome.errors.append(errorText(item, used.error().message));
            }
            return;
        }
        if (used->openedAsItLeft) {
            // Opened in the instant between the last look and the removal: what it writes
            // now goes to the removed file.
            outcome.errors.append(errorText(item, QStringLiteral("it was opened for writing just as it was moved, so what "
                                                                 "is written to it now may not reach “%1”.")
                                                      .arg(used->path)));
        }
        FileRulePlanItem done = item;
        done.destinationPath = used->path;
        (copy ? outcome.copied : outcome.moved).append(done);
        return;
    }
    switch (kind) {
    case FileRuleActionKind::addTags:
    case FileRuleActionKind::removeTags: {
        const auto change = applyTags(item.action.tags, item.path, kind == FileRuleActionKind::removeTags);
        if (!change.ok())
            outcome.errors.append(errorText(item, change.error().message));
        else if (change.value() == TagChange::written)
            outcome.inPlace.append(item);
        else
            ++outcome.skipped;
        return;
    }
    case FileRuleActionKind::quarantine:
    case FileRuleActionKind::sendToReview:
        if (!platform::fileExists(item.path))
            ++outcome.skipped;
        // The store moves the file into its folder, a copy when that is on another mount.
        else if (kind == FileRuleActionKind::quarantine && mustWaitForQuiet(item, options.quarantineFolder, false, options)) {
            ++outcome.skipped;
            ++outcome.stillBeingWritten;
        } else
            (kind == FileRuleActionKind::quarantine ? outcome.toQuarantine : outcome.toReview).append(item);
        return;
    default:
        return;
    }
}

QString destinationText(const FileRulePlanItem &item, const QString &home)
{
    return item.destinationPath ? homeRelativePath(*item.destinationPath, home) : QStringLiteral("folder");
}

} // namespace

bool isAlreadyFiled(const FileRulePlanItem &item)
{
    const FileRuleActionKind kind = item.action.kind;
    const bool copy = kind == FileRuleActionKind::copyToFolder;
    if (!item.destinationPath || !(copy || isMoveFamily(kind)))
        return false;
    const QString &planned = *item.destinationPath;
    // A file already where its rule files it stays: for a copy this is a copy the rules made
    // into a watched folder, which copied again would double at every pass.
    if (planned == item.path || (!copy && kind != FileRuleActionKind::rename && isInItsOwnFolder(item.path, planned)))
        return true;
    // A copy the rule made at an earlier pass: the plan would offer it again as "name 2.ext".
    return copy && identicalCopyExists(item.path, QFileInfo(planned).path() + QLatin1Char('/') + item.fileName);
}

bool identicalCopyExists(const QString &source, const QString &target)
{
    // The source itself is never its own copy: it would hide that no copy exists yet.
    const QString found = firstNumberedPath(target, [&source](const QString &path) {
        return path != source && (!platform::entryExists(path) || platform::haveSameBytes(source, path));
    });
    return platform::entryExists(found);
}

platform::Result<TagChange> applyTags(const QStringList &tags, const QString &path, bool remove)
{
    QStringList cleaned;
    for (const QString &tag : tags)
        if (const QString trimmed = tag.trimmed(); !trimmed.isEmpty())
            cleaned.append(trimmed);
    const auto read = platform::readTags(path);
    const QStringList before = read.ok() ? read.value() : QStringList{};
    QStringList after;
    if (remove) {
        for (const QString &tag : before)
            if (!cleaned.contains(tag, Qt::CaseInsensitive))
                after.append(tag);
    } else {
        after = before;
        for (const QString &tag : cleaned)
            if (!before.contains(tag, Qt::CaseInsensitive))
                after.append(tag);
    }
    if (read.ok() && after == before)
        return TagChange::unchanged;
    if (const auto written = platform::writeTags(path, after); !written.ok())
        return written.error();
    return TagChange::written;
}

FileRuleApplyOutcome applyPlan(const QList<FileRulePlanItem> &plan)
{
    const core::RemovalGate gate;
    return applyPlan(plan, gate);
}

FileRuleApplyOutcome applyPlan(const QList<FileRulePlanItem> &plan, const core::RemovalGate &gate,
                               const ApplyOptions &options)
{
    FileRuleApplyOutcome outcome;
    for (const FileRulePlanItem &item : plan) {
        if (options.stop && options.stop())
            break;
        QStringList paths{item.path};
        if (item.destinationPath)
            paths.append(*item.destinationPath);
        const core::FolderAccess::Session session = core::FolderAccess::beginAccess(paths);
        applyItem(item, outcome, gate, options);
        if (session)
            session->end();
    }
    return outcome;
}

QList<FileRuleActivityEntry> activityEntries(const FileRuleApplyOutcome &outcome, const QDateTime &at, const QString &home)
{
    QList<FileRuleActivityEntry> entries;
    const auto add = [&](const FileRulePlanItem &item, const QString &summaryText) {
        entries.append({QUuid::createUuid(), at, item.fileName, item.path, item.ruleName, summaryText});
    };
    for (const auto &item : outcome.moved)
        add(item, QStringLiteral("Moved → ") + destinationText(item, home));
    for (const auto &item : outcome.copied)
        add(item, QStringLiteral("Copied → ") + destinationText(item, home));
    for (const auto &item : outcome.inPlace)
        add(item, summary(item.action, home));
    for (const auto &item : outcome.toQuarantine)
        add(item, item.keeperPath
                      ? QStringLiteral("Quarantined (kept %1)").arg(homeRelativePath(*item.keeperPath, home))
                      : QStringLiteral("Quarantined"));
    for (const auto &item : outcome.toReview)
        add(item, QStringLiteral("Sent to Review"));
    return entries;
}

QString appliedPassNotice(int moved, int copied, int updated, int quarantined, int review, int failed)
{
    QStringList parts;
    if (moved > 0)
        parts.append(QStringLiteral("moved %1").arg(moved));
    if (copied > 0)
        parts.append(QStringLiteral("copied %1").arg(copied));
    if (updated > 0)
        parts.append(QStringLiteral("updated %1").arg(updated));
    if (quarantined > 0)
        parts.append(QStringLiteral("Quarantined %1").arg(quarantined));
    if (review > 0)
        parts.append(QStringLiteral("review %1").arg(review));
    if (failed > 0)
        parts.append(QStringLiteral("%1 failed").arg(failed));
    return parts.isEmpty() ? QStringLiteral("Nothing to file.") : parts.join(QStringLiteral(" · "));
}

QString dryRunNotice(qsizetype items, bool forcedByTrust)
{
    const QString text = QStringLiteral("%1 file%2 would be filed.").arg(items).arg(items == 1 ? QString() : QStringLiteral("s"));
    return forcedByTrust ? QStringLiteral("Dry run · ") + text : text;
}

} // namespace vellomar::filerules
