/*
 * Checks how one copy is chosen to be kept and how copies are gathered into groups, by equal
 * content hash or by perceptual hashes a few bits apart. Builders make items in memory with fixed
 * fields, so that a test varies just what it is about; only the motion clip test needs files on
 * disk. Exact groups are built before likely ones, because the likely grouping takes them as input
 * to leave their members out, and the combined call is held to the result of those two steps.
 * Random data comes from fixed seeds, so a failing case comes back on the next run.
 */
#include "core/Fingerprints.h"
#include "core/scan/DuplicateGrouping.h"
#include "core/scan/KeeperRanking.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>

using namespace vellomar::core;

namespace {

// The creation date is the same for each item made here, so dates tie unless a test changes them.
// The path is just text: no file has to exist behind it.
MediaItem item(const QString &path, MediaKind kind = MediaKind::photo, int64_t size = 100)
{
    MediaItem made;
    made.path = path;
    made.kind = kind;
    made.byteSize = size;
    made.createdAt = QDateTime::fromSecsSinceEpoch(1'600'000'000, Qt::UTC);
    return made;
}

MediaItem photoWithHash(const QString &name, uint64_t hash, int64_t size = 100)
{
    MediaItem made = item(QStringLiteral("/p/") + name, MediaKind::photo, size);
    made.perceptualHash = hash;
    // A photographic tone, so that the hash alone decides.
    made.pictureTone = PictureTone{120, 40};
    return made;
}

// The parent folder must already exist, since QFile does not create it. A failed ASSERT returns
// from this helper only, and the calling test runs on.
void touch(const QString &path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
}

// Keeps the order of the group's members, so comparing the result checks their order as well as
// who they are.
QStringList namesOf(const DuplicateGroup &group)
{
    QStringList names;
    for (const MediaItem &member : group.items)
        names.append(member.path.section(QLatin1Char('/'), -1));
    return names;
}

} // namespace

// Marks add up: "copy of img_1234 copy.jpg" scores 4 at the front and 4 at the end, 8 in all. A
// short number after an underscore or hyphen costs 1, but the four digits of "img_1234" cost
// nothing, and neither does the "_1" after a full date and time.
TEST(CopyNamePenalty, ScoresNamesThatLookLikeCopies)
{
    const struct {
        const char *name;
        int penalty;
    } cases[] = {
        {"img_1234 copy.jpg", 4},
        {"img_1234 copy 2.jpg", 4},
        {"copy of img_1234 copy.jpg", 8},
        {"img_1234 (1).jpg", 3},
        {"img_1234 (2023-05-01 10.30.00).jpg", 3},
        {"img_12-3.jpg", 1},
        {"2023-05-01_10-30-00_1.jpg", 0},
        {"img_1234.jpg", 0},
        {"dsc_123.jpg", 1},
        {"IMG_1234-COPY.HEIC", 4},
        {"archive.tar.gz", 0},
        // Digits of any script, inside and beyond the Basic Multilingual Plane, and a name
        // ending in a newline, which the patterns' end anchor lets through.
        {"img_\u0661\u0662.jpg", 1},
        {"img_\U0001D7D9.jpg", 1},
        {"img_1234 (1)\n.jpg", 3},
        {"img_1234 copy 2\n.jpg", 4},
        {"img_12\n.jpg", 1},
        {"img_1234 copy\u00A02.jpg", 4},
        {"img_1234 copy_2.jpg", 1},
        {"img 12.jpg", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Decoding as UTF-8 turns the digit beyond the Basic Multilingual Plane into two UTF-16
        // units, which must still count as one digit.
        EXPECT_EQ(copyNamePenalty(QString::fromUtf8(c.name)), c.penalty);
    }
}

TEST(KeeperOrder, RanksFormatNameDateAndPath)
{
    const QDateTime older = QDateTime::fromSecsSinceEpoch(1'500'000'000, Qt::UTC);
    // A row should leave its named rule to decide. In the copy row both paths are 17 characters
    // long and "I" sorts before "l", so length ties and text would favour the copy: only the name
    // penalty puts the plain name first. In the HEIC row the winner even has the longer path.
    const struct {
        const char *trace;
        MediaItem a;
        MediaItem b;
    } cases[] = {
        // a must rank before b, in both argument orders
        {"HEIC before JPEG", item(QStringLiteral("/x/IMG_1.HEIC")), item(QStringLiteral("/x/IMG_1.JPG"))},
        {"other format before JPEG", item(QStringLiteral("/x/IMG_1.png")), item(QStringLiteral("/x/IMG_1.jpeg"))},
        {"plain name before copy", item(QStringLiteral("/x/long/IMG_1.png")), item(QStringLiteral("/x/IMG_1 copy.png"))},
        {"shorter path", item(QStringLiteral("/x/a.mov"), MediaKind::video), item(QStringLiteral("/x/ab.mov"), MediaKind::video)},
        {"smaller path text", item(QStringLiteral("/x/a.mov"), MediaKind::video), item(QStringLiteral("/x/b.mov"), MediaKind::video)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.trace);
        EXPECT_TRUE(keeperPrecedes(c.a, c.b));
        EXPECT_FALSE(keeperPrecedes(c.b, c.a));
        // The loser is passed first, so returning the first item of the list would fail.
        EXPECT_EQ(pickKeeper({c.b, c.a}).id, c.a.id);
    }

    // The long name would lose to "a.mov" on path length, so a win here shows that having a date
    // counts before the length of the path.
    MediaItem dated = item(QStringLiteral("/x/zz-long-name.mov"), MediaKind::video);
    dated.createdAt.reset();
    dated.modifiedAt = older; // modification date stands in for a missing creation date
    MediaItem undated = item(QStringLiteral("/x/a.mov"), MediaKind::video);
    undated.createdAt.reset();
    EXPECT_TRUE(keeperPrecedes(dated, undated));
    EXPECT_FALSE(keeperPrecedes(undated, dated));
    // An item must not precede itself: the standard sorting and minimum algorithms require a
    // strict order.
    EXPECT_FALSE(keeperPrecedes(undated, undated));
}

TEST(KeeperOrder, StillWithItsMotionClipIsKeptOverHeic)
{
    QTemporaryDir dir;
    const QString jpeg = dir.filePath(QStringLiteral("IMG_7.JPG"));
    const QString heic = dir.filePath(QStringLiteral("other/IMG_7.HEIC"));
    // The folder has to be made before the HEIC is written into it.
    QDir(dir.path()).mkdir(QStringLiteral("other"));
    touch(jpeg);
    touch(heic);
    touch(dir.filePath(QStringLiteral("IMG_7.MOV")));
    // The lower rank is better: IMG_7.MOV lies beside the JPEG, while the HEIC's own folder holds
    // no clip.
    EXPECT_EQ(companionRank(item(jpeg)), 0);
    EXPECT_EQ(companionRank(item(heic)), 1);
    // By format alone the HEIC would win, so the companion rank has to be compared before the
    // format.
    EXPECT_EQ(pickKeeper({item(heic), item(jpeg)}).path, jpeg);
}

// The ranks are taken once per item before sorting: a large group of near-equal items must
// give the same keeper whatever the input order, the one a full scan of the ranks finds.
TEST(KeeperOrder, PickKeeperAgreesWithEveryInputOrder)
{
    // The remainders by 7, 13, 3 and 2 mix folders, numbers, copy marks and formats. Some paths
    // repeat: i = 2 and i = 184 both give "/lib/2/IMG_2 copy.png". Such twins can tie, but only
    // among names marked as copies, which rank behind the plain ones, so the winner's id stays the
    // same in any order.
    QList<MediaItem> items;
    for (int i = 0; i < 200; ++i) {
        MediaItem made = item(QStringLiteral("/lib/%1/IMG_%2%3.%4")
                                  .arg(i % 7)
                                  .arg(i % 13)
                                  .arg(i % 3 ? QStringLiteral(" copy") : QString())
                                  .arg(i % 2 ? QStringLiteral("jpg") : QStringLiteral("png")));
        if (i % 5 == 0)
            made.createdAt.reset();
        items.append(made);
    }
    const QUuid expected = pickKeeper(items).id;
    // The loop meets the keeper too, which passes because nothing precedes itself.
    for (const MediaItem &other : items)
        EXPECT_FALSE(keeperPrecedes(other, pickKeeper(items))) << other.path.toStdString();
    QRandomGenerator random(3);
    for (int round = 0; round < 5; ++round) {
        // Each round shuffles the order left by the round before.
        std::shuffle(items.begin(), items.end(), random);
        EXPECT_EQ(pickKeeper(items).id, expected);
    }
}

TEST(ExactGroups, GroupsByContentHashLargestSavingFirst)
{
    MediaItem a = item(QStringLiteral("/x/a.png"), MediaKind::photo, 10);
    MediaItem b = item(QStringLiteral("/x/b.png"), MediaKind::photo, 10);
    MediaItem c = item(QStringLiteral("/x/c.mov"), MediaKind::video, 500);
    MediaItem d = item(QStringLiteral("/x/d.mov"), MediaKind::video, 500);
    MediaItem lone = item(QStringLiteral("/x/e.mov"), MediaKind::video, 500);
    // Same size as the other videos but no content hash: it must join no group, as equal size
    // alone proves nothing.
    MediaItem unhashed = item(QStringLiteral("/x/f.mov"), MediaKind::video, 500);
    a.contentHash = b.contentHash = QStringLiteral("11");
    c.contentHash = d.contentHash = QStringLiteral("22");
    lone.contentHash = QStringLiteral("33");

    // The lone video stands between c and d, so members are matched by hash and not by being
    // neighbours. The videos free 500 bytes and the pictures 10, which puts the videos first
    // although the pictures come first in the input.
    const auto groups = exactGroups({a, b, c, lone, d, unhashed});
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(namesOf(groups[0]), (QStringList{QStringLiteral("c.mov"), QStringLiteral("d.mov")}));
    EXPECT_EQ(groups[0].kind, MediaKind::video);
    EXPECT_EQ(groups[0].confidence, DuplicateConfidence::exact);
    // c and d tie on all but the path text, where c is smaller.
    EXPECT_EQ(groups[0].keeperID, c.id);
    EXPECT_EQ(namesOf(groups[1]), (QStringList{QStringLiteral("a.png"), QStringLiteral("b.png")}));
}

TEST(ExactGroups, EqualSavingsKeepTheOrderTheirHashWasFirstMet)
{
    MediaItem x1 = item(QStringLiteral("/x/x1.png"), MediaKind::photo, 10);
    MediaItem y1 = item(QStringLiteral("/x/y1.png"), MediaKind::photo, 10);
    MediaItem y2 = item(QStringLiteral("/x/y2.png"), MediaKind::photo, 10);
    MediaItem x2 = item(QStringLiteral("/x/x2.png"), MediaKind::photo, 10);
    MediaItem x3 = item(QStringLiteral("/x/x3.png"), MediaKind::photo, 10);
    x1.contentHash = x2.contentHash = x3.contentHash = QStringLiteral("bb");
    y1.contentHash = y2.contentHash = QStringLiteral("aa");

    const auto groups = exactGroups({x1, y1, y2, x2, x3});
    ASSERT_EQ(groups.size(), 2);
    // Three copies free more than two: the "bb" group leads either way; with one copy fewer
    // the two tie and keep the order of their first member.
    EXPECT_EQ(namesOf(groups[0]), (QStringList{QStringLiteral("x1.png"), QStringLiteral("x2.png"), QStringLiteral("x3.png")}));
    EXPECT_EQ(namesOf(groups[1]), (QStringList{QStringLiteral("y1.png"), QStringLiteral("y2.png")}));
    // The "bb" pair is complete before y2 arrives, yet "aa" leads, because y1 was met before x1.
    const auto tied = exactGroups({y1, x1, x2, y2});
    ASSERT_EQ(tied.size(), 2);
    EXPECT_EQ(namesOf(tied[0]), (QStringList{QStringLiteral("y1.png"), QStringLiteral("y2.png")}));
    EXPECT_EQ(namesOf(tied[1]), (QStringList{QStringLiteral("x1.png"), QStringLiteral("x2.png")}));
}

// The first photo not yet taken becomes a seed and takes the later ones within the maximum
// distance of itself. Members are not compared with each other, so the input order changes the
// groups.
TEST(LikelyGroups, GreedySeedsMeasureDistanceToTheSeedOnly)
{
    // distance(A, B) = 3, distance(A, C) = 5, distance(B, C) = 8
    const uint64_t A = 0;
    const uint64_t B = 0b111;
    // Shares no bit with B, so the two differ in 3 + 5 = 8 bits.
    const uint64_t C = 0b11111000;
    {
        SCOPED_TRACE("A, B, C");
        const auto groups = likelyGroups({photoWithHash(QStringLiteral("A.png"), A), photoWithHash(QStringLiteral("B.png"), B),
                                          photoWithHash(QStringLiteral("C.png"), C)},
                                         {}, 5);
        // B and C are 8 bits apart, beyond the maximum of 5, but both are near enough to the seed
        // A.
        ASSERT_EQ(groups.size(), 1);
        EXPECT_EQ(namesOf(groups[0]), (QStringList{QStringLiteral("A.png"), QStringLiteral("B.png"), QStringLiteral("C.png")}));
        EXPECT_EQ(groups[0].kind, MediaKind::photo);
        EXPECT_EQ(groups[0].confidence, DuplicateConfidence::likely);
    }
    {
        SCOPED_TRACE("B, A, C");
        const auto groups = likelyGroups({photoWithHash(QStringLiteral("B.png"), B), photoWithHash(QStringLiteral("A.png"), A),
                                          photoWithHash(QStringLiteral("C.png"), C)},
                                         {}, 5);
        // B takes A at distance 3 and leaves C at 8. A is then used up and cannot seed a group for
        // C, and C alone makes none.
        ASSERT_EQ(groups.size(), 1);
        EXPECT_EQ(namesOf(groups[0]), (QStringList{QStringLiteral("B.png"), QStringLiteral("A.png")}));
    }
}

// Pictures on a plain surround pair by their finer look with hashes up to 8 bits beyond the
// maximum apart: the grouping finds such a pair even where the bits that differ touch every
// block of the hash it indexes by, and leaves out one whose finer look differs.
TEST(LikelyGroups, PicturesOnASurroundPairBeyondTheDistance)
{
    QByteArray detail(32 * 32, '\0');
    QByteArray otherDetail(32 * 32, '\0');
    // The values run from -100 to 99 and from -90 to 89, so each fits a signed byte.
    for (qsizetype i = 0; i < detail.size(); ++i) {
        detail[i] = char((i * 37) % 200 - 100);
        otherDetail[i] = char((i * 91) % 180 - 90);
    }
    const auto onWhite = [](const QString &name, uint64_t hash, const QByteArray &finer) {
        MediaItem made = photoWithHash(name, hash);
        made.pictureTone = PictureTone{200, 40, 120, {}, finer};
        return made;
    };
    // 13 bits, two or three in each of the six blocks.
    const uint64_t spread = (uint64_t{0b11} << 0) | (uint64_t{0b11} << 11) | (uint64_t{0b11} << 22)
        | (uint64_t{0b11} << 33) | (uint64_t{0b11} << 44) | (uint64_t{0b111} << 54);
    // 13 is the furthest such a pair may be: the maximum of 5 passed below plus 8.
    ASSERT_EQ(hammingDistance(0, spread), 13);
    // The first page seeds the group and takes the rescan at 13 bits. The last item has bit 63 set
    // as well, which makes 14, one too many. It is only 1 bit from the other page, but their finer
    // looks differ, so those two form no second group.
    const QList<MediaItem> items{onWhite(QStringLiteral("page.jpg"), 0, detail),
                                 onWhite(QStringLiteral("other page.jpg"), spread, otherDetail),
                                 onWhite(QStringLiteral("page rescanned.jpg"), spread, detail),
                                 onWhite(QStringLiteral("page rescanned again.jpg"), spread | (uint64_t{1} << 63), detail)};
    const auto groups = likelyGroups(items, {}, 5);
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(namesOf(groups[0]), (QStringList{QStringLiteral("page.jpg"), QStringLiteral("page rescanned.jpg")}));
}

TEST(LikelyGroups, SkipsExactMembersNonPhotosAndFarHashes)
{
    MediaItem inExact = photoWithHash(QStringLiteral("a.png"), 0);
    MediaItem twin = photoWithHash(QStringLiteral("b.png"), 0);
    inExact.contentHash = twin.contentHash = QStringLiteral("same");
    MediaItem near = photoWithHash(QStringLiteral("c.png"), 1);
    MediaItem video = photoWithHash(QStringLiteral("d.mov"), 1);
    // Its hash equals that of c.png, so only the kind can keep it out.
    video.kind = MediaKind::video;
    MediaItem far = photoWithHash(QStringLiteral("e.png"), 0b1111110); // 7 bits from c.png, 6 from the others
    const QList<MediaItem> items{inExact, twin, near, video, far};
    // c.png is 1 bit from a.png and b.png, but those two already form an exact group, which leaves
    // it without a partner.
    EXPECT_TRUE(likelyGroups(items, exactGroups(items), 5).isEmpty());
}

// The bucketed search must find exactly what comparing every pair finds.
TEST(LikelyGroups, MatchesThePairwiseGreedyPass)
{
    QRandomGenerator random(11);
    QList<MediaItem> items;
    for (int i = 0; i < 600; ++i) {
        uint64_t hash = random.generate64();
        // Two items in three copy an earlier hash and flip up to 7 bits, so near pairs fall on
        // both sides of the limit of 5. The same bit may be flipped twice, which brings the hash
        // closer again.
        if (i % 3 && !items.isEmpty()) {
            hash = *items.at(random.bounded(static_cast<int>(items.size()))).perceptualHash;
            for (int flips = random.bounded(8); flips > 0; --flips)
                hash ^= uint64_t{1} << random.bounded(64);
        }
        items.append(photoWithHash(QStringLiteral("p%1.png").arg(i), hash, 100 + i));
    }
    std::vector<bool> used(static_cast<size_t>(items.size()));
    QList<QStringList> expected;
    for (qsizetype seed = 0; seed < items.size(); ++seed) {
        if (used[static_cast<size_t>(seed)])
            continue;
        used[static_cast<size_t>(seed)] = true;
        QStringList members{items[seed].path};
        // Starting after the seed is enough: by now every earlier item has been taken or has been
        // a seed itself.
        for (qsizetype other = seed + 1; other < items.size(); ++other)
            if (!used[static_cast<size_t>(other)]
                && std::popcount(*items[seed].perceptualHash ^ *items[other].perceptualHash) <= 5) {
                used[static_cast<size_t>(other)] = true;
                members.append(items[other].path);
            }
        if (members.size() > 1)
            expected.append(members);
    }
    QList<QStringList> found;
    for (const DuplicateGroup &group : likelyGroups(items, {}, 5)) {
        QStringList members;
        for (const MediaItem &member : group.items)
            members.append(member.path);
        found.append(members);
    }
    // The reference pass lists groups by seed, which need not be the order of the grouping under
    // test, so both lists are sorted. A path is in at most one group, so first paths never tie.
    // The order inside a group is still compared.
    const auto byFirst = [](const QStringList &a, const QStringList &b) { return a.first() < b.first(); };
    std::sort(expected.begin(), expected.end(), byFirst);
    std::sort(found.begin(), found.end(), byFirst);
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(found, expected);
}

// Both groupings built at once on a pool are the ones the two calls make in turn: the same
// members in the same order, the same keepers, a photo of an exact group in no likely group.
TEST(DuplicateGroups, BuiltAtOnceOnAPoolAsInTurn)
{
    QRandomGenerator random(17);
    QList<MediaItem> items;
    for (int i = 0; i < 400; ++i) {
        // About one photo in four gets hash 0, which makes a large likely group; random 64-bit
        // hashes would hardly ever be near each other.
        MediaItem made = photoWithHash(QStringLiteral("p%1 copy.png").arg(i % 7 ? i : i / 7), random.bounded(4) ? random.generate64() : 0, 100 + i % 13);
        // Every third item gets one of 40 content hashes: i = 0, 120, 240 and 360 share one.
        if (i % 3 == 0)
            made.contentHash = QStringLiteral("%1").arg(i % 40, 64, 10, QLatin1Char('0'));
        items.append(made);
    }
    const auto describe = [](const QList<DuplicateGroup> &groups) {
        QList<QList<QUuid>> described;
        for (const DuplicateGroup &group : groups) {
            // Ids are compared rather than paths because paths repeat here: i = 1 and i = 7 both
            // give "p1 copy.png". The keeper's id goes first, so one comparison covers the keeper,
            // the members and the order of both.
            QList<QUuid> ids{group.keeperID};
            for (const MediaItem &member : group.items)
                ids.append(member.id);
            described.append(ids);
        }
        return described;
    };
    const QList<DuplicateGroup> exact = exactGroups(items);
    const QList<DuplicateGroup> likely = likelyGroups(items, exact, 5);
    // Without these two checks, comparing empty lists below would pass and prove nothing.
    ASSERT_FALSE(exact.isEmpty());
    ASSERT_FALSE(likely.isEmpty());
    QThreadPool pool;
    pool.setMaxThreadCount(4);
    // The result must be the same without a pool. The cast gives both elements one type, which the
    // braced list needs.
    for (QThreadPool *on : {static_cast<QThreadPool *>(nullptr), &pool}) {
        const DuplicateGroups both = duplicateGroups(items, 5, on);
        EXPECT_EQ(describe(both.exact), describe(exact));
        EXPECT_EQ(describe(both.likely), describe(likely));
    }
}
