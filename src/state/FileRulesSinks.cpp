#include "state/FileRulesSinks.h"

#include "core/Fingerprints.h"
#include "core/MediaKind.h"
#include "core/quarantine/QuarantineStore.h"
#include "core/scan/KeeperRanking.h"
#include "filerules/FileRuleTexts.h"
#include "platform/FileIdentity.h"
#include "platform/FileOps.h"

#include <algorithm>
#include <cerrno>
#include <future>
#include <memory>

namespace vellomar::app {

using filerules::FileRulePlanItem;

namespace {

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

// Where each standardized path is in `library`; the first listed wins.
QHash<QString, qsizetype> indexByPath(const QList<core::MediaItem> &library)
{
    QHash<QString, qsizetype> byPath;
    byPath.reserve(library.size());
    for (qsizetype i = library.size() - 1; i >= 0; --i)
        byPath.insert(platform::standardizedPath(library.at(i).path), i);
    return byPath;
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

struct RuleQuarantineOutcome {
    QList<core::QuarantineRecord> made;
    // The original paths of the files the store took as matched.
    QSet<QString> moved;
    QStringList errors;
    int stillBeingWritten = 0;
};

RuleQuarantineOutcome quarantineJobs(const QList<RuleQuarantineJob> &jobs, core::QuarantineStore &worker,
                                     const platform::StopTest &stop)
{
    // The files of the pass go in one store step, with one manifest write, each with its own
    // reason, kept copy and rule; a file refused or failed stays and the others go on.
    QList<core::QuarantineStore::CopyToQuarantine> copies;
    QHash<QUuid, const RuleQuarantineJob *> jobOfItem;
    copies.reserve(jobs.size());
    for (const RuleQuarantineJob &job : jobs) {
        // The file's facts are read on the store's worker, right before the step.
        core::MediaItem item = mediaItemForFile(job.item.path);
        item.id = job.item.id;
        item.identity = job.item.identity;
        copies.append({item, job.keeperPath, job.reason, core::QuarantineSource::rules, job.rule});
        jobOfItem.insert(item.id, &job);
    }
    const auto refusal = [&jobOfItem](const core::QuarantineStore::CopyToQuarantine &copy)
        -> std::optional<platform::Error> {
        if (const QString refused = keeperRefusal(*jobOfItem.value(copy.item.id)); !refused.isEmpty())
            return platform::Error{ESTALE, refused};
        return std::nullopt;
    };
    const core::QuarantineStore::CopiesTaken taken
        = worker.quarantineCopies(copies, QString(), core::QuarantineSource::rules, refusal, stop);

    RuleQuarantineOutcome outcome;
    // Every record made is listed, also that of a newer version kept in the store in place of
    // the one matched (its file is refused below).
    outcome.made = taken.made;
    for (const auto &result : taken.outcomes(copies)) {
        if (result.ok()) {
            if (result.value())
                outcome.moved.insert(result.value()->originalPath);
        // A download still being written waits for a later pass, as the rules' moves do.
        } else if (result.error().code == ETXTBSY) {
            ++outcome.stillBeingWritten;
        } else if (!outcome.errors.contains(result.error().message)) {
            outcome.errors.append(result.error().message);
        }
    }
    return outcome;
}

} // namespace

RuleQuarantineSink::RuleQuarantineSink(core::QuarantineStore &store, QList<core::MediaItem> library, QString home,
                                       Publish publish)
    : m_store(store), m_folder(store.filesRootPath()), m_library(std::move(library)), m_home(std::move(home)),
      m_publish(std::move(publish))
{
}

QString RuleQuarantineSink::destinationFolder() const { return m_folder; }

filerules::QuarantineSink::Taken RuleQuarantineSink::quarantine(const QList<FileRulePlanItem> &items,
                                                                const platform::StopTest &stop)
{
    if (items.isEmpty())
        return {};
    // The library by standardized path, made once for the pass rather than once per item.
    QHash<QString, qsizetype> libraryByPath;
    if (std::any_of(items.cbegin(), items.cend(), [](const FileRulePlanItem &item) { return item.keeperPath.has_value(); }))
        libraryByPath = indexByPath(m_library);
    QList<RuleQuarantineJob> jobs;
    for (const FileRulePlanItem &item : items) {
        core::QuarantineRuleInfo rule{item.ruleID, item.ruleName, item.matchedSummary,
                                      item.keeperPath ? filerules::homeRelativePath(*item.keeperPath, m_home)
                                                      : QStringLiteral("Quarantine")};
        std::optional<core::MediaItem> keeper;
        if (item.keeperPath)
            if (const auto found = libraryByPath.constFind(platform::standardizedPath(*item.keeperPath));
                found != libraryByPath.cend())
                keeper = m_library.at(*found);
        core::MediaItem file;
        file.path = item.path;
        // The store's gate refuses a file that is no longer the version the rule matched.
        if (item.seen)
            file.identity = *item.seen;
        jobs.append({file, item.reason, item.keeperPath, keeper, rule});
    }
    // Waited for without QFuture::waitForFinished, which may run the operation on this thread
    // beside the store's own worker. An operation the store drops at its end is a broken promise.
    auto done = std::make_shared<std::promise<RuleQuarantineOutcome>>();
    std::future<RuleQuarantineOutcome> outcomeFuture = done->get_future();
    (void)m_store.submit([jobs, done, stop](core::QuarantineStore &worker) {
        done->set_value(quarantineJobs(jobs, worker, stop));
        return true;
    });
    RuleQuarantineOutcome outcome;
    try {
        outcome = outcomeFuture.get();
    } catch (const std::future_error &) {
        return {};
    }
    Taken taken{.moved = outcome.moved, .stillBeingWritten = outcome.stillBeingWritten};
    m_publish(outcome.made, outcome.errors);
    return taken;
}

RuleReviewSink::RuleReviewSink(QList<core::MediaItem> library, const QList<core::DuplicateGroup> &reviewGroups, Add add)
    : m_library(std::move(library)), m_add(std::move(add))
{
    for (const core::DuplicateGroup &group : reviewGroups)
        for (const core::MediaItem &member : group.items)
            m_inReview.insert(platform::standardizedPath(member.path));
}

std::optional<core::MediaItem> RuleReviewSink::libraryItem(const QString &path)
{
    if (!m_libraryByPath)
        m_libraryByPath = indexByPath(m_library);
    const auto found = m_libraryByPath->constFind(path);
    return found != m_libraryByPath->cend() ? std::optional(m_library.at(*found)) : std::nullopt;
}

bool RuleReviewSink::sendToReview(const FileRulePlanItem &item)
{
    const QString sentPath = platform::standardizedPath(item.path);
    if (m_inReview.contains(sentPath) || !item.nearMatchPath)
        return false;
    const QString matchPath = platform::standardizedPath(*item.nearMatchPath);
    std::optional<core::MediaItem> match = libraryItem(matchPath);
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
    m_inReview.insert(sentPath);
    m_inReview.insert(platform::standardizedPath(match->path));
    m_add(group);
    return true;
}

} // namespace vellomar::app
