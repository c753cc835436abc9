#include "state/FileRulesService.h"

#include "state/AppPreferences.h"
#include "state/ErrorQueue.h"
#include "state/QuarantineService.h"
#include "state/ScanningService.h"

#include "core/Fingerprints.h"
#include "core/MediaKind.h"
#include "core/files/FolderChoosers.h"
#include "core/files/RemovalGate.h"
#include "core/quarantine/QuarantineStore.h"
#include "core/scan/KeeperRanking.h"
#include "filerules/FileRuleEngine.h"
#include "filerules/FileRuleTexts.h"
#include "filerules/FileRulesApply.h"
#include "filerules/FileRulesController.h"
#include "filerules/FileRulesStore.h"
#include "filerules/TrashAutoEmpty.h"
#include "platform/FileIdentity.h"
#include "platform/FileOps.h"

#include <QHash>
#include <QPointer>

#include <algorithm>

namespace vellomar::app {

using filerules::FileRulePlanItem;

namespace {

constexpr int kMaxNearDistance = 5;

core::MediaItem mediaItemForFile(const QString &path)
{
    core::MediaItem item;
    item.path = path;
    item.kind = core::classify(path);
    const platform::FileFacts facts = platform::readFileFacts(path);
    item.byteSize = facts.byteSize.value_or(0);
    item.createdAt = facts.createdAt;
    item.modifiedAt = facts.modifiedAt;
    return item;
}

core::MediaItem hashedMediaItem(const QString &path, bool withContentHash)
{
    core::MediaItem item = mediaItemForFile(path);
    if (item.kind == core::MediaKind::photo)
        item.perceptualHash = core::perceptualHashOfFile(path);
    if (withContentHash)
        if (const auto hash = core::sha256File(path); hash.ok())
            item.contentHash = hash.value();
    return item;
}

struct RuleQuarantineJob {
    core::MediaItem item;
    QString reason;
    std::optional<QString> keeperPath;
    // The keeper as the library scan listed it; none when the library no longer holds it.
    std::optional<core::MediaItem> keeper;
    core::QuarantineRuleInfo rule;
};

// Why the item must not go, or empty: a duplicate is only taken while the copy it duplicates
// is still there as the scan saw it, else it may be the last copy.
QString keeperRefusal(const RuleQuarantineJob &job)
{
    if (!job.keeperPath)
        return {};
    if (job.keeper && platform::regularFileIdentity(job.keeper->path) && core::isStillAsScanned(*job.keeper))
        return {};
    const auto name = [](const QString &path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); };
    return QStringLiteral("The kept copy “%1” changed or is gone since the scan, so “%2” was not moved to the "
                          "Quarantine. Scan again to check them.")
        .arg(name(*job.keeperPath), name(job.item.path));
}

// What a pass did, as its notice counts it.
struct PassCounts {
    int moved = 0;
    int copied = 0;
    int updated = 0;
    int quarantined = 0;
    int review = 0;
    [[nodiscard]] int total() const { return moved + copied + updated + quarantined + review; }
    static PassCounts of(const filerules::FileRuleApplyOutcome &outcome)
    {
        return {int(outcome.moved.size()), int(outcome.copied.size()), int(outcome.inPlace.size()),
                int(outcome.toQuarantine.size()), int(outcome.toReview.size())};
    }
};

struct RuleQuarantineOutcome {
    QList<core::QuarantineRecord> made;
    QStringList errors;
};

} // namespace

FileRulesService::FileRulesService(std::unique_ptr<filerules::FileRulesController> controller,
                                   QuarantineService &quarantine, ScanningService &scanning,
                                   AppPreferences &preferences, ErrorQueue &errors, QObject *parent)
    : QObject(parent), m_controller(std::move(controller)), m_quarantine(quarantine), m_scanning(scanning),
      m_preferences(preferences), m_errors(errors)
{
    connect(&m_quarantine, &QuarantineService::restoredFromQuarantine, this,
            &FileRulesService::noteRestoredFromQuarantine);
    QPointer<FileRulesService> self(this);
    m_controller->setDuplicateContextProvider([self] {
        return self ? self->makeDuplicateContext()
                    : filerules::FileDuplicateContext::make({}, std::nullopt, kMaxNearDistance);
    });
    m_controller->setAutomaticPass([self] {
        if (self)
            (void)self->runFileRulesPass(false, true);
    });
    m_controller->setTrashPass([self] {
        if (self)
            self->runTrashPass();
    });
}

FileRulesService::~FileRulesService()
{
    // A rules move or Trash removal still running goes through the store's gate.
    m_controller->runner().stop();
}

void FileRulesService::start()
{
    for (const QString &notice : m_controller->takeSkippedFolderNotices())
        m_errors.report(notice);
    m_controller->start();
}

filerules::FileDuplicateContext FileRulesService::makeDuplicateContext() const
{
    return filerules::FileDuplicateContext::make(m_scanning.library(), std::nullopt, kMaxNearDistance);
}

QFuture<void> FileRulesService::runFileRulesPass(bool dryRun, bool automatic)
{
    filerules::FileRulesController &rules = *m_controller;
    if (automatic && (!rules.isWatching() || rules.isBusy()))
        return QtFuture::makeReadyFuture();
    rules.beginPass();
    const filerules::PlanSettings settings{rules.now(), makeDuplicateContext(),
                                           filerules::WalkPermission::standard(rules.paths().downloads), m_preferences.scanSpeed()};
    // Planning reads tags and hashes whole files for a duplicate rule, and a pass that may apply
    // reads the identities its held-back checks compare: all on the rules' worker, as is the
    // comparison with the preview shown.
    const bool mayApply = !dryRun && !rules.trust().dryRunOnly;
    const QStringList restored = mayApply ? rules.heldBack().restoredPaths() : QStringList();
    Deferred<void> done;
    rules.runner().run(
        this,
        [folders = rules.activeFolders(automatic), ruleList = rules.rules(), settings, request = rules.requestPreview(),
         mayApply, restored, writes = rules.heldBack().writes()] {
            PlannedPass planned;
            // What the rules' own writes hold back is neither listed nor filed.
            planned.preview = request.planned(writes->withoutHeld(filerules::plan(folders, ruleList, settings)));
            planned.staleWrites = writes->stale();
            if (mayApply)
                planned.identities = filerules::HeldBackFiles::readIdentities(planned.preview.plan, restored);
            return planned;
        },
        [this, dryRun, automatic, done](const PlannedPass &planned) { applyPlannedPass(planned, dryRun, automatic, done); });
    return done.future();
}

void FileRulesService::applyPlannedPass(const PlannedPass &planned, bool dryRun, bool automatic, Deferred<void> done)
{
    const QList<FileRulePlanItem> &plan = planned.preview.plan;
    filerules::FileRulesController &rules = *m_controller;
    rules.heldBack().forgetStaleWrites(planned.staleWrites);
    // An edit made while this plan ran has a newer preview on its way; that one is shown.
    (void)rules.publishPlannedPreview(planned.preview);
    const bool forcedDryRun = !dryRun && rules.trust().dryRunOnly;
    if (dryRun || forcedDryRun || plan.isEmpty()) {
        if (!plan.isEmpty())
            rules.setLastNotice(filerules::dryRunNotice(plan.size(), forcedDryRun));
        else if (!automatic)
            rules.setLastNotice(QStringLiteral("Nothing to file."));
        rules.endPass();
        done.finish();
        return;
    }

    // A download still being written, a file the rules wrote and a file restored from a
    // rule's quarantine wait; the preview still shows them.
    const QList<FileRulePlanItem> ready = rules.heldBack().itemsToApply(plan, automatic, planned.identities);
    if (ready.isEmpty()) {
        if (!automatic)
            rules.setLastNotice(QStringLiteral("Nothing to file."));
        rules.endPass();
        done.finish();
        return;
    }
    // Held by the job itself, so it lives as long as the job runs.
    std::shared_ptr<const core::RemovalGate> gate = m_quarantine.store().removalGate();
    rules.runner().run(
        this,
        [ready, gate, stop = rules.runner().stopTest()] {
            AppliedPass applied;
            applied.outcome = filerules::applyPlan(ready, *gate, {.stop = stop});
            applied.written = filerules::HeldBackFiles::readWritten(applied.outcome);
            return applied;
        },
        [this, done](const AppliedPass &applied) { finishAppliedPass(applied.outcome, applied.written, done); });
}

void FileRulesService::finishAppliedPass(filerules::FileRuleApplyOutcome outcome,
                                         const filerules::HeldBackFiles::WrittenFiles &written, Deferred<void> done)
{
    m_controller->heldBack().noteWritten(written);
    quarantineRuleItems(outcome.toQuarantine).then(this, [this, outcome, done](QSet<QString> quarantinedPaths) mutable {
        // Only what really moved is logged and counted: a failed move is in lastError.
        outcome.toQuarantine.removeIf([&](const FileRulePlanItem &item) { return !quarantinedPaths.contains(item.path); });
        // A Review item that adds no group changes nothing the user can see: it is skipped,
        // so a pass every few seconds does not log and count the same file again and again.
        outcome.toReview.removeIf([this](const FileRulePlanItem &item) { return !sendToReview(item); });

        logAppliedPass(std::move(outcome), done);
    });
}

void FileRulesService::logAppliedPass(filerules::FileRuleApplyOutcome outcome, Deferred<void> done)
{
    filerules::FileRulesController &rules = *m_controller;
    const PassCounts counts = PassCounts::of(outcome);
    const QStringList errors = outcome.errors;
    // A pass may file thousands of files: their log entries are made on the rules' worker, and
    // only those the log keeps come back. The outcome goes there too, so it is freed there.
    rules.runner().run(
        this,
        [outcome = std::move(outcome), at = rules.now(), home = core::realHomeDirectoryPath()] {
            return filerules::activityEntries(outcome, at, home).mid(0, filerules::kActivityLogLimit);
        },
        [this, counts, errors, done](const QList<filerules::FileRuleActivityEntry> &entries) {
            filerules::FileRulesController &rules = *m_controller;
            rules.appendActivity(entries);
            rules.setLastNotice(filerules::appliedPassNotice(counts.moved, counts.copied, counts.updated,
                                                             counts.quarantined, counts.review, int(errors.size())));
            if (counts.total() > 0 && !rules.trust().silentFileMoves)
                rules.notifier().noteFilesMoved(counts.total());
            // The first failure stands for the pass; the notice counts the others.
            if (!errors.isEmpty())
                m_errors.report(errors.first());
            // The pass ends once the preview shows what is left, so the next tick never applies
            // a plan of files already filed.
            rules.refreshPreview().then(this, [this, done] {
                m_controller->endPass();
                done.finish();
            });
        });
}

QFuture<QSet<QString>> FileRulesService::quarantineRuleItems(const QList<FileRulePlanItem> &items)
{
    if (items.isEmpty())
        return QtFuture::makeReadyFuture(QSet<QString>{});
    const QString home = core::realHomeDirectoryPath();
    // The library by standardized path, made once for the pass rather than once per item.
    QHash<QString, qsizetype> libraryByPath;
    const QList<core::MediaItem> &library = m_scanning.library();
    const bool anyKeeper = std::any_of(items.cbegin(), items.cend(),
                                       [](const FileRulePlanItem &item) { return item.keeperPath.has_value(); });
    if (anyKeeper)
        for (qsizetype i = library.size() - 1; i >= 0; --i) // the first listed wins
            libraryByPath.insert(platform::standardizedPath(library.at(i).path), i);
    QList<RuleQuarantineJob> jobs;
    for (const FileRulePlanItem &item : items) {
        core::QuarantineRuleInfo rule{item.ruleID, item.ruleName, item.matchedSummary,
                                      item.keeperPath ? filerules::homeRelativePath(*item.keeperPath, home)
                                                      : QStringLiteral("Quarantine")};
        std::optional<core::MediaItem> keeper;
        if (item.keeperPath)
            if (const auto found = libraryByPath.constFind(platform::standardizedPath(*item.keeperPath));
                found != libraryByPath.cend())
                keeper = library.at(*found);
        // The file's facts are read on the store's worker, just before its move.
        core::MediaItem file;
        file.path = item.path;
        // The store's gate refuses a file that is no longer the version the rule matched.
        if (item.seen)
            file.identity = *item.seen;
        jobs.append({file, item.reason, item.keeperPath, keeper, rule});
    }
    Deferred<QSet<QString>> done;
    m_quarantine.store()
        .submit([jobs](core::QuarantineStore &worker) {
            // One item per store call, so a failure leaves the earlier ones recorded.
            RuleQuarantineOutcome outcome;
            for (RuleQuarantineJob job : jobs) {
                const platform::FileIdentity seen = job.item.identity;
                job.item = mediaItemForFile(job.item.path);
                job.item.identity = seen;
                if (const QString refusal = keeperRefusal(job); !refusal.isEmpty()) {
                    outcome.errors.append(refusal);
                    continue;
                }
                auto records = worker.quarantineItems({job.item}, job.reason, job.keeperPath,
                                                      core::QuarantineSource::rules, job.rule);
                if (records.ok())
                    outcome.made.append(records.value());
                else
                    outcome.errors.append(records.error().message);
            }
            return outcome;
        })
        .then(this, [this, done](const RuleQuarantineOutcome &outcome) {
            QSet<QString> moved;
            m_quarantine.addRecords(outcome.made);
            for (const auto &record : outcome.made)
                moved.insert(record.originalPath);
            for (const QString &error : outcome.errors)
                m_errors.report(error);
            done.finish(moved);
        });
    return done.future();
}

bool FileRulesService::sendToReview(const FileRulePlanItem &item)
{
    const QString sentPath = platform::standardizedPath(item.path);
    const auto isSent = [&sentPath](const core::MediaItem &member) {
        return platform::standardizedPath(member.path) == sentPath;
    };
    for (const core::DuplicateGroup &group : m_scanning.reviewGroups())
        if (std::any_of(group.items.cbegin(), group.items.cend(), isSent))
            return false;
    if (!item.nearMatchPath)
        return false;
    const QString matchPath = platform::standardizedPath(*item.nearMatchPath);
    std::optional<core::MediaItem> match;
    for (const core::MediaItem &scanned : m_scanning.library())
        if (platform::standardizedPath(scanned.path) == matchPath) {
            match = scanned;
            break;
        }
    if (!match && platform::fileExists(matchPath))
        match = hashedMediaItem(matchPath, false);
    if (!match)
        return false;

    core::DuplicateGroup group;
    group.confidence = core::DuplicateConfidence::likely;
    const core::MediaItem sent = hashedMediaItem(item.path, true);
    group.kind = sent.kind;
    group.items = {sent, *match};
    group.keeperID = core::pickKeeper(group.items).id;
    m_scanning.addReviewGroup(group);
    return true;
}

void FileRulesService::noteRestoredFromQuarantine(const core::QuarantineRecord &record)
{
    if (record.source == core::QuarantineSource::rules && record.ruleID)
        m_controller->heldBack().noteRestored(record.originalPath, *record.ruleID);
}

QFuture<void> FileRulesService::runTrashPass()
{
    filerules::FileRulesController &rules = *m_controller;
    const filerules::FileRulesTrustSettings trust = rules.trust();
    if (!trust.autoEmptyTrash)
        return QtFuture::makeReadyFuture();
    Deferred<void> done;
    std::shared_ptr<const core::RemovalGate> gate = m_quarantine.store().removalGate();
    rules.runner().run(
        this,
        [trust, trash = filerules::rulesTrash(rules.automatedRun()), now = rules.now(), gate] {
            return filerules::emptyTrash(trust, trash, now, *gate);
        },
        [this, trust, done](const filerules::TrashEmptyResult &result) {
            publishTrashPass(trust, result);
            done.finish();
        });
    return done.future();
}

void FileRulesService::publishTrashPass(const filerules::FileRulesTrustSettings &trust, const filerules::TrashEmptyResult &result)
{
    filerules::FileRulesController &rules = *m_controller;
    if (result.needsConfirmation) {
        rules.setLastTrashNotice(filerules::kConfirmTrashNotice);
        return;
    }
    if (result.removed == 0)
        return;
    const QString notice = filerules::trashEmptiedNotice(result.removed, result.freedBytes);
    rules.setLastTrashNotice(notice);
    if (!trust.silentTrashEmpty)
        rules.notifier().postTrashNotification(notice);
}

} // namespace vellomar::app
