/*
 * Turns two files and their metadata into the list of rows that compares them, and names a winning
 * side where a rule exists. The rows carry finished text, while the winners come from the raw
 * values behind it. File size, format and name can be filled from the files alone and appear in
 * every result; the other rows need a value on at least one side. Nothing is stored between calls,
 * so the list can be built again whenever metadata arrives.
 */
#include "duplicates/CompareRows.h"

#include "core/scan/KeeperRanking.h"
#include "platform/ByteCountText.h"
#include "platform/DateTimeText.h"

#include <QFileInfo>

namespace vellomar::duplicates {
namespace {

// The side with the larger value, or none when they are equal.
template <typename T>
std::optional<CompareSide> largerSide(const T &a, const T &b)
{
    if (a == b)
        return std::nullopt;
    return a > b ? CompareSide::a : CompareSide::b;
}

// For ranks and penalties, where less is better. Equal values name no side, so a tie is never
// settled in favour of A.
template <typename T>
std::optional<CompareSide> smallerSide(const T &a, const T &b)
{
    if (a == b)
        return std::nullopt;
    return a < b ? CompareSide::a : CompareSide::b;
}

// An unknown width or height gives no count, so the caller names no winner instead of treating
// that picture as the smaller one.
std::optional<qint64> pixelCount(const media::MediaMetadata &m)
{
    if (!m.pixelWidth || !m.pixelHeight)
        return std::nullopt;
    return *m.pixelWidth * *m.pixelHeight;
}

// Without a format in the metadata the extension stands in: “photo.jpg” reads JPG, and a name
// without a dot gives an empty text.
QString formatText(const core::MediaItem &item, const media::MediaMetadata &m)
{
    return m.format ? *m.format : QFileInfo(item.path).suffix().toUpper();
}

// The first date known in the order capture, creation, modification; empty when there is none of
// them.
std::optional<QDateTime> shownDate(const core::MediaItem &item, const media::MediaMetadata &m)
{
    if (m.captureDate)
        return m.captureDate;
    return item.createdAt ? item.createdAt : item.modifiedAt;
}

// Penalties of 1 and 3 both read “A copy”, yet the row still names the side with 1 as the winner.
QString nameText(int penalty)
{
    return penalty < 1 ? QStringLiteral("An original") : QStringLiteral("A copy");
}

} // namespace

QString missingValueText()
{
    return QStringLiteral("\u2014");
}

QString dimensionsSummary(const media::MediaMetadata &metadata)
{
    const auto dimensions = metadata.dimensionsText();
    if (!dimensions)
        return missingValueText();
    // Both sizes are read without a check of their own, so this relies on dimensionsText() having
    // a value only when both are present.
    const qint64 pixels = *metadata.pixelWidth * *metadata.pixelHeight;
    if (pixels < 1)
        return *dimensions;
    const double megapixels = double(pixels) / 1'000'000.0;
    // The unrounded value picks the form: 4032 × 3024 is 12.19 megapixels and prints “12 MP”, 1920
    // × 1080 is 2.07 and prints “2.1 MP”, and 9.96 still prints “10.0 MP”.
    const QString mp = megapixels >= 10 ? QString::asprintf("%.0f MP", megapixels)
                                        : QString::asprintf("%.1f MP", megapixels);
    return *dimensions + QStringLiteral(" \u00B7 ") + mp;
}

QList<CompareRow> differenceRows(const core::MediaItem &a, const media::MediaMetadata &metaA,
                                 const core::MediaItem &b, const media::MediaMetadata &metaB)
{
    QList<CompareRow> rows;
    // One side with dimensions is enough for the row. The other then shows the dash and nobody
    // wins, as a winner needs both counts.
    if (metaA.dimensionsText() || metaB.dimensionsText()) {
        const auto pixelsA = pixelCount(metaA);
        const auto pixelsB = pixelCount(metaB);
        rows.append({QStringLiteral("dimensions"), QStringLiteral("Dimensions"), dimensionsSummary(metaA),
                     dimensionsSummary(metaB),
                     pixelsA && pixelsB ? largerSide(*pixelsA, *pixelsB) : std::nullopt});
    }
    // The exact byte counts decide, so two sizes that read alike can still have a winner.
    rows.append({QStringLiteral("size"), QStringLiteral("File size"), platform::formatByteCount(a.byteSize),
                 platform::formatByteCount(b.byteSize), largerSide(a.byteSize, b.byteSize)});
    // The texts decide whether the row appears, the seconds who wins it: the longer one, and
    // nobody when a side has no seconds.
    if (metaA.durationText() || metaB.durationText()) {
        rows.append({QStringLiteral("duration"), QStringLiteral("Duration"),
                     metaA.durationText().value_or(missingValueText()), metaB.durationText().value_or(missingValueText()),
                     metaA.durationSeconds && metaB.durationSeconds
                         ? largerSide(*metaA.durationSeconds, *metaB.durationSeconds)
                         : std::nullopt});
    }
    // The rank comes from the file and not from its metadata record, so a winner can be named
    // while that record is still empty.
    rows.append({QStringLiteral("format"), QStringLiteral("Format"), formatText(a, metaA), formatText(b, metaB),
                 smallerSide(core::formatRank(a), core::formatRank(b))});
    if (metaA.cameraModel || metaB.cameraModel) {
        rows.append({QStringLiteral("camera"), QStringLiteral("Camera"), metaA.cameraModel.value_or(missingValueText()),
                     metaB.cameraModel.value_or(missingValueText()), std::nullopt});
    }
    const auto dateA = shownDate(a, metaA);
    const auto dateB = shownDate(b, metaB);
    if (dateA || dateB) {
        // Without a capture time on either side both dates come from the file system.
        const bool captured = metaA.captureDate || metaB.captureDate;
        rows.append({QStringLiteral("captured"), captured ? QStringLiteral("Captured") : QStringLiteral("Dated"),
                     dateA ? platform::abbreviatedDateTimeText(*dateA) : missingValueText(),
                     dateB ? platform::abbreviatedDateTimeText(*dateB) : missingValueText(), std::nullopt});
    }
    // Only the file name is judged; the folders above it have no say.
    const int penaltyA = core::copyNamePenalty(QFileInfo(a.path).fileName());
    const int penaltyB = core::copyNamePenalty(QFileInfo(b.path).fileName());
    rows.append({QStringLiteral("name"), QStringLiteral("Name looks like"), nameText(penaltyA), nameText(penaltyB),
                 smallerSide(penaltyA, penaltyB)});
    if (metaA.hasLocation || metaB.hasLocation) {
        const auto location = [](bool has) { return has ? QStringLiteral("GPS present") : QStringLiteral("None"); };
        rows.append({QStringLiteral("location"), QStringLiteral("Location"), location(metaA.hasLocation),
                     location(metaB.hasLocation), std::nullopt});
    }
    return rows;
}

} // namespace vellomar::duplicates
