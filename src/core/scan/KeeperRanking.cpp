#include "core/scan/KeeperRanking.h"

#include "core/scan/MotionCompanion.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <array>
#include <vector>

namespace vellomar::core {
namespace {

QRegularExpression pattern(const char *text)
{
    return QRegularExpression(QString::fromLatin1(text), QRegularExpression::UseUnicodePropertiesOption);
}

qsizetype graphemeCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

// Orders by Unicode scalar value; plain QString comparison orders by UTF-16 unit, which puts
// characters beyond the Basic Multilingual Plane before U+E000…U+FFFF.
int compareScalars(const QString &a, const QString &b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        const char32_t x = a.at(i).isHighSurrogate() && i + 1 < a.size()
                               ? QChar::surrogateToUcs4(a.at(i), a.at(i + 1))
                               : a.at(i).unicode();
        const char32_t y = b.at(j).isHighSurrogate() && j + 1 < b.size()
                               ? QChar::surrogateToUcs4(b.at(j), b.at(j + 1))
                               : b.at(j).unicode();
        if (x != y)
            return x < y ? -1 : 1;
        i += x > 0xFFFF ? 2 : 1;
        j += y > 0xFFFF ? 2 : 1;
    }
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

QString baseNameOf(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? fileName.left(dot) : fileName;
}

} // namespace

int companionRank(const MediaItem &item)
{
    if (item.kind != MediaKind::photo)
        return 1;
    return MotionCompanion::locate(item.path, std::nullopt, {}) ? 0 : 1;
}

int formatRank(const MediaItem &item)
{
    if (item.kind != MediaKind::photo)
        return 1;
    const QString extension = QFileInfo(item.path).suffix().toLower();
    if (extension == QLatin1String("heic") || extension == QLatin1String("heif"))
        return 0;
    if (extension == QLatin1String("jpg") || extension == QLatin1String("jpeg"))
        return 2;
    return 1;
}

int copyNamePenalty(const QString &fileName)
{
    static const QRegularExpression numberedCopy = pattern(R"(\scopy\s+\d+$)");
    static const QRegularExpression counter = pattern(R"(\s?\(\d+\)$)");
    static const QRegularExpression datedCounter = pattern(R"(\s?\(\d{4}[-_/]\d{2}[-_/]\d{2}[^)]*\)$)");
    static const QRegularExpression timestamp = pattern(R"(^\d{4}[-_]\d{2}[-_]\d{2}[-_]\d{2}[-_]\d{2}[-_]\d{2})");
    static const QRegularExpression shortSuffix = pattern(R"([-_]\d{1,3}$)");

    const QString base = baseNameOf(fileName).toLower();
    int penalty = 0;
    if (base.startsWith(QLatin1String("copy of ")))
        penalty += 4;
    if (base.endsWith(QLatin1String(" copy")) || base.endsWith(QLatin1String("-copy"))
        || base.endsWith(QLatin1String("_copy")))
        penalty += 4;
    if (numberedCopy.match(base).hasMatch())
        penalty += 4;
    if (counter.match(base).hasMatch())
        penalty += 3;
    if (datedCounter.match(base).hasMatch())
        penalty += 3;
    if (!timestamp.match(base).hasMatch() && shortSuffix.match(base).hasMatch())
        penalty += 1;
    return penalty;
}

KeeperRank KeeperRank::of(const MediaItem &item)
{
    KeeperRank rank;
    rank.companion = companionRank(item);
    rank.format = formatRank(item);
    const qsizetype slash = item.path.lastIndexOf(QLatin1Char('/'));
    rank.copyPenalty = copyNamePenalty(item.path.mid(slash + 1));
    if (item.createdAt && item.createdAt->isValid())
        rank.date = *item.createdAt;
    else if (item.modifiedAt && item.modifiedAt->isValid())
        rank.date = *item.modifiedAt;
    rank.normalizedPath = item.path.normalized(QString::NormalizationForm_C);
    rank.pathLength = graphemeCount(rank.normalizedPath);
    return rank;
}

bool keeperPrecedes(const KeeperRank &a, const KeeperRank &b)
{
    if (a.companion != b.companion)
        return a.companion < b.companion;
    if (a.format != b.format)
        return a.format < b.format;
    if (a.copyPenalty != b.copyPenalty)
        return a.copyPenalty < b.copyPenalty;
    // An item with no date ranks as if dated at the end of time.
    if (a.date.isValid() != b.date.isValid())
        return a.date.isValid();
    if (a.date.isValid() && a.date != b.date)
        return a.date < b.date;
    if (a.pathLength != b.pathLength)
        return a.pathLength < b.pathLength;
    return compareScalars(a.normalizedPath, b.normalizedPath) < 0;
}

bool keeperPrecedes(const MediaItem &a, const MediaItem &b)
{
    return keeperPrecedes(KeeperRank::of(a), KeeperRank::of(b));
}

const MediaItem &pickKeeper(const QList<MediaItem> &items)
{
    Q_ASSERT(!items.isEmpty());
    // Rank each item once: the companion rank asks the disk, and a comparator whose answers
    // could change between calls would break the sort.
    std::vector<std::pair<KeeperRank, qsizetype>> ranked;
    ranked.reserve(static_cast<size_t>(items.size()));
    for (qsizetype i = 0; i < items.size(); ++i)
        ranked.emplace_back(KeeperRank::of(items.at(i)), i);
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto &a, const auto &b) { return keeperPrecedes(a.first, b.first); });
    return items.at(ranked.front().second);
}

MediaKind dominantKind(const QList<MediaItem> &items)
{
    Q_ASSERT(!items.isEmpty());
    std::array<int, kAllMediaKinds.size()> counts{};
    for (const MediaItem &item : items)
        ++counts[static_cast<size_t>(item.kind)];
    const auto best = std::max_element(counts.begin(), counts.end());
    return static_cast<MediaKind>(best - counts.begin());
}

int64_t reclaimableBytes(const DuplicateGroup &group)
{
    // The same members as DuplicateGroup::extras(), without copying them.
    const QUuid keeperId = group.keeper().id;
    int64_t total = 0;
    for (const MediaItem &item : group.items)
        if (item.id != keeperId)
            total += item.byteSize;
    return total;
}

bool reclaimableFirst(const DuplicateGroup &a, const DuplicateGroup &b)
{
    return reclaimableBytes(b) < reclaimableBytes(a);
}

} // namespace vellomar::core
