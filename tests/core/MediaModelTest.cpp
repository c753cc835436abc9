/*
 * Checks the value types and small pure functions of the scan model, with no files or shared
 * state: each test builds its own input and compares results. Classification, hashing width and
 * status text run through tables of cases, so a new rule usually means a new row. The duplicate
 * group and scan scope tests instead change one object step by step, and later expectations there
 * depend on the earlier assignments.
 */
#include "core/MediaItem.h"
#include "core/MediaKind.h"
#include "core/ScanProgress.h"
#include "core/ScanSettings.h"

#include <gtest/gtest.h>

using namespace vellomar::core;

TEST(MediaKindClassify, FollowsExtensionSetsInOrder)
{
    // The last suffix decides, whatever comes before it: "IMG_0001.HEIC.qt" is a video although
    // ".HEIC" alone is a photo. A name with no suffix can still be code, as "Dockerfile" is, and
    // the dot in the folder "dir.v2" must not be taken for the start of one.
    const struct {
        const char *name;
        MediaKind kind;
    } cases[] = {
        {"/p/IMG_0001.HEIC", MediaKind::photo},      {"/p/clip.TS", MediaKind::video},
        {"/p/IMG_0001.HEIC.qt", MediaKind::video},   {"/p/movie.qt", MediaKind::video},
        {"/p/IMG_2.JPEG.QT", MediaKind::video},      {"/p/Dockerfile", MediaKind::code},
        {"/p/Makefile", MediaKind::code},            {"/p/build.makefile", MediaKind::code},
        {"/p/Gemfile.lock", MediaKind::other},       {"/p/notes", MediaKind::other},
        {"/p/archive.tar.gz", MediaKind::other},     {"/p/song.FLAC", MediaKind::audio},
        {"/p/report.pdf", MediaKind::document},      {"/p/main.cpp", MediaKind::code},
        {"/p/raw.cr2", MediaKind::photo},            {"/p/dir.v2/rakefile", MediaKind::code},
        // Letters beyond ASCII lower-case by Unicode: the Kelvin sign becomes "k".
        {"/p/clip.M\u212AV", MediaKind::video},       {"/p/\u0130MG_1.JPG", MediaKind::photo},
        {"/p/\u00C9t\u00E9.PDF", MediaKind::document},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The names hold UTF-8 bytes beyond ASCII, so decoding them as Latin-1 would break the
        // Kelvin sign and accented cases.
        EXPECT_EQ(classify(QString::fromUtf8(c.name)), c.kind);
    }
    // A name longer than any short-name room classifies the same.
    EXPECT_EQ(classify(QStringLiteral("/p/") + QString(300, QLatin1Char('A')) + QStringLiteral(".JPG")), MediaKind::photo);
}

TEST(MediaKindClassify, IgnoredNamesAnyCase)
{
    // The carriage return is part of the last name; without it, "Icon" is an ordinary file.
    for (const char *name : {".DS_Store", "THUMBS.DB", "desktop.ini", ".localized", "Icon\r"})
        EXPECT_TRUE(isIgnoredFileName(QString::fromLatin1(name))) << name;
    EXPECT_FALSE(isIgnoredFileName(QStringLiteral("Icon")));
    EXPECT_TRUE(isIgnoredFileName(QStringLiteral("/some/folder/.ds_store")));
    EXPECT_TRUE(isIgnoredFileName(QStringLiteral("/some/folder/THUMBS.DB")));
    // The whole file name has to match, not just its beginning.
    EXPECT_FALSE(isIgnoredFileName(QStringLiteral("/some/folder/thumbs.db.txt")));
}

TEST(MediaKindRawValue, IsCaseSensitive)
{
    EXPECT_EQ(mediaKindFromRawValue(QStringLiteral("photo")), MediaKind::photo);
    EXPECT_FALSE(mediaKindFromRawValue(QStringLiteral("Photo")));
}

TEST(DuplicateGroup, StaleKeeperIdFallsBackToFirstMemberAndNeverOffersIt)
{
    DuplicateGroup group;
    group.items = {MediaItem{.path = QStringLiteral("/a")}, MediaItem{.path = QStringLiteral("/b")},
                   MediaItem{.path = QStringLiteral("/c")}};
    group.keeperID = group.items[1].id;
    EXPECT_EQ(group.keeper().path, QStringLiteral("/b"));
    ASSERT_EQ(group.extras().size(), 2);
    EXPECT_EQ(group.extras()[0].path, QStringLiteral("/a"));

    // Extras must leave out the member that keeper() returns, not the one whose id equals
    // keeperID. Filtering by the stale id would list all three, so the kept "/a" would be offered
    // as an extra too.
    group.keeperID = QUuid::createUuid(); // no member has it
    EXPECT_EQ(group.keeper().path, QStringLiteral("/a"));
    const auto extras = group.extras();
    ASSERT_EQ(extras.size(), 2);
    EXPECT_EQ(extras[0].path, QStringLiteral("/b"));
    EXPECT_EQ(extras[1].path, QStringLiteral("/c"));
}

TEST(ScanScope, JsonDecodeIsStrict)
{
    ScanScope scope;
    scope.code = true;
    EXPECT_EQ(ScanScope::fromJson(scope.toJson()), scope);

    auto missing = scope.toJson();
    missing.erase("code");
    EXPECT_FALSE(ScanScope::fromJson(missing));
    auto wrongType = scope.toJson();
    // A number is refused, not converted to true.
    wrongType["photos"] = 1;
    EXPECT_FALSE(ScanScope::fromJson(wrongType));
    EXPECT_FALSE(ScanScope::fromJson(nlohmann::json::array()));
}

TEST(ScanScope, OtherOnlyWithAllFiles)
{
    ScanScope scope;
    EXPECT_TRUE(scope.includes(MediaKind::audio));
    EXPECT_FALSE(scope.includes(MediaKind::document));
    EXPECT_FALSE(scope.includes(MediaKind::other));
    scope = ScanScope{false, false, false, false, false, true};
    EXPECT_TRUE(scope.includes(MediaKind::other));
}

TEST(ScanSpeed, HashingWidthByProcessorCount)
{
    // The rows fit one worker for efficient, half the processors held within 2 to 4 for balanced,
    // and the processor count held within 1 to 8 for fast. With 7 processors that gives 1, 3 and
    // 7; a count of 0 still gives at least one worker.
    const struct {
        int processors, efficient, balanced, fast;
    } cases[] = {{1, 1, 2, 1}, {4, 1, 2, 4}, {6, 1, 3, 6}, {7, 1, 3, 7}, {8, 1, 4, 8}, {12, 1, 4, 8}, {0, 1, 2, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.processors);
        EXPECT_EQ(hashingWidth(ScanSpeed::efficient, c.processors), c.efficient);
        EXPECT_EQ(hashingWidth(ScanSpeed::balanced, c.processors), c.balanced);
        EXPECT_EQ(hashingWidth(ScanSpeed::fast, c.processors), c.fast);
    }
    EXPECT_EQ(scanSpeedFromRawValue(QStringLiteral("fast")), ScanSpeed::fast);
    EXPECT_FALSE(scanSpeedFromRawValue(QStringLiteral("Fast")));
}

TEST(ScanProgress, StatusTextPerPhase)
{
    using P = ScanProgress::Phase;
    // With nothing to hash, the total is shown as 1, giving "0/1".
    const struct {
        P phase;
        int hashed, toHash;
        const char *text;
    } cases[] = {
        {P::idle, 0, 0, "Ready"},
        {P::enumerating, 0, 0, "Finding media\u2026"},
        {P::hashing, 5, 40, "Fingerprinting 5/40"},
        {P::hashing, 0, 0, "Fingerprinting 0/1"},
        {P::analyzing, 0, 0, "Grouping duplicates\u2026"},
        {P::autoCleaning, 0, 0, "Quarantining exact duplicates\u2026"},
        {P::finished, 0, 0, "Scan complete"},
        {P::cancelled, 0, 0, "Cancelled"},
        {P::failed, 0, 0, "Scan failed"},
    };
    for (const auto &c : cases) {
        ScanProgress progress{c.phase, 0, c.hashed, c.toHash, {}};
        EXPECT_EQ(progress.statusText(), QString::fromUtf8(c.text));
    }
}
