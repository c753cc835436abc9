#include "core/scan/DuplicateGrouping.h"

#include "core/Fingerprints.h"
#include "core/scan/KeeperRanking.h"

#include <QHash>
#include <QSet>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <array>
#include <vector>

namespace vellomar::core {
namespace {

DuplicateGroup makeGroup(DuplicateConfidence confidence, MediaKind kind, QList<MediaItem> members)
{
    DuplicateGroup group;
    group.confidence = confidence;
    group.kind = kind;
    group.items = std::move(members);
    group.keeperID = pickKeeper(group.items).id;
    return group;
}

QList<DuplicateGroup> sortedByReclaimable(QList<DuplicateGroup> groups)
{
    // Measured once per group rather than inside the comparison.
    std::vector<std::pair<int64_t, qsizetype>> order;
    order.reserve(static_cast<size_t>(groups.size()));
    for (qsizetype i = 0; i < groups.size(); ++i)
        order.emplace_back(reclaimableBytes(groups.at(i)), i);
    std::stable_sort(order.begin(), order.end(), [](const auto &a, const auto &b) { return b.first < a.first; });
    QList<DuplicateGroup> sorted;
    sorted.reserve(groups.size());
    for (const auto &entry : order)
        sorted.append(std::move(groups[entry.second]));
    return sorted;
}

// Content hashes are SHA-256 digits, already evenly spread: their first sixteen characters
// make the table's hash, far cheaper than hashing the whole text with a cache miss per item.
struct ContentHashKey {
    size_t operator()(QStringView hash) const noexcept
    {
        uint64_t words[4] = {};
        std::memcpy(words, hash.utf16(), std::min<size_t>(sizeof words, static_cast<size_t>(hash.size()) * 2));
        return static_cast<size_t>((words[0] * 0x9E3779B97F4A7C15ULL) ^ (words[1] + (words[2] << 1) + (words[3] << 2)));
    }
};

// Any two hashes within 5 bits agree exactly on at least one of these six blocks
// (pigeonhole), so a seed only needs the candidates that share a block value with it.
constexpr std::array<std::pair<int, int>, 6> kBlocks{{{0, 11}, {11, 11}, {22, 11}, {33, 11}, {44, 10}, {54, 10}}};
constexpr int kMaxIndexedDistance = 5;

uint32_t blockValue(uint64_t hash, size_t block)
{
    const auto [shift, width] = kBlocks[block];
    return static_cast<uint32_t>((hash >> shift) & ((uint64_t{1} << width) - 1));
}

// The positions of the members of each exact group, groups in the order their hash was first
// met, members in item order.
std::vector<std::vector<qsizetype>> sameContentRuns(const QList<MediaItem> &items)
{
    // The items with a hash, sorted by a 64-bit key of it: equal hashes end up side by side
    // without a node per item or a look at each hash's text, and items are copied only into
    // groups of two or more (most hashes are unique).
    struct Keyed {
        uint64_t key = 0;
        qsizetype index = 0;
    };
    std::vector<Keyed> keyed;
    for (qsizetype i = 0; i < items.size(); ++i)
        if (const auto &hash = items.at(i).contentHash)
            keyed.push_back({ContentHashKey{}(QStringView(*hash)), i});
    std::sort(keyed.begin(), keyed.end(),
              [](const Keyed &a, const Keyed &b) { return a.key != b.key ? a.key < b.key : a.index < b.index; });
    // Groups in the order their hash was first met, members in item order. Within a run of
    // one key the texts decide: two hashes may share a key.
    std::vector<std::vector<qsizetype>> memberIndexes;
    std::vector<qsizetype> run;
    std::vector<bool> placed;
    for (size_t begin = 0, end = 0; begin < keyed.size(); begin = end) {
        end = begin + 1;
        while (end < keyed.size() && keyed[end].key == keyed[begin].key)
            ++end;
        if (end - begin < 2)
            continue;
        placed.assign(end - begin, false);
        for (size_t first = begin; first < end; ++first) {
            if (placed[first - begin])
                continue;
            const QString &hash = *items.at(keyed[first].index).contentHash;
            run.clear();
            for (size_t other = first; other < end; ++other)
                if (!placed[other - begin] && *items.at(keyed[other].index).contentHash == hash) {
                    placed[other - begin] = true;
                    run.push_back(keyed[other].index);
                }
            if (run.size() >= 2)
                memberIndexes.push_back(run);
        }
    }
    std::vector<Keyed>().swap(keyed);
    std::sort(memberIndexes.begin(), memberIndexes.end(),
              [](const auto &a, const auto &b) { return a.front() < b.front(); });
    return memberIndexes;
}

QList<DuplicateGroup> exactGroupsOf(const QList<MediaItem> &items,
                                    const std::vector<std::vector<qsizetype>> &memberIndexes, QThreadPool *pool)
{
    std::vector<QList<MediaItem>> members(memberIndexes.size());
    for (size_t group = 0; group < memberIndexes.size(); ++group) {
        members[group].reserve(static_cast<qsizetype>(memberIndexes[group].size()));
        for (const qsizetype index : memberIndexes[group])
            members[group].append(items.at(index));
    }
    QList<DuplicateGroup> groups;
    groups.resize(static_cast<qsizetype>(members.size()));
    for (size_t group = 0; group < members.size(); ++group)
        groups[static_cast<qsizetype>(group)].items = std::move(members[group]);
    // Each group's own work, the keeper above all, touches nothing of the others.
    const auto finish = [](DuplicateGroup &group) {
        group.confidence = DuplicateConfidence::exact;
        group.kind = dominantKind(group.items);
        group.keeperID = pickKeeper(group.items).id;
    };
    if (pool && groups.size() > 1)
        QtConcurrent::blockingMap(pool, groups, finish);
    else
        std::for_each(groups.begin(), groups.end(), finish);
    return sortedByReclaimable(std::move(groups));
}

QList<DuplicateGroup> likelyGroupsBeside(const QList<MediaItem> &items, const QSet<QUuid> &inExactGroup, int maxDistance)
{
    std::vector<const MediaItem *> candidates;
    for (const MediaItem &item : items)
        if (item.kind == MediaKind::photo && item.perceptualHash && !inExactGroup.contains(item.id))
            candidates.push_back(&item);

    const size_t count = candidates.size();
    std::vector<bool> used(count, false);
    // Pictures on a plain surround may pair with hashes further apart than the blocks below
    // can find: each such seed is also compared with every later one of them.
    std::vector<size_t> onSurround;
    for (size_t i = 0; i < count; ++i)
        if (onPlainSurround(candidates[i]->pictureTone))
            onSurround.push_back(i);
    const bool indexed = maxDistance <= kMaxIndexedDistance;
    std::array<QHash<uint32_t, std::vector<size_t>>, kBlocks.size()> buckets;
    if (indexed)
        for (size_t i = 0; i < count; ++i)
            for (size_t block = 0; block < kBlocks.size(); ++block)
                buckets[block][blockValue(*candidates[i]->perceptualHash, block)].push_back(i);

    QList<DuplicateGroup> groups;
    std::vector<size_t> joiners;
    for (size_t seed = 0; seed < count; ++seed) {
        if (used[seed])
            continue;
        used[seed] = true;
        const uint64_t seedHash = *candidates[seed]->perceptualHash;
        const std::optional<PictureTone> &seedTone = candidates[seed]->pictureTone;
        joiners.clear();
        // Distance to the seed alone decides, as ever; the tones only refuse a pair whose
        // hashes agree by chance (flat pictures, or pictures of plainly other brightness).
        const auto consider = [&](size_t other) {
            if (other > seed && !used[other]
                && nearDuplicates(seedHash, seedTone, *candidates[other]->perceptualHash,
                                  candidates[other]->pictureTone, maxDistance))
                joiners.push_back(other);
        };
        if (indexed) {
            for (size_t block = 0; block < kBlocks.size(); ++block) {
                const auto found = buckets[block].constFind(blockValue(seedHash, block));
                if (found != buckets[block].constEnd())
                    for (size_t other : *found)
                        consider(other);
            }
            if (onPlainSurround(seedTone))
                for (auto other = std::upper_bound(onSurround.begin(), onSurround.end(), seed);
                     other != onSurround.end(); ++other)
                    consider(*other);
            std::sort(joiners.begin(), joiners.end());
            joiners.erase(std::unique(joiners.begin(), joiners.end()), joiners.end());
        } else {
            for (size_t other = seed + 1; other < count; ++other)
                consider(other);
        }
        if (joiners.empty())
            continue;
        QList<MediaItem> members{*candidates[seed]};
        for (size_t other : joiners) {
            used[other] = true;
            members.append(*candidates[other]);
        }
        groups.append(makeGroup(DuplicateConfidence::likely, MediaKind::photo, std::move(members)));
    }
    return sortedByReclaimable(std::move(groups));
}

} // namespace

QList<DuplicateGroup> exactGroups(const QList<MediaItem> &items, QThreadPool *pool)
{
    return exactGroupsOf(items, sameContentRuns(items), pool);
}

QList<DuplicateGroup> likelyGroups(const QList<MediaItem> &items, const QList<DuplicateGroup> &exact, int maxDistance)
{
    QSet<QUuid> inExactGroup;
    for (const DuplicateGroup &group : exact)
        for (const MediaItem &item : group.items)
            inExactGroup.insert(item.id);
    return likelyGroupsBeside(items, inExactGroup, maxDistance);
}

DuplicateGroups duplicateGroups(const QList<MediaItem> &items, int maxDistance, QThreadPool *pool)
{
    const std::vector<std::vector<qsizetype>> memberIndexes = sameContentRuns(items);
    // Who is in an exact group is known once the runs are: the likely groups need no more of
    // the exact ones, so they are built on the pool while the keepers are ranked.
    QSet<QUuid> inExactGroup;
    for (const auto &members : memberIndexes)
        for (const qsizetype index : members)
            inExactGroup.insert(items.at(index).id);
    DuplicateGroups groups;
    if (!pool) {
        groups.exact = exactGroupsOf(items, memberIndexes, nullptr);
        groups.likely = likelyGroupsBeside(items, inExactGroup, maxDistance);
        return groups;
    }
    QFuture<QList<DuplicateGroup>> likely = QtConcurrent::run(
        pool, [&items, &inExactGroup, maxDistance] { return likelyGroupsBeside(items, inExactGroup, maxDistance); });
    groups.exact = exactGroupsOf(items, memberIndexes, pool);
    groups.likely = likely.result();
    return groups;
}

} // namespace vellomar::core
