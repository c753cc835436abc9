#include "filerules/FileRuleEngine.h"

#include "core/Fingerprints.h"
#include "core/files/FolderAccess.h"
#include "core/files/FolderChoosers.h"
#include "core/scan/HashingWindow.h"
#include "filerules/Destinations.h"
#include "filerules/FileRulePaths.h"
#include "filerules/FileRuleTexts.h"
#include "filerules/RuleMatching.h"
#include "platform/FileOps.h"
#include "platform/FileTree.h"

#include <QDir>
#include <QHash>
#include <QSet>
#include <QThreadPool>

#include <vector>

namespace vellomar::filerules {
namespace {

struct Verb {
    QString verb;
    QString withoutDestination;
};

Verb verbOf(FileRuleActionKind kind)
{
    // A review item names where it goes ("Review"); every other action names itself.
    return {title(kind), kind == FileRuleActionKind::sendToReview ? QStringLiteral("Review") : title(kind)};
}

using DestinationFunction = std::optional<QString> (*)(const FileRuleAction &, const FileCandidate &, const QDateTime &,
                                                       const PathReservations &);

// What an item of a rule says for one set of conditions that held: the same for every file
// that matched the same way, so phrased once per call instead of once per file.
struct Phrasing {
    QList<bool> held;
    QString matched;
    QString reasonStart; // the reason up to where the file goes
};

// One planning call: its reservations and settings, shared by every item it builds.
class Planner {
public:
    Planner(const QList<FileRule> &rules, const PlanSettings &settings, DestinationFunction destinationOf)
        : m_rules(rules), m_settings(settings), m_destinationOf(destinationOf),
          m_home(settings.home.value_or(core::realHomeDirectoryPath()))
    {
        // Phrased once per call: every item of a rule shows some of the same phrases.
        for (const FileRule &rule : rules) {
            QStringList phrases;
            for (const FileRuleCondition &condition : rule.conditions)
                phrases.append(summary(condition));
            m_phrases.append(phrases);
        }
        m_phrasings.resize(static_cast<size_t>(rules.size()));
    }

    void add(const QList<FileCandidate> &candidates, const std::optional<QUuid> &folderID)
    {
        // Most files get one item.
        m_items.reserve(m_items.size() + candidates.size());
        m_reservations.reserve(static_cast<size_t>(candidates.size()));
        // Read through a const list: iterating the shared copy withHashes returns as mutable
        // would copy every candidate first.
        const QList<FileCandidate> hashed = withHashes(candidates, m_rules, m_settings.speed);
        for (const FileCandidate &candidate : hashed)
            visitMatchingRules(m_rules, candidate, m_settings.now, folderID, m_settings.context,
                               [&](qsizetype index, const QList<bool> &held) {
                                   m_items.append(item(candidate, m_rules.at(index), phrasing(index, held)));
                               });
    }

    [[nodiscard]] QList<FileRulePlanItem> items() const { return m_items; }

private:
    const Phrasing &phrasing(qsizetype ruleIndex, const QList<bool> &held)
    {
        std::vector<Phrasing> &known = m_phrasings[static_cast<size_t>(ruleIndex)];
        for (const Phrasing &phrasing : known)
            if (phrasing.held == held)
                return phrasing;
        const FileRule &rule = m_rules.at(ruleIndex);
        const QString matched = matchedSummary(rule, held, m_phrases.at(ruleIndex));
        const QString start = QStringLiteral("Rule “") + rule.name + QStringLiteral("” · ") + matched
            + QStringLiteral(" · ") + verbOf(rule.action.kind).verb + QStringLiteral(" → ");
        return known.emplace_back(Phrasing{held, matched, start});
    }

    FileRulePlanItem item(const FileCandidate &candidate, const FileRule &rule, const Phrasing &phrasing)
    {
        FileRulePlanItem item;
        item.path = candidate.path;
        item.fileName = candidate.fileName;
        item.ruleID = rule.id;
        item.ruleName = rule.name;
        item.action = rule.action;
        item.destinationPath = m_destinationOf(rule.action, candidate, m_settings.now, m_reservations);
        if (item.destinationPath && !mayFileInto(*item.destinationPath))
            item.destinationPath.reset();
        if (item.destinationPath)
            m_reservations.insert(*item.destinationPath);
        item.matchedSummary = phrasing.matched;
        item.seen = candidate.identity ? candidate.identity : platform::fileIdentity(candidate.path);
        if (candidate.contentHash)
            item.keeperPath = m_settings.context.lookup(*candidate.contentHash, candidate.path);
        if (const auto near = nearestNearDuplicate(candidate, m_settings.context)) {
            item.nearMatchPath = near->path;
            item.nearDistance = near->distance;
        }
        // Where it goes, as homeRelativePath shows it, joined in one step.
        if (!item.destinationPath)
            item.reason = phrasing.reasonStart + verbOf(rule.action.kind).withoutDestination;
        else if (!m_home.isEmpty() && item.destinationPath->startsWith(m_home))
            item.reason = phrasing.reasonStart + QLatin1Char('~') + QStringView(*item.destinationPath).mid(m_home.size());
        else
            item.reason = phrasing.reasonStart + *item.destinationPath;
        return item;
    }

    // A rule files only into the home, a watched folder or a folder the user granted: a
    // destination such as "/", "/usr" or "/etc" is no destination, and applying the item
    // names the rule that cannot file.
    bool mayFileInto(const QString &destination)
    {
        const QStringView folder = QStringView(destination).left(destination.lastIndexOf(QLatin1Char('/')));
        // Items come in runs filed into one folder: the last answer is asked for again.
        if (m_lastFolder && folder == m_lastFolder->first)
            return m_lastFolder->second;
        const QString path = folder.toString();
        bool allowed = false;
        if (const auto known = m_destinationFolders.constFind(path); known != m_destinationFolders.cend()) {
            allowed = *known;
        } else {
            allowed = platform::isSameOrInside(path, m_home) || m_settings.walk.grants(path);
            for (qsizetype i = 0; !allowed && i < m_settings.watchedPaths.size(); ++i)
                allowed = platform::isSameOrInside(path, m_settings.watchedPaths.at(i));
            m_destinationFolders.insert(path, allowed);
        }
        m_lastFolder = {path, allowed};
        return allowed;
    }

    const QList<FileRule> &m_rules;
    const PlanSettings &m_settings;
    QHash<QString, bool> m_destinationFolders;
    std::optional<std::pair<QString, bool>> m_lastFolder;
    DestinationFunction m_destinationOf;
    QString m_home;
    QList<QStringList> m_phrases;
    std::vector<std::vector<Phrasing>> m_phrasings; // per rule
    PathReservations m_reservations;
    QList<FileRulePlanItem> m_items;
};

bool isWalkablePath(const QString &path)
{
    return !path.isEmpty() && QDir::isAbsolutePath(path) && !path.contains(QChar(0));
}

} // namespace

WalkPermission WalkPermission::standard(const QString &downloads)
{
    WalkPermission permission;
    permission.freelyWalked = QStringList{downloads} + extraFolderPathsFromEnvironment();
    return permission;
}

bool WalkPermission::allows(const QString &folder) const
{
    const QString path = platform::standardizedPath(folder);
    for (const QString &free : freelyWalked)
        if (isWalkablePath(free) && platform::standardizedPath(free) == path)
            return true;
    return grants(path);
}

bool WalkPermission::grants(const QString &path) const
{
    if (isGranted)
        return isGranted(path);
    const core::FolderAccess::Session session = core::FolderAccess::beginAccess({path});
    if (!session)
        return false;
    session->end();
    return true;
}

QList<FileRulePlanItem> plan(const QList<WatchedFolder> &folders, const QList<FileRule> &rules, const PlanSettings &given)
{
    PlanSettings settings = given;
    for (const WatchedFolder &folder : folders)
        if (folder.isEnabled && isWalkablePath(folder.path))
            settings.watchedPaths.append(platform::standardizedPath(folder.path));
    Planner planner(rules, settings, &destination);
    // A file inside two watched folders (one below the other, or the same folder twice) is
    // planned once, for the first: planned twice, its second item would get a numbered
    // destination, and the name would grow at every pass.
    // One folder's candidates never repeat a path, so the paths are only remembered while
    // another folder follows.
    QSet<QString> planned;
    for (qsizetype index = 0; index < folders.size(); ++index) {
        const WatchedFolder &folder = folders.at(index);
        if (!folder.isEnabled || !isWalkablePath(folder.path) || !settings.walk.allows(folder.path))
            continue;
        QList<FileCandidate> found = candidates(platform::standardizedPath(folder.path), folder.includeSubfolders);
        if (!planned.isEmpty())
            found.removeIf([&planned](const FileCandidate &candidate) { return planned.contains(candidate.path); });
        if (index + 1 < folders.size()) {
            planned.reserve(planned.size() + found.size());
            for (const FileCandidate &candidate : std::as_const(found))
                planned.insert(candidate.path);
        }
        planner.add(found, folder.id);
    }
    return planner.items();
}

QList<FileRulePlanItem> planSample(const QList<FileCandidate> &sample, const QList<FileRule> &rules,
                                   const std::optional<QUuid> &folderID, const PlanSettings &settings)
{
    Planner planner(rules, settings, &sampleDestination);
    planner.add(sample, folderID);
    return planner.items();
}

QList<FileCandidate> candidates(const QString &folder, bool includeSubfolders)
{
    // A name that is not valid UTF-8 decodes onto a path that is another file or none.
    QList<FileCandidate> found;
    if (includeSubfolders) {
        platform::walkTree(folder, {.skipHidden = true, .followRootLink = true}, [&](const platform::TreeEntry &entry) {
            if (entry.type == platform::EntryType::directory)
                return entry.nameIsExact ? platform::TreeStep::next : platform::TreeStep::skip;
            if (entry.nameIsExact)
                if (auto candidate = FileCandidate::make(entry.path(), entry.name)) {
                    // The walk looked at the entry itself (a link as the link): what a plan acts on.
                    if (entry.identity.known())
                        candidate->identity = entry.identity;
                    found.append(std::move(*candidate));
                }
            return platform::TreeStep::next;
        });
        return found;
    }
    const auto listing = platform::listFolder(folder, true);
    if (!listing.ok())
        return found;
    found.reserve(listing.value().size());
    for (const platform::ListedEntry &entry : listing.value())
        if (entry.nameIsExact && !entry.isDirectory())
            if (auto candidate = FileCandidate::make(entry))
                found.append(std::move(*candidate));
    return found;
}

FileCandidate hashCandidate(FileCandidate candidate, const QList<FileRule> &rules, const std::atomic<bool> *stop)
{
    const HashNeeds needs = hashNeeds(rules);
    // Read before the hashes, so they are known to be of this version or fail.
    if (!candidate.identity)
        candidate.identity = platform::fileIdentity(candidate.path);
    if (needs.exact && !candidate.contentHash) {
        core::ListedFile listed;
        listed.stop = stop;
        if (candidate.identity && candidate.identity->isRegularFile()) {
            listed.identity = *candidate.identity;
            listed.byteSize = candidate.identity->byteSize;
        }
        if (auto hash = core::sha256File(candidate.path, core::kHashChunkSize, listed); hash.ok())
            candidate.contentHash = hash.value();
    }
    if (needs.near && candidate.kind == core::MediaKind::photo && !candidate.perceptualHash)
        if (const auto print = core::readPerceptualPrint(candidate.path).print) {
            candidate.perceptualHash = print->hash;
            candidate.pictureTone = print->tone;
        }
    return candidate;
}

QList<FileCandidate> withHashes(QList<FileCandidate> list, const QList<FileRule> &rules, core::ScanSpeed speed)
{
    if (list.isEmpty() || !rulesNeedHashes(rules))
        return list;
    const int width = core::hashingWidth(speed);
    QThreadPool pool;
    pool.setMaxThreadCount(width);
    std::vector<std::optional<FileCandidate>> hashed(static_cast<size_t>(list.size()));
    (void)core::HashingWindow<FileCandidate>::run(
        pool, static_cast<int>(list.size()), width, {},
        [&list, &rules](int index, const std::atomic<bool> &stop) { return hashCandidate(list.at(index), rules, &stop); },
        [&hashed](int index, FileCandidate result) {
            hashed[static_cast<size_t>(index)] = std::move(result);
            return true;
        });
    for (qsizetype i = 0; i < list.size(); ++i)
        if (hashed[static_cast<size_t>(i)])
            list[i] = std::move(*hashed[static_cast<size_t>(i)]);
    return list;
}

} // namespace vellomar::filerules
