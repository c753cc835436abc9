/*
 * Checks the logic behind a side-by-side comparison of two duplicates: the zoom and pan state, the
 * key table, the choice of group and challenger, the difference rows and the bounded photo decode.
 * Each test builds its inputs in memory, calls one function or value type and compares the result,
 * often by walking a table of cases. Small builders supply media items and metadata in which
 * everything not named stays at its default, so a case differs only in what it sets. The tests
 * share no mutable state and can run in any order; the decoding test is the one that writes files,
 * inside a temporary directory.
 */
#include "duplicates/CompareKeyCatcher.h"
#include "duplicates/ComparePair.h"
#include "duplicates/ComparePhotoLoader.h"
#include "duplicates/CompareRows.h"
#include "duplicates/CompareViewport.h"
#include "platform/ByteCountText.h"
#include "support/TestEnvironment.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vellomar::testing {
namespace {

using duplicates::CompareKey;
using duplicates::ComparePair;
using duplicates::CompareRow;
using duplicates::CompareSide;
using duplicates::CompareViewport;

// Sets no id or dates. The pair tests rely on each constructed item already having an id of its
// own, and the row tests rely on the dates being unset. The default size of 1000 makes two items
// tie on size unless a case passes another value.
core::MediaItem item(const QString &path, core::MediaKind kind = core::MediaKind::photo, int64_t size = 1000)
{
    core::MediaItem made;
    made.path = path;
    made.kind = kind;
    made.byteSize = size;
    return made;
}

media::MediaMetadata sized(qint64 width, qint64 height)
{
    media::MediaMetadata m;
    m.pixelWidth = width;
    m.pixelHeight = height;
    return m;
}

// Returns a copy rather than a pointer, because callers pass the temporary list straight from
// differenceRows. An empty result means the row was left out, which some tests expect.
std::optional<CompareRow> rowOf(const QList<CompareRow> &rows, const QString &id)
{
    for (const CompareRow &row : rows)
        if (row.id == id)
            return row;
    return std::nullopt;
}

// --- viewport -----------------------------------------------------------------------------

TEST(CompareViewportTest, ZoomStaysWithinOneAndFortyAndLandingOnOneClearsThePan)
{
    CompareViewport viewport;
    // Twenty steps are enough to run into the upper bound, so the exact comparison with 40.0 shows
    // that the last step is clamped and does not overshoot.
    for (int i = 0; i < 20; ++i)
        viewport = viewport.zoomedIn();
    EXPECT_EQ(viewport.scale, 40.0);

    // The values are scale, pan offset and one-to-one scale. Starting at 1.5, a single zoom out
    // reaches the lower bound of 1, where the pan must be reset to zero.
    CompareViewport panned{1.5, QPointF(30, -12), 2};
    EXPECT_EQ(panned.zoomedIn().offset, QPointF(30, -12)) << "a zoom above fit keeps the pan";
    const CompareViewport out = panned.zoomedOut();
    EXPECT_EQ(out.scale, 1.0);
    EXPECT_TRUE(out.offset.isNull());
    EXPECT_EQ(out.zoomedOut().scale, 1.0);
    // The one-to-one scale depends on the stage and the picture, not on the current zoom, so
    // zooming must carry it along unchanged.
    EXPECT_EQ(out.oneToOneScale, 2.0);
}

TEST(CompareViewportTest, ToggleGoesFromExactFitToOneToOneAndFromAnythingElseBackToFit)
{
    // At fit, toggling jumps to the one-to-one scale clamped to 1 to 40, so 0.5 gives 1 and 90
    // gives 40. From any other scale it returns to 1 and drops the pan, so scale 3 with pan (4, 4)
    // becomes equal to this value.
    const CompareViewport fit{1, QPointF(), 5};
    EXPECT_TRUE(fit.isAtFit());
    EXPECT_EQ(fit.toggled(), (CompareViewport{5, QPointF(), 5}));
    EXPECT_EQ((CompareViewport{1, QPointF(), 0.5}).toggled().scale, 1.0) << "clamped into 1…40";
    EXPECT_EQ((CompareViewport{1, QPointF(), 90}).toggled().scale, 40.0);
    EXPECT_EQ((CompareViewport{3, QPointF(4, 4), 5}).toggled(), fit);
    EXPECT_EQ((CompareViewport{}).zoomPercent(), 50.0) << "reads 50% until pane A has measured";
}

TEST(CompareViewportTest, PixelsTurnCrispFromNineTenthsOfOneToOne)
{
    // With a one-to-one scale of 5 the limit is 0.9 × 5 = 4.5. The limit itself already counts as
    // crisp, so 4.4 is smooth and 4.5 is not.
    struct Case { double scale; bool smooth; };
    for (const Case c : {Case{4.4, true}, Case{4.5, false}, Case{4.6, false}, Case{1, true}, Case{40, false}})
        EXPECT_EQ((CompareViewport{c.scale, QPointF(), 5}).paintsSmooth(), c.smooth) << c.scale;
}

TEST(CompareViewportTest, OneToOneScaleComesFromTheFittedPicture)
{
    struct Case { QSizeF stage; QSizeF picture; double current; double expected; };
    // The result is 1 / fit clamped to 1 to 40, where fit is the smaller of the width and height
    // ratios. In the first case 1000/4000 = 0.25 and 600/3000 = 0.2, so 1 / 0.2 = 5. In the third,
    // 100/8000 gives 80, lowered to 40. A result within 0.01 of the current scale keeps the
    // current one, and so does an empty stage or picture, for which no ratio exists.
    const Case cases[] = {
        {{1000, 600}, {4000, 3000}, 2, 5},      // fit 0.2
        {{1000, 600}, {500, 300}, 2, 1},        // fit 2, raised to 1
        {{100, 100}, {8000, 8000}, 2, 40},      // lowered to 40
        {{1000, 600}, {4000, 3000}, 4.995, 4.995}, // within 0.01: unchanged
        {{0, 600}, {4000, 3000}, 2, 2},         // no stage yet
        {{1000, 600}, {0, 0}, 2, 2},            // no picture
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(duplicates::oneToOneScaleFor(c.stage, c.picture, c.current), c.expected)
            << c.stage.width() << "x" << c.stage.height();
}

// --- keys ---------------------------------------------------------------------------------

TEST(CompareKeyTest, TheKeyTableTakesOnlyTheComparisonsKeys)
{
    struct Case { int key; Qt::KeyboardModifiers modifiers; std::optional<CompareKey> expected; };
    // Shift is ignored for letters, and Alt changes the arrows from pairs to groups but leaves Q
    // as it is. The same keys with Control or Meta give no value. Shift+1 is listed as Key_Exclam
    // because Qt reports the shifted symbol as the key, so it does not match Key_1.
    const Case cases[] = {
        {Qt::Key_1, Qt::NoModifier, CompareKey::keepA},
        {Qt::Key_2, Qt::NoModifier, CompareKey::keepB},
        {Qt::Key_S, Qt::NoModifier, CompareKey::skip},
        {Qt::Key_S, Qt::ShiftModifier, CompareKey::skip},
        {Qt::Key_Space, Qt::NoModifier, CompareKey::skip},
        {Qt::Key_Z, Qt::ShiftModifier, CompareKey::toggleZoom},
        {Qt::Key_Q, Qt::NoModifier, CompareKey::quarantineRest},
        {Qt::Key_Right, Qt::NoModifier, CompareKey::nextPair},
        {Qt::Key_Left, Qt::NoModifier, CompareKey::previousPair},
        {Qt::Key_Right, Qt::AltModifier, CompareKey::nextGroup},
        {Qt::Key_Left, Qt::AltModifier, CompareKey::previousGroup},
        {Qt::Key_Q, Qt::AltModifier, CompareKey::quarantineRest},
        // Shortcuts and menus keep their keys.
        {Qt::Key_Q, Qt::ControlModifier, std::nullopt},
        {Qt::Key_W, Qt::ControlModifier, std::nullopt},
        {Qt::Key_1, Qt::ControlModifier, std::nullopt},
        {Qt::Key_Right, Qt::ControlModifier, std::nullopt},
        {Qt::Key_2, Qt::MetaModifier, std::nullopt},
        // Keys the comparison does not use.
        {Qt::Key_3, Qt::NoModifier, std::nullopt},
        {Qt::Key_X, Qt::NoModifier, std::nullopt},
        {Qt::Key_Down, Qt::NoModifier, std::nullopt},
        {Qt::Key_Up, Qt::NoModifier, std::nullopt},
        {Qt::Key_Return, Qt::NoModifier, std::nullopt},
        {Qt::Key_Escape, Qt::NoModifier, std::nullopt},
        {Qt::Key_Tab, Qt::NoModifier, std::nullopt},
        {Qt::Key_Exclam, Qt::ShiftModifier, std::nullopt}, // Shift+1
    };
    for (const Case &c : cases)
        EXPECT_EQ(duplicates::compareKeyFor(c.key, c.modifiers), c.expected) << c.key << " " << int(c.modifiers);
}

// --- pair ---------------------------------------------------------------------------------

TEST(ComparePairTest, IdentifiersThatNameNothingFallBackToTheFirstGroupAndChallenger)
{
    core::DuplicateGroup first;
    first.items = {item("/a/1.jpg"), item("/a/2.jpg"), item("/a/3.jpg")};
    // The keeper sits in the middle on purpose. Challengers are the remaining items in their
    // order, so items[0] and items[2] get indices 0 and 1, which shows that a challenger index is
    // not an index into items.
    first.keeperID = first.items[1].id;
    core::DuplicateGroup second;
    second.items = {item("/b/1.jpg"), item("/b/2.jpg")};
    second.keeperID = second.items[0].id;

    const ComparePair fallback = ComparePair::derive({first, second}, QUuid::createUuid(), QUuid::createUuid());
    // Stops the test here on failure, since the next lines dereference the optional group and
    // challenger.
    ASSERT_TRUE(fallback.isShown());
    EXPECT_EQ(fallback.group->id, first.id);
    EXPECT_EQ(fallback.challengers.size(), 2);
    EXPECT_EQ(fallback.challenger->id, first.items[0].id);

    const ComparePair named = ComparePair::derive({first, second}, first.id, first.items[2].id);
    EXPECT_EQ(named.challengerIndex, 1);
    // The group is resolved first and the challenger is looked up only inside it. The id from the
    // first group therefore falls back to the second group's sole challenger, items[1], as
    // items[0] is its keeper.
    const ComparePair other = ComparePair::derive({first, second}, second.id, first.items[2].id);
    EXPECT_EQ(other.groupIndex, 1);
    EXPECT_EQ(other.challenger->id, second.items[1].id) << "a challenger of another group names nothing";

    EXPECT_FALSE(ComparePair::derive({}, std::nullopt, std::nullopt).group.has_value());
}

TEST(ComparePairTest, IndicesWrapBothWays)
{
    // The arguments are index, step and count. The step of -7 covers more than one full turn: in
    // C++ -7 % 3 is -1, so the remainder still has to be raised by 3 to give 2.
    EXPECT_EQ(duplicates::wrappedIndex(0, -1, 3), 2);
    EXPECT_EQ(duplicates::wrappedIndex(2, 1, 3), 0);
    EXPECT_EQ(duplicates::wrappedIndex(1, 1, 3), 2);
    EXPECT_EQ(duplicates::wrappedIndex(0, -7, 3), 2);
    EXPECT_EQ(duplicates::wrappedIndex(0, 1, 1), 0);
}

// --- difference rows ----------------------------------------------------------------------

TEST(CompareRowsTest, DimensionsTextCarriesTheMegapixels)
{
    // 4032 × 3024 is about 12.19 million pixels and prints without a decimal, while 1920 × 1080 is
    // about 2.07 million and prints as 2.1. A zero side drops the megapixel part but keeps the
    // dimensions.
    EXPECT_EQ(duplicates::dimensionsSummary(sized(4032, 3024)), QStringLiteral("4032 × 3024 · 12 MP"));
    EXPECT_EQ(duplicates::dimensionsSummary(sized(1920, 1080)), QStringLiteral("1920 × 1080 · 2.1 MP"));
    EXPECT_EQ(duplicates::dimensionsSummary(sized(0, 1080)), QStringLiteral("0 × 1080"));
    EXPECT_EQ(duplicates::dimensionsSummary(media::MediaMetadata::empty()), QStringLiteral("—"));
}

TEST(CompareRowsTest, WinnersFollowTheFixedRules)
{
    struct Case {
        const char *name;
        core::MediaItem a;
        media::MediaMetadata metaA;
        core::MediaItem b;
        media::MediaMetadata metaB;
        QString row;
        QString textA;
        QString textB;
        // Empty means that neither side is marked as better, either because they tie or because
        // the row never picks a winner.
        std::optional<CompareSide> winner;
    };
    // Both lengths round to 60 seconds and print as 1:00, yet the longer clip must win, so the
    // winner has to come from the raw seconds and not from the text.
    media::MediaMetadata shortClip;
    shortClip.durationSeconds = 59.6;
    media::MediaMetadata longClip;
    longClip.durationSeconds = 60.2;
    media::MediaMetadata gps;
    gps.hasLocation = true;
    media::MediaMetadata audio;
    audio.durationSeconds = 30;
    // Winners follow the underlying values: 10,000 and 20,000 pixels both print as 0.0 MP, but b
    // still wins, while a rotated picture has the same product and ties. When only one side has
    // dimensions, as with audio against video, there is no winner by default.
    const Case cases[] = {
        {"rotated, equal pixels", item("/p/a.jpg"), sized(4032, 3024), item("/p/b.jpg"), sized(3024, 4032),
         "dimensions", "4032 × 3024 · 12 MP", "3024 × 4032 · 12 MP", std::nullopt},
        {"more pixels", item("/p/a.jpg"), sized(100, 100), item("/p/b.jpg"), sized(200, 100), "dimensions",
         "100 × 100 · 0.0 MP", "200 × 100 · 0.0 MP", CompareSide::b},
        {"a copy-name loses", item("/p/IMG_0001 copy.jpg"), {}, item("/p/IMG_0001.jpg"), {}, "name", "A copy",
         "An original", CompareSide::b},
        {"heic beats jpeg", item("/p/a.heic"), {}, item("/p/b.jpg"), {}, "format", "HEIC", "JPG", CompareSide::a},
        {"two jpegs", item("/p/a.jpg"), {}, item("/p/b.jpeg"), {}, "format", "JPG", "JPEG", std::nullopt},
        {"longer clip, same text", item("/v/a.mov", core::MediaKind::video), shortClip,
         item("/v/b.mov", core::MediaKind::video), longClip, "duration", "1:00", "1:00", CompareSide::b},
        {"equal sizes", item("/p/a.jpg"), {}, item("/p/b.jpg"), {}, "size", platform::formatByteCount(1000),
         platform::formatByteCount(1000), std::nullopt},
        {"larger file", item("/p/a.jpg", core::MediaKind::photo, 5000), {}, item("/p/b.jpg"), {}, "size",
         platform::formatByteCount(5000), platform::formatByteCount(1000), CompareSide::a},
        {"location has no winner", item("/p/a.jpg"), gps, item("/p/b.jpg"), {}, "location", "GPS present", "None",
         std::nullopt},
        {"audio against video", item("/m/a.mp3", core::MediaKind::audio), audio,
         item("/m/b.mp4", core::MediaKind::video), [&] { auto m = sized(1920, 1080); m.durationSeconds = 31; return m; }(),
         "dimensions", "—", "1920 × 1080 · 2.1 MP", std::nullopt},
    };
    for (const Case &c : cases) {
        const auto rows = duplicates::differenceRows(c.a, c.metaA, c.b, c.metaB);
        const auto row = rowOf(rows, c.row);
        ASSERT_TRUE(row.has_value()) << c.name;
        EXPECT_EQ(row->a, c.textA) << c.name;
        EXPECT_EQ(row->b, c.textB) << c.name;
        EXPECT_EQ(row->winner, c.winner) << c.name;
    }
}

TEST(CompareRowsTest, RowsComeInTheirOrderAndOnlyWhenOneSideCanFillThem)
{
    // With no metadata and no dates on either side, only the rows that an item can fill from its
    // own size and path remain.
    const auto bare = duplicates::differenceRows(item("/p/a.jpg"), {}, item("/p/b.jpg"), {});
    QStringList ids;
    for (const CompareRow &row : bare)
        ids << row.id;
    EXPECT_EQ(ids, (QStringList{"size", "format", "name"}));

    media::MediaMetadata full = sized(10, 10);
    full.durationSeconds = 2;
    full.cameraModel = QStringLiteral("Canon EOS R5");
    full.hasLocation = true;
    full.captureDate = QDateTime(QDate(2024, 5, 1), QTime(10, 0));
    // Only A has metadata, which is enough for a row to appear; B's missing values show as a dash.
    // The list also fixes the full display order.
    const auto rows = duplicates::differenceRows(item("/p/a.jpg"), full, item("/p/b.jpg"), {});
    ids.clear();
    for (const CompareRow &row : rows)
        ids << row.id;
    EXPECT_EQ(ids, (QStringList{"dimensions", "size", "duration", "format", "camera", "captured", "name", "location"}));
    EXPECT_EQ(rowOf(rows, "camera")->b, QStringLiteral("—"));
    EXPECT_EQ(rowOf(rows, "format")->a, QStringLiteral("JPG")) << "the extension while the format is unknown";
}

TEST(CompareRowsTest, TheDateRowSaysCapturedOnlyWhenACaptureTimeIsKnown)
{
    // A has only a modification time and B only a creation time, so the row must accept either one
    // as a file date. Checking just the year keeps the test independent of how the date text is
    // laid out.
    core::MediaItem a = item("/p/a.jpg");
    a.modifiedAt = QDateTime(QDate(2020, 1, 2), QTime(8, 0));
    core::MediaItem b = item("/p/b.jpg");
    b.createdAt = QDateTime(QDate(2021, 1, 2), QTime(8, 0));
    const auto dated = rowOf(duplicates::differenceRows(a, {}, b, {}), "captured");
    ASSERT_TRUE(dated.has_value());
    EXPECT_EQ(dated->label, QStringLiteral("Dated"));
    EXPECT_TRUE(dated->a.contains(QStringLiteral("2020")));

    // One capture time on either side is enough to change the label of the whole row, even though
    // A still shows its file date.
    media::MediaMetadata captured;
    captured.captureDate = QDateTime(QDate(2019, 3, 4), QTime(9, 30));
    const auto row = rowOf(duplicates::differenceRows(a, {}, b, captured), "captured");
    EXPECT_EQ(row->label, QStringLiteral("Captured"));
    EXPECT_TRUE(row->a.contains(QStringLiteral("2020"))) << "A falls back to its file date";
    EXPECT_TRUE(row->b.contains(QStringLiteral("2019")));
    EXPECT_FALSE(rowOf(duplicates::differenceRows(item("/a.jpg"), {}, item("/b.jpg"), {}), "captured"));
}

// --- decoding -----------------------------------------------------------------------------

TEST(ComparePhotoLoaderTest, EveryDecodeStaysWithinTheBound)
{
    // Qt replaces the XXXXXX with random characters and deletes the directory with its contents
    // when dir goes out of scope.
    QTemporaryDir dir(testHomeDirectory() + QStringLiteral("/decode-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    const QString wide = dir.filePath(QStringLiteral("wide.png"));
    // The width is above the 4096 limit and the height far below it, so the check shows that the
    // longer side is what gets reduced.
    QImage big(6000, 300, QImage::Format_RGB32);
    big.fill(Qt::darkCyan);
    ASSERT_TRUE(big.save(wide));
    const QImage decoded = duplicates::ComparePhotoLoader::decodeImage(wide);
    ASSERT_FALSE(decoded.isNull());
    EXPECT_EQ(decoded.width(), 4096);

    const QString corrupt = dir.filePath(QStringLiteral("broken.jpg"));
    QFile file(corrupt);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("\xFF\xD8\xFF not a picture");
    // Closing flushes the buffered bytes, so the decoder reads the complete file. Its content is
    // no picture despite the extension, and the failure must come back as a null image.
    file.close();
    EXPECT_TRUE(duplicates::ComparePhotoLoader::decodeImage(corrupt).isNull());
}

} // namespace
} // namespace vellomar::testing
