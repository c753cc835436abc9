#include "core/scan/ScanIndex.h"
#include "platform/AppPaths.h"
#include "platform/FaultInjection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace vellomar::core;

namespace {

const QString kHash = QString(64, QLatin1Char('a'));
// The inode and change time every version in these tests has, unless a test says otherwise.
const ScanIndex::Tag kTag{7, 1'700'000'000.123456789};
// kTag as the file writes it, to put at the end of an entry.
constexpr char kTagKeys[] = R"(,"inode":7,"changedAt":1700000000.123456789)";

// Every entry of `text` given kTag.
QByteArray tagged(QByteArray text)
{
    return text.replace(QByteArray("}"), QByteArray(kTagKeys).append('}'));
}

QDateTime at(double seconds)
{
    return QDateTime::fromMSecsSinceEpoch(qRound64(seconds * 1000), Qt::UTC);
}

void writeText(const QString &path, const QByteArray &text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

QByteArray readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class ScanIndexTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // The index is one of Vellomar's own files, in its cache folder.
    QTemporaryDir own{[]() -> QString {
        const QString folder = vellomar::platform::cacheDirectory() + QStringLiteral("/Vellomar");
        QDir().mkpath(folder);
        return folder + QStringLiteral("/index-XXXXXX");
    }()};
    QString file = own.filePath(QStringLiteral("scan-index.json"));
};

} // namespace

TEST_F(ScanIndexTest, DefaultFileIsInTheSupportFolder)
{
    ScanIndex index;
    EXPECT_EQ(index.filePath(), vellomar::platform::supportDirectory() + QStringLiteral("/scan-index.json"));
}

TEST_F(ScanIndexTest, LookupMatchesSizeAndTimeWithinAMillisecond)
{
    ScanIndex index(file);
    index.record(QStringLiteral("/a"), 10, at(1000.0), kTag, kHash, std::nullopt);
    index.record(QStringLiteral("/undated"), 5, std::nullopt, kTag, kHash, std::nullopt);
    const struct {
        const char *trace;
        const char *path;
        int64_t size;
        std::optional<QDateTime> time;
        bool found;
    } cases[] = {
        {"same", "/a", 10, at(1000.0), true},
        {"moved two milliseconds", "/a", 10, at(1000.002), false},
        {"other size", "/a", 11, at(1000.0), false},
        {"no date matches no date", "/undated", 5, std::nullopt, true},
        {"unknown path", "/b", 10, at(1000.0), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.trace);
        EXPECT_EQ(index.lookup(QString::fromUtf8(c.path), c.size, c.time, kTag).has_value(), c.found);
    }
}

TEST_F(ScanIndexTest, RecordKeepsBothHashesOfOneVersionAndDropsOlderOnes)
{
    ScanIndex index(file);
    index.record(QStringLiteral("/a"), 10, at(1000), kTag, kHash, std::nullopt);
    index.record(QStringLiteral("/a"), 10, at(1000), kTag, std::nullopt, 42);
    auto entry = index.lookup(QStringLiteral("/a"), 10, at(1000), kTag);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->contentHash, kHash);
    EXPECT_EQ(entry->perceptualHash, 42u);

    // A new version: the old content hash must never be offered again.
    index.record(QStringLiteral("/a"), 11, at(1000), kTag, std::nullopt, 7);
    entry = index.lookup(QStringLiteral("/a"), 11, at(1000), kTag);
    ASSERT_TRUE(entry);
    EXPECT_FALSE(entry->contentHash);
    EXPECT_EQ(entry->perceptualHash, 7u);
    EXPECT_EQ(index.count(), 1);
}

TEST_F(ScanIndexTest, PerceptualHashesAboveTwoToTheSixtyThirdSurviveTheFile)
{
    const uint64_t hashes[] = {0, 1, (uint64_t{1} << 63) - 1, uint64_t{1} << 63, 0xFEDCBA9876543210ULL,
                               ~uint64_t{0}};
    {
        ScanIndex index(file);
        for (int i = 0; i < 6; ++i)
            index.record(QStringLiteral("/p%1").arg(i), 10, at(1'700'000'000.123), kTag, std::nullopt, hashes[i]);
        index.record(QStringLiteral("/quote\"and\\slash é"), 3, std::nullopt, kTag, kHash, std::nullopt);
        index.saveIfDirty();
    }
    EXPECT_TRUE(readText(file).contains("18446744073709551615"));
    ScanIndex reloaded(file);
    reloaded.load();
    EXPECT_EQ(reloaded.count(), 7);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const auto entry = reloaded.lookup(QStringLiteral("/p%1").arg(i), 10, at(1'700'000'000.123), kTag);
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->perceptualHash, hashes[i]);
        EXPECT_FALSE(entry->contentHash);
    }
    const auto named = reloaded.lookup(QStringLiteral("/quote\"and\\slash é"), 3, std::nullopt, kTag);
    ASSERT_TRUE(named);
    EXPECT_EQ(named->contentHash, kHash);
    const auto written = nlohmann::json::parse(readText(file).toStdString());
    ASSERT_TRUE(written.is_array());
    for (const auto &entry : written)
        EXPECT_FALSE(entry.contains("contentHash") && entry["contentHash"].is_null());
}

TEST_F(ScanIndexTest, LoadsDamagedAndOddFilesSafely)
{
    const struct {
        const char *trace;
        const char *text;
        int count;
    } cases[] = {
        {"empty array", "[]", 0},
        {"truncated", "[{\"path\":\"/a\",\"byteSize\":1,", 0},
        {"not an array", "{\"path\":\"/a\"}", 0},
        {"no hash keys", "[{\"path\":\"/a\",\"byteSize\":1,\"modifiedAt\":0}]", 1},
        {"null hashes", "[{\"path\":\"/a\",\"byteSize\":1,\"modifiedAt\":0,\"contentHash\":null,\"perceptualHash\":null}]", 1},
        {"escaped slash", "[{\"path\":\"\\/a\",\"byteSize\":1,\"modifiedAt\":0.5}]", 1},
        {"missing size fails the whole file", "[{\"path\":\"/a\",\"byteSize\":1,\"modifiedAt\":0},{\"path\":\"/b\",\"modifiedAt\":0}]", 0},
        {"negative perceptual hash", "[{\"path\":\"/a\",\"byteSize\":1,\"modifiedAt\":0,\"perceptualHash\":-1}]", 0},
        {"same path twice", "[{\"path\":\"/a\",\"byteSize\":1,\"modifiedAt\":0},{\"path\":\"/a\",\"byteSize\":2,\"modifiedAt\":0}]", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.trace);
        writeText(file, c.text);
        ScanIndex index(file);
        index.record(QStringLiteral("/stale"), 1, std::nullopt, kTag, std::nullopt, std::nullopt);
        index.load();
        EXPECT_EQ(index.count(), c.count);
    }
    const auto entry = [&] {
        writeText(file, tagged("[{\"path\":\"\\/a\",\"byteSize\":1,\"modifiedAt\":0.5}]"));
        ScanIndex index(file);
        index.load();
        return index.lookup(QStringLiteral("/a"), 1, at(0.5), kTag);
    }();
    EXPECT_TRUE(entry);
}

TEST_F(ScanIndexTest, TruncatedFileIsReplacedByTheNextSave)
{
    writeText(file, "[{\"pa");
    ScanIndex index(file);
    index.load();
    index.record(QStringLiteral("/a"), 1, std::nullopt, kTag, kHash, std::nullopt);
    index.saveIfDirty();
    ScanIndex reloaded(file);
    reloaded.load();
    EXPECT_EQ(reloaded.count(), 1);
}

TEST_F(ScanIndexTest, PruneAndClear)
{
    const QString present = dir.filePath(QStringLiteral("present.jpg"));
    writeText(present, "x");
    ScanIndex index(file);
    index.record(present, 1, std::nullopt, kTag, kHash, std::nullopt);
    index.saveIfDirty();
    const QByteArray before = readText(file);
    EXPECT_EQ(index.prune(), 0);
    EXPECT_EQ(readText(file), before);

    index.record(dir.filePath(QStringLiteral("gone.jpg")), 1, std::nullopt, kTag, kHash, std::nullopt);
    EXPECT_EQ(index.pruneAsync().result(), 1);
    ScanIndex reloaded(file);
    reloaded.load();
    EXPECT_EQ(reloaded.count(), 1);

    index.clearAsync().waitForFinished();
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(index.countAsync().result(), 0);
}

// The index's own compact form is read by a quick reader and anything else by the general
// JSON parser; both must give the same index for the same content.
TEST_F(ScanIndexTest, CompactAndSpacedFormsOfOneFileLoadAlike)
{
    const struct {
        const char *trace;
        const char *compact;
        int count;
    } cases[] = {
        {"largest hash", R"([{"path":"/a","byteSize":5,"modifiedAt":1718000000.125,"perceptualHash":18446744073709551615}])", 1},
        {"hash beyond 64 bits", R"([{"path":"/a","byteSize":5,"modifiedAt":0,"perceptualHash":18446744073709551616}])", 0},
        {"negative size and time", R"([{"path":"/a","byteSize":-5,"modifiedAt":-0.5}])", 1},
        {"non-ASCII path", "[{\"path\":\"/F\xC3\xB6to/\xE2\x82\xAC.jpg\",\"byteSize\":5,\"modifiedAt\":2}]", 1},
        {"malformed UTF-8", "[{\"path\":\"/\xC3\x28\",\"byteSize\":5,\"modifiedAt\":2}]", 0},
        {"leading zero", R"([{"path":"/a","byteSize":05,"modifiedAt":2}])", 0},
        {"fractional size", R"([{"path":"/a","byteSize":5.0,"modifiedAt":2}])", 1},
        {"exponent time", R"([{"path":"/a","byteSize":5,"modifiedAt":1.5e3}])", 1},
        {"trailing garbage", R"([{"path":"/a","byteSize":5,"modifiedAt":2}]x)", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.trace);
        std::vector<std::optional<ScanIndex::Entry>> loaded;
        for (const bool spaced : {false, true}) {
            QByteArray text = tagged(c.compact);
            if (spaced)
                text.replace(",\"", ", \"");
            writeText(file, text);
            ScanIndex index(file);
            index.load();
            EXPECT_EQ(index.count(), c.count);
            const auto found = [&](const QString &path, int64_t size, double seconds) {
                return index.lookup(path, size, seconds == 0 ? std::nullopt : std::optional(at(seconds)), kTag);
            };
            auto entry = found(QStringLiteral("/a"), 5, 1718000000.125);
            if (!entry)
                entry = found(QStringLiteral("/a"), -5, -0.5);
            if (!entry)
                entry = found(QStringLiteral("/a"), 5, 2);
            if (!entry)
                entry = found(QStringLiteral("/a"), 5, 1500);
            if (!entry)
                entry = found(QString::fromUtf8("/F\xC3\xB6to/\xE2\x82\xAC.jpg"), 5, 2);
            loaded.push_back(entry);
        }
        EXPECT_EQ(loaded[0], loaded[1]);
        EXPECT_EQ(loaded[0].has_value(), c.count == 1);
    }
}

// What a save writes must read back whole, through the quick writer's and reader's special
// cases: names that need escaping, names outside ASCII, fractional and absent times.
TEST_F(ScanIndexTest, SavedEntriesReadBackExactly)
{
    const QString names[] = {QStringLiteral("/plain/a.jpg"), QStringLiteral("/quote\"and\\back"),
                             QString::fromUtf8("/tab\there/\xC3\xA9t\xC3\xA9.jpg"), QStringLiteral("/del\x7F")};
    ScanIndex index(file);
    for (int i = 0; i < 4; ++i)
        index.record(names[i], i + 1, i == 3 ? std::nullopt : std::optional(at(1718000000.001 + i * 0.25)), kTag,
                     i % 2 ? std::optional(kHash) : std::nullopt,
                     i % 2 ? std::nullopt : std::optional<uint64_t>(~uint64_t{0} - static_cast<uint64_t>(i)));
    index.saveIfDirty();
    const auto json = nlohmann::json::parse(readText(file).toStdString());
    ASSERT_EQ(json.size(), 4u);
    ScanIndex reloaded(file);
    reloaded.load();
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const auto entry = reloaded.lookup(names[i], i + 1, i == 3 ? std::nullopt : std::optional(at(1718000000.001 + i * 0.25)), kTag);
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->path, names[i]);
        EXPECT_EQ(entry->contentHash.has_value(), i % 2 == 1);
        EXPECT_EQ(entry->perceptualHash, i % 2 ? std::nullopt : std::optional<uint64_t>(~uint64_t{0} - static_cast<uint64_t>(i)));
    }
}

// Saved on several threads, in runs written in order, the file is the one a single thread
// writes, byte for byte: entries with names that need escaping, some with hashes and tones,
// enough of them for many runs.
TEST_F(ScanIndexTest, SavingOnAPoolWritesTheSameFile)
{
    constexpr int kEntries = 9000;
    const auto fill = [](ScanIndex &index) {
        for (int i = 0; i < kEntries; ++i)
            index.record(i % 1000 == 7 ? QStringLiteral("/quote\"%1\\folder/\t%1.jpg").arg(i)
                                       : QStringLiteral("/library/%1/IMG_%2.jpg").arg(i % 50).arg(i),
                         1000 + i, at(1718000000.25 + i), kTag, i % 3 ? std::optional(kHash) : std::nullopt,
                         i % 5 ? std::nullopt : std::optional<uint64_t>(i * 7919ULL),
                         i % 5 ? std::nullopt : std::optional(PictureTone{uint8_t(i % 256), uint8_t(i % 64)}), i % 11 == 0);
    };
    ScanIndex single(file);
    fill(single);
    single.saveIfDirty();
    const QByteArray alone = readText(file);
    ASSERT_FALSE(alone.isEmpty());

    const QString other = dir.filePath(QStringLiteral("pooled.json"));
    QThreadPool pool;
    pool.setMaxThreadCount(4);
    ScanIndex pooled(other);
    fill(pooled);
    pooled.saveIfDirty(&pool, 4);
    EXPECT_EQ(readText(other), alone);
    ScanIndex reloaded(other);
    reloaded.load();
    EXPECT_EQ(reloaded.count(), kEntries);
}

// A large file is read in passes over a mapping whose read pages are let go along the way;
// every entry must still load, whether the quick reader takes the file or, for a spaced file,
// the general parser reads it again from the start.
TEST_F(ScanIndexTest, LargeFilesLoadWholeInEitherForm)
{
    constexpr int kEntries = 60000; // about 10 MB of text
    QByteArray compact = "[";
    for (int i = 0; i < kEntries; ++i) {
        if (i > 0)
            compact += ',';
        compact += R"({"path":"/library/folder )" + QByteArray::number(i % 97) + "/file " + QByteArray::number(i)
                   + R"(.jpg","byteSize":)" + QByteArray::number(1000 + i) + R"(,"modifiedAt":)"
                   + QByteArray::number(1718000000 + i) + R"(,"contentHash":")" + kHash.toLatin1() + "\"" + kTagKeys + "}";
    }
    compact += ']';
    // A path named twice keeps its last entry.
    compact.insert(compact.size() - 1, tagged(R"(,{"path":"/library/folder 0/file 0.jpg","byteSize":7,"modifiedAt":8})"));
    for (const bool spaced : {false, true}) {
        SCOPED_TRACE(spaced ? "spaced" : "compact");
        QByteArray text = compact;
        if (spaced)
            text.replace(",\"", ", \"");
        writeText(file, text);
        ScanIndex index(file);
        index.load();
        EXPECT_EQ(index.count(), kEntries);
        EXPECT_FALSE(index.lookup(QStringLiteral("/library/folder 0/file 0.jpg"), 1000, at(1718000000), kTag));
        EXPECT_TRUE(index.lookup(QStringLiteral("/library/folder 0/file 0.jpg"), 7, at(8), kTag));
        for (const int i : {1, kEntries / 2, kEntries - 1}) {
            SCOPED_TRACE(i);
            const QString path = QStringLiteral("/library/folder %1/file %2.jpg").arg(i % 97).arg(i);
            const auto entry = index.lookup(path, 1000 + i, at(1718000000 + i), kTag);
            ASSERT_TRUE(entry);
            EXPECT_EQ(entry->contentHash, kHash);
        }
    }
}

// A reload may keep the entries it would read again, never entries the file no longer holds.
TEST_F(ScanIndexTest, ReloadFollowsTheFileAsItIsNow)
{
    const QString a = QStringLiteral("/a.jpg"), b = QStringLiteral("/b.jpg"), c = QStringLiteral("/c.jpg");
    ScanIndex index(file);
    index.record(a, 1, at(10), kTag, kHash, std::nullopt);
    index.saveIfDirty();
    index.load();
    EXPECT_EQ(index.count(), 1);
    EXPECT_TRUE(index.lookup(a, 1, at(10), kTag));

    // Recorded but not saved: a reload drops it.
    index.record(c, 3, at(30), kTag, kHash, std::nullopt);
    index.load();
    EXPECT_FALSE(index.lookup(c, 3, at(30), kTag));
    EXPECT_TRUE(index.lookup(a, 1, at(10), kTag));

    // Rewritten by another index on the same file: a reload reads the new version.
    {
        ScanIndex other(file);
        other.record(b, 2, at(20), kTag, std::nullopt, 7);
        other.saveIfDirty();
    }
    index.load();
    EXPECT_EQ(index.count(), 1);
    EXPECT_FALSE(index.lookup(a, 1, at(10), kTag));
    EXPECT_EQ(index.lookup(b, 2, at(20), kTag).value_or(ScanIndex::Entry{}).perceptualHash, std::optional<uint64_t>(7));

    // Replaced by hand with damaged text, then removed.
    index.saveIfDirty();
    writeText(file + QStringLiteral(".new"), "[{\"path\":");
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QFile::rename(file + QStringLiteral(".new"), file));
    index.load();
    EXPECT_EQ(index.count(), 0);
    index.record(a, 1, at(10), kTag, kHash, std::nullopt);
    index.saveIfDirty();
    ASSERT_TRUE(QFile::remove(file));
    index.load();
    EXPECT_EQ(index.count(), 0);
}

// Another program (a sync tool, a restore, another machine on a shared home) cuts the file
// short while it is being read: the load ends as a damaged file, never in a crash.
TEST_F(ScanIndexTest, FileCutShortWhileBeingReadLoadsAsDamaged)
{
    {
        ScanIndex index(file);
        for (int i = 0; i < 80000; ++i)
            index.record(QStringLiteral("/library/file %1.jpg").arg(i), 1000 + i, at(1718000000 + i), kTag, kHash,
                         std::nullopt);
        index.saveIfDirty();
    }
    ASSERT_GT(QFileInfo(file).size(), 8 << 20);
    int reads = 0;
    {
        vellomar::platform::ScopedFaultHandler cut([&](vellomar::platform::FileOperation operation, const QString &path) {
            // The second read is the first piece of the text, after the size was taken.
            if (operation == vellomar::platform::FileOperation::Read && path == file && ++reads == 2) {
                EXPECT_EQ(QProcess::execute(QStringLiteral("truncate"), {QStringLiteral("-s"), QStringLiteral("4096"), file}), 0);
            }
            return 0;
        });
        ScanIndex index(file);
        index.load();
        EXPECT_EQ(index.count(), 0);
    }
    EXPECT_GE(reads, 2);
    EXPECT_EQ(QFileInfo(file).size(), 4096);
}

// An entry written before inode and change time were kept describes a version that may since
// have been edited with its old times restored: it never matches, and costs one new hash.
TEST_F(ScanIndexTest, EntriesWithoutInodeAndChangeTimeNeverMatch)
{
    writeText(file, R"([{"path":"/a","byteSize":5,"modifiedAt":2,"contentHash":")" + kHash.toLatin1()
                        + R"("},{"path":"/b","byteSize":5,"modifiedAt":2,"inode":7})" + "]");
    ScanIndex index(file);
    index.load();
    EXPECT_EQ(index.count(), 2);
    EXPECT_FALSE(index.lookup(QStringLiteral("/a"), 5, at(2), kTag));
    EXPECT_FALSE(index.lookup(QStringLiteral("/b"), 5, at(2), kTag));
    EXPECT_FALSE(index.lookup(QStringLiteral("/a"), 5, at(2), ScanIndex::Tag{}));

    index.record(QStringLiteral("/a"), 5, at(2), kTag, kHash, std::nullopt);
    EXPECT_TRUE(index.lookup(QStringLiteral("/a"), 5, at(2), kTag));
    EXPECT_FALSE(index.lookup(QStringLiteral("/a"), 5, at(2), ScanIndex::Tag{8, kTag.changedAt}));
    EXPECT_FALSE(index.lookup(QStringLiteral("/a"), 5, at(2), ScanIndex::Tag{7, kTag.changedAt + 1e-6}));
}

// The tone and the mark of a photo that does not decode belong to one version of a file, as
// the hashes do; both are optional keys, so indexes written before them still load.
TEST_F(ScanIndexTest, ToneAndUndecodableMarkFollowTheVersion)
{
    ScanIndex index(file);
    index.record(QStringLiteral("/broken.jpg"), 10, at(1000), kTag, kHash, std::nullopt, std::nullopt, true);
    QByteArray detail(32 * 32, '\0');
    for (qsizetype i = 0; i < detail.size(); ++i)
        detail[i] = char(i % 255 - 127);
    const PictureTone tone{200, 33, 256, {-128, 127, 1, 0, -1}, detail, true};
    index.record(QStringLiteral("/photo.jpg"), 20, at(1000), kTag, std::nullopt, 42, tone);
    // Off a surround, no detail is kept.
    const PictureTone plainTone{90, 40, 3, {5, -6}, {}};
    index.record(QStringLiteral("/plain.jpg"), 30, at(1000), kTag, std::nullopt, 43, plainTone);
    index.saveIfDirty();
    EXPECT_TRUE(readText(file).contains(R"("undecodable":true)"));
    EXPECT_TRUE(readText(file).contains(R"("perceptualHash":42,"greyMean":200,"clearSteps":33,"paperCells":256,)"
                                        R"("cellChroma":"807f0100ff000000000000000000000000000000000000000000000000000000",)"
                                        R"("surroundDetail":"818283)"));
    EXPECT_TRUE(readText(file).contains(R"(828384","seeThrough":true,"inode")"));
    EXPECT_TRUE(readText(file).contains(R"("perceptualHash":43,"greyMean":90,"clearSteps":40,"paperCells":3,)"
                                        R"("cellChroma":"05fa000000000000000000000000000000000000000000000000000000000000","inode")"));

    for (const bool spaced : {false, true}) {
        SCOPED_TRACE(spaced);
        if (spaced)
            writeText(file, readText(file).replace(",\"", ", \""));
        ScanIndex reloaded(file);
        reloaded.load();
        const auto broken = reloaded.lookup(QStringLiteral("/broken.jpg"), 10, at(1000), kTag);
        ASSERT_TRUE(broken);
        EXPECT_TRUE(broken->undecodable);
        EXPECT_EQ(broken->contentHash, kHash);
        const auto photo = reloaded.lookup(QStringLiteral("/photo.jpg"), 20, at(1000), kTag);
        ASSERT_TRUE(photo);
        EXPECT_FALSE(photo->undecodable);
        EXPECT_EQ(photo->pictureTone, tone);
        EXPECT_EQ(reloaded.lookup(QStringLiteral("/plain.jpg"), 30, at(1000), kTag)->pictureTone, plainTone);
    }

    // A content hash recorded later keeps the mark; a new version of the file drops it, and a
    // perceptual hash (the file decodes now) clears it.
    index.record(QStringLiteral("/broken.jpg"), 10, at(1000), kTag, kHash, std::nullopt);
    EXPECT_TRUE(index.lookup(QStringLiteral("/broken.jpg"), 10, at(1000), kTag)->undecodable);
    index.record(QStringLiteral("/broken.jpg"), 11, at(1000), kTag, kHash, std::nullopt);
    EXPECT_FALSE(index.lookup(QStringLiteral("/broken.jpg"), 11, at(1000), kTag)->undecodable);
    index.record(QStringLiteral("/broken.jpg"), 11, at(1000), kTag, std::nullopt, std::nullopt, std::nullopt, true);
    index.record(QStringLiteral("/broken.jpg"), 11, at(1000), kTag, std::nullopt, 5, PictureTone{1, 2});
    const auto mended = index.lookup(QStringLiteral("/broken.jpg"), 11, at(1000), kTag);
    EXPECT_FALSE(mended->undecodable);
    EXPECT_EQ(mended->perceptualHash, 5u);

    // Old entries lack the keys; a tone given in part, or out of range, is no tone. An entry
    // from before the colour cells were kept (its finer look was a cosine hash), from before
    // transparency was drawn onto white, or from before see-through pictures were marked (its
    // colour cells under either former name), has no tone, so its photo is decoded once more.
    const struct {
        const char *trace;
        const char *text;
        bool hasTone;
    } cases[] = {
        {"old entry", R"([{"path":"/a","byteSize":5,"modifiedAt":2,"perceptualHash":9}])", false},
        {"mean alone", R"([{"path":"/a","byteSize":5,"modifiedAt":2,"perceptualHash":9,"greyMean":7}])", false},
        {"before the paper figures", R"([{"path":"/a","byteSize":5,"modifiedAt":2,"greyMean":7,"clearSteps":3}])", false},
        {"cells without the colour cells",
         R"([{"path":"/a","byteSize":5,"modifiedAt":2,"greyMean":7,"clearSteps":3,"paperCells":9}])", false},
        {"with the cosine hash of before",
         R"([{"path":"/a","byteSize":5,"modifiedAt":2,"perceptualHash":9,"greyMean":7,"clearSteps":3,"paperCells":90,)"
         R"("detailHash":"00000000000000000000000000000000000000000000000000000000000000ff"}])",
         false},
        {"with the colour cells of a picture with transparency drawn onto black",
         R"([{"path":"/a","byteSize":5,"modifiedAt":2,"perceptualHash":9,"greyMean":7,"clearSteps":3,"paperCells":0,)"
         R"("colourCells":"00000000000000000000000000000000000000000000000000000000000000ff"}])",
         false},
        {"with the colour cells of a print from before see-through pictures were marked",
         R"([{"path":"/a","byteSize":5,"modifiedAt":2,"perceptualHash":9,"greyMean":7,"clearSteps":3,"paperCells":0,)"
         R"("cellColours":"00000000000000000000000000000000000000000000000000000000000000ff"}])",
         false},
        {"steps first",
         R"([{"path":"/a","byteSize":5,"clearSteps":3,"cellChroma":")"
         R"(00000000000000000000000000000000000000000000000000000000000000ff","modifiedAt":2,"paperCells":0,)"
         R"("greyMean":7}])",
         true},
        {"nulls", R"([{"path":"/a","byteSize":5,"modifiedAt":2,"greyMean":null,"clearSteps":null,"undecodable":null}])", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.trace);
        writeText(file, tagged(c.text));
        ScanIndex loaded(file);
        loaded.load();
        const auto entry = loaded.lookup(QStringLiteral("/a"), 5, at(2), kTag);
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->pictureTone.has_value(), c.hasTone);
        EXPECT_FALSE(entry->undecodable);
    }
    for (const char *text :
         {R"([{"path":"/a","byteSize":5,"modifiedAt":2,"greyMean":256,"clearSteps":3}])",
          R"([{"path":"/a","byteSize":5,"modifiedAt":2,"paperCells":257}])",
          R"([{"path":"/a","byteSize":5,"modifiedAt":2,"cellChroma":"00ff"}])",
          R"([{"path":"/a","byteSize":5,"modifiedAt":2,"cellChroma":")"
          R"(000000000000000000000000000000000000000000000000000000000000000G"}])",
          R"([{"path":"/a","byteSize":5,"modifiedAt":2,"surroundDetail":"00ff"}])"}) {
        SCOPED_TRACE(text);
        writeText(file, tagged(text));
        ScanIndex outOfRange(file);
        outOfRange.load();
        EXPECT_EQ(outOfRange.count(), 0);
    }
}
