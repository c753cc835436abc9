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

// How many UTF-16 units, and how many characters, the decimal digits (of any script, as the
// patterns' "\d" takes them) at the end of `text` make.
std::pair<qsizetype, int> trailingDigits(QStringView text)
{
    qsizetype units = 0;
    int count = 0;
    while (units < text.size()) {
        const qsizetype at = text.size() - units - 1;
        const QChar unit = text.at(at);
        if (unit.isLowSurrogate() && at > 0 && text.at(at - 1).isHighSurrogate()) {
            if (!QChar::isDigit(QChar::surrogateToUcs4(text.at(at - 1), unit)))
                break;
            units += 2;
        } else {
            if (!unit.isDigit())
                break;
            units += 1;
        }
        ++count;
    }
    return {units, count};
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

    const QString base = baseNameOf(fileName).toLower();
    int penalty = 0;
    if (base.startsWith(QLatin1String("copy of ")))
        penalty += 4;
    if (base.endsWith(QLatin1String(" copy")) || base.endsWith(QLatin1String("-copy"))
        || base.endsWith(QLatin1String("_copy")))
        penalty += 4;
    // Every pattern below is anchored at the end, where "$" also matches before one final
    // newline; a keeper is picked for every group, so what the end holds decides first which
    // patterns can match at all, and most names run none.
    QStringView tail(base);
    if (tail.endsWith(QLatin1Char('\n')))
        tail.chop(1);
    const auto [digitUnits, digitCount] = trailingDigits(tail);
    const QStringView beforeDigits = tail.first(tail.size() - digitUnits);
    const QChar lastBeforeDigits = beforeDigits.isEmpty() ? QChar() : beforeDigits.back();
    // "\scopy\s+\d+$" needs white space right before the digits (any non-ASCII character is
    // left to the pattern, whose idea of white space may differ from QChar's).
    if (digitCount > 0 && (lastBeforeDigits.unicode() >= 0x80 || lastBeforeDigits.isSpace())
        && base.contains(QLatin1String("copy")) && numberedCopy.match(base).hasMatch())
        penalty += 4;
    if (tail.endsWith(QLatin1Char(')'))) {
        if (counter.match(base).hasMatch())
            penalty += 3;
        if (datedCounter.match(base).hasMatch())
            penalty += 3;
    }
    // "[-_]\d{1,3}$": one to three digits, all the digits the name ends in, after - or _.
    const bool shortSuffix = digitCount >= 1 && digitCount <= 3
        && (lastBeforeDigits == QLatin1Char('-') || lastBeforeDigits == QLatin1Char('_'));
    if (shortSuffix && !timestamp.match(base).hasMatch())
        penalty += 1;
    return penalty;
}

namespace {

// The first four steps of the rank; the path's, far the costliest, are left to rankPath().
KeeperRank rankBeforePath(const MediaItem &item)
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
    return rank;
}

void rankPath(KeeperRank &rank, const MediaItem &item)
{
    rank.normalizedPath = item.path.normalized(QString::NormalizationForm_C);
    rank.pathLength = graphemeCount(rank.normalizedPath);
}

// Below zero when `a` goes first by the steps before the path, above when `b` does, else 0.
int compareBeforePath(const KeeperRank &a, const KeeperRank &b)
{
    if (a.companion != b.companion)
        return a.companion < b.companion ? -1 : 1;
    if (a.format != b.format)
        return a.format < b.format ? -1 : 1;
    if (a.copyPenalty != b.copyPenalty)
        return a.copyPenalty < b.copyPenalty ? -1 : 1;
    // An item with no date ranks as if dated at the end of time.
    if (a.date.isValid() != b.date.isValid())
        return a.date.isValid() ? -1 : 1;
    if (a.date.isValid() && a.date != b.date)
        return a.date < b.date ? -1 : 1;
    return 0;
}

bool pathPrecedes(const KeeperRank &a, const KeeperRank &b)
{
    if (a.pathLength != b.pathLength)
        return a.pathLength < b.pathLength;
    return compareScalars(a.normalizedPath, b.normalizedPath) < 0;
}

} // namespace

KeeperRank KeeperRank::of(const MediaItem &item)
{
    KeeperRank rank = rankBeforePath(item);
    rankPath(rank, item);
    return rank;
}

bool keeperPrecedes(const KeeperRank &a, const KeeperRank &b)
{
    if (const int order = compareBeforePath(a, b))
        return order < 0;
    return pathPrecedes(a, b);
}

bool keeperPrecedes(const MediaItem &a, const MediaItem &b)
{
    return keeperPrecedes(KeeperRank::of(a), KeeperRank::of(b));
}

const MediaItem &pickKeeper(const QList<MediaItem> &items)
{
    Q_ASSERT(!items.isEmpty());
    // The first of a stable sort is the earliest item no other precedes: one pass finds it.
    // Each item is ranked once (the companion rank asks the disk, and a comparison whose
    // answers could change between calls would be no order), and the path's rank, costly,
    // only for items that tie with the best so far on everything before it.
    qsizetype best = 0;
    KeeperRank bestRank = rankBeforePath(items.at(0));
    bool bestPathRanked = false;
    for (qsizetype i = 1; i < items.size(); ++i) {
        KeeperRank rank = rankBeforePath(items.at(i));
        int order = compareBeforePath(rank, bestRank);
        bool pathRanked = false;
        if (order == 0) {
            if (!bestPathRanked) {
                rankPath(bestRank, items.at(best));
                bestPathRanked = true;
            }
            rankPath(rank, items.at(i));
            pathRanked = true;
            order = pathPrecedes(rank, bestRank) ? -1 : 0;
        }
        if (order < 0) {
            best = i;
            bestRank = std::move(rank);
            bestPathRanked = pathRanked;
        }
    }
    return items.at(best);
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
