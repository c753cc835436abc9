/*
 * Checks how quarantine records are turned into the JSON manifest and back, and how a record is
 * shown to the user. The manifest tests share a fixture that gives them a temporary folder; they
 * either write records and read them back, or put hand-written JSON at the manifest path and read
 * that. Failing file operations are simulated by a fault plan that lives as long as its scope, and
 * the bytes on disk are then compared with those saved before. The display tests at the end work
 * on records alone and need no manifest.
 */
#include "core/files/QuarantineManifest.h"
#include "platform/JsonConventions.h"
#include "support/FaultPlan.h"

#include "QuarantineTestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <cerrno>

using namespace vellomar;
using namespace vellomar::core;
using quarantine_test::readFile;
using quarantine_test::writeFile;

namespace {

// Leaves the optional fields, `source` and `id` unset, so these keep what a new record starts
// with. Tests rely on that: the key count and the absent display values both start from here.
QuarantineRecord minimalRecord()
{
    QuarantineRecord record;
    record.originalPath = "/home/kim/Pictures/a.jpg";
    record.quarantinePath = "/store/X_a.jpg";
    record.fileName = "a.jpg";
    record.kindRaw = "photo";
    record.byteSize = 123;
    record.quarantinedAt = platform::fromReferenceSeconds(700000000.25);
    record.reason = "Exact duplicate";
    return record;
}

// Fills the optional fields on top of the minimal record, so a field lost in encoding or decoding
// shows up as an inequality. The rule id is made afresh on each call, so two calls give unequal
// records; compare against a stored one.
QuarantineRecord fullRecord()
{
    QuarantineRecord record = minimalRecord();
    record.keeperPath = "/home/kim/Pictures/keep.jpg";
    record.createdAt = platform::fromReferenceSeconds(600000000.5);
    record.modifiedAt = platform::fromReferenceSeconds(650000000.125);
    record.source = QuarantineSource::rules;
    record.ruleID = QUuid::createUuid();
    record.ruleName = "Old screenshots";
    record.matchedSummary = "Name begins with Screenshot";
    record.intendedDestination = "~/Pictures/Screenshots";
    record.storedFolderPath = "/mnt/archive/q";
    // 2^40 + 7 is 1099511627783, too large for 32 bits. The cast comes first because shifting a
    // plain 32-bit int by 40 is undefined.
    record.byteSize = (int64_t(1) << 40) + 7;
    // The value is 2^64 - 16. A double would round it to 2^64, so the round trip compares equal
    // only if the number is not carried through floating point.
    record.storedDevice = 0xFFFF'FFFF'FFFF'FFF0ULL; // 64-bit device numbers survive exactly
    record.storedInode = 4242;
    return record;
}

// gtest builds a new fixture for each test, so the folder starts empty and there is no manifest
// until a test writes one.
class QuarantineManifestTest : public ::testing::Test {
protected:
    QTemporaryDir m_dir;
    QString manifestPath() const { return m_dir.filePath("manifest.json"); }
    // Replaces whatever the manifest held, so one test can call this repeatedly. writeFile closes
    // the file before it returns, so the read sees the whole text.
    platform::Result<QList<QuarantineRecord>> readText(const QByteArray &text)
    {
        writeFile(manifestPath(), text);
        return QuarantineManifest::read(manifestPath());
    }
};

TEST_F(QuarantineManifestTest, RoundTripsEveryFieldCompactly)
{
    const QList<QuarantineRecord> records{minimalRecord(), fullRecord()};
    ASSERT_TRUE(QuarantineManifest::write(records, manifestPath()).ok());
    const QByteArray text = readFile(manifestPath());
    // A line break inside a JSON string is escaped, so a raw one could come only from indented
    // output.
    EXPECT_FALSE(text.contains('\n'));
    EXPECT_TRUE(text.contains(platform::uuidString(records[0].id).toUtf8()));
    const auto read = QuarantineManifest::read(manifestPath());
    ASSERT_TRUE(read.ok()) << read.error().message.toStdString();
    EXPECT_EQ(read.value(), records);
}

TEST_F(QuarantineManifestTest, RecordWithoutOptionalsHasNineKeys)
{
    const auto object = QuarantineManifest::encode(minimalRecord());
    // Seven keys come from the fields minimalRecord sets, and `id` and `source` make nine. An
    // absent optional gets no key at all, not a null.
    EXPECT_EQ(object.size(), 9u);
    EXPECT_EQ(object["source"], "duplicates");
}

TEST_F(QuarantineManifestTest, EmptyQuarantineIsTwoCharacters)
{
    ASSERT_TRUE(QuarantineManifest::write({}, manifestPath()).ok());
    EXPECT_EQ(readFile(manifestPath()), "[]");
}

TEST_F(QuarantineManifestTest, MissingFileIsEmpty)
{
    // Nothing has been written yet. A missing file reads as success with no records, unlike a
    // damaged one, which is an error.
    const auto read = QuarantineManifest::read(manifestPath());
    ASSERT_TRUE(read.ok());
    EXPECT_TRUE(read.value().isEmpty());
}

TEST_F(QuarantineManifestTest, ReadsOlderAndLenientForms)
{
    // The object is left open so that the text added below can supply more keys and the closing
    // brace. It has no `source`, writes slashes as `\/` and has a lower-case id; the checks expect
    // duplicates, plain slashes and upper case.
    const QByteArray base = R"({"id":"1f0c2a6e-1111-4222-8333-123456789abc","originalPath":"\/a\/b.jpg",)"
                            R"("quarantinePath":"/q/b.jpg","fileName":"b.jpg","kindRaw":"photo","byteSize":5,)"
                            R"("quarantinedAt":1.5,"reason":"r")";
    const auto read = readText("[" + base + R"(,"keeperPath":null,"createdAt":null}])");
    ASSERT_TRUE(read.ok()) << read.error().message.toStdString();
    const QuarantineRecord &record = read.value().front();
    EXPECT_EQ(record.source, QuarantineSource::duplicates);
    EXPECT_FALSE(record.keeperPath.has_value());
    EXPECT_FALSE(record.createdAt.has_value());
    EXPECT_EQ(record.originalPath, "/a/b.jpg");
    EXPECT_EQ(platform::uuidString(record.id), "1F0C2A6E-1111-4222-8333-123456789ABC");
}

// Null is absent for every optional key, `source` included, and a date beyond any calendar
// (a damaged number) is absent too: one such record must not make the manifest unreadable.
TEST_F(QuarantineManifestTest, NullSourceAndImpossibleDatesReadAsAbsent)
{
    const QByteArray base = R"({"id":"1f0c2a6e-1111-4222-8333-123456789abc","originalPath":"/a/b.jpg",)"
                            R"("quarantinePath":"/q/b.jpg","fileName":"b.jpg","kindRaw":"photo","byteSize":5,)"
                            R"("quarantinedAt":1.5,"reason":"r")";
    // Both records come from the same base and so share an id, yet two are expected back. The last
    // date is the lowest finite double, so it is still a valid number.
    const auto read = readText("[" + base + R"(,"source":null,"createdAt":1e300,"modifiedAt":-1e300},)" + base
                               + R"(,"source":"rules","createdAt":-1.7976931348623157e308}])");
    ASSERT_TRUE(read.ok()) << read.error().message.toStdString();
    ASSERT_EQ(read.value().size(), 2);
    EXPECT_EQ(read.value()[0].source, QuarantineSource::duplicates);
    EXPECT_FALSE(read.value()[0].createdAt.has_value());
    EXPECT_FALSE(read.value()[0].modifiedAt.has_value());
    EXPECT_EQ(read.value()[1].source, QuarantineSource::rules);
    EXPECT_FALSE(read.value()[1].createdAt.has_value());

    // The one required date cannot be absent: such a record is reported, not guessed at.
    const QByteArray impossibleRequired = R"([{"id":"1F0C2A6E-1111-4222-8333-123456789ABC","originalPath":"/a",)"
                                          R"("quarantinePath":"/q","fileName":"a","kindRaw":"photo","byteSize":1,)"
                                          R"("quarantinedAt":1e300,"reason":"r"}])";
    const auto damaged = readText(impossibleRequired);
    ASSERT_FALSE(damaged.ok());
    EXPECT_TRUE(damaged.error().message.contains("quarantinedAt"));
}

// A manifest the process may not read or replace is a permission failure, so the caller can
// ask for access; every step of a read and a write keeps its errno.
TEST_F(QuarantineManifestTest, PermissionFailuresAreRecognisedAtEveryStep)
{
    ASSERT_TRUE(QuarantineManifest::write({minimalRecord()}, manifestPath()).ok());
    const QByteArray before = readFile(manifestPath());
    using platform::FileOperation;
    // Reads are failed with EACCES and writes with EPERM, since both must count as permission
    // errors.
    for (const FileOperation step : {FileOperation::Open, FileOperation::Read}) {
        SCOPED_TRACE(platform::toString(step).toStdString());
        platform::FaultPlan plan;
        plan.failOperation(step, "manifest.json", EACCES);
        const auto read = QuarantineManifest::read(manifestPath());
        ASSERT_FALSE(read.ok());
        EXPECT_TRUE(read.error().isPermissionError());
    }
    for (const FileOperation step : {FileOperation::Open, FileOperation::Write, FileOperation::Sync, FileOperation::Rename}) {
        SCOPED_TRACE(platform::toString(step).toStdString());
        {
            platform::FaultPlan plan;
            plan.failOperation(step, "manifest.json", EPERM);
            // Writes an empty list, so a replacement that went through would leave `[]` and differ
            // from the saved bytes.
            const platform::Status written = QuarantineManifest::write({}, manifestPath());
            ASSERT_FALSE(written.ok());
            EXPECT_TRUE(written.error().isPermissionError());
        }
        EXPECT_EQ(readFile(manifestPath()), before);
    }
}

TEST_F(QuarantineManifestTest, DamagedManifestsAreUndecodable)
{
    // Holds the required keys except `byteSize`, without braces, for the rows to complete. Keep it
    // otherwise valid: the loop checks just that reading fails, so a second mistake here would
    // hide what a row is about.
    const QByteArray good = R"("id":"1F0C2A6E-1111-4222-8333-123456789ABC","originalPath":"/a","quarantinePath":"/q",)"
                            R"("fileName":"a","kindRaw":"photo","quarantinedAt":1,"reason":"r")";
    // The bad uuid row cuts `good` after its first comma, which drops the id pair and leaves the
    // text from `originalPath` on. An unknown source is an error, though a missing or null one
    // reads as duplicates.
    const struct {
        const char *name;
        QByteArray text;
    } cases[] = {
        {"unknown source", "[{" + good + R"(,"byteSize":1,"source":"trash"}])"},
        {"missing byteSize", "[{" + good + "}]"},
        {"byteSize as text", "[{" + good + R"(,"byteSize":"1"}])"},
        {"byteSize with fraction", "[{" + good + R"(,"byteSize":1.5}])"},
        {"optional of wrong type", "[{" + good + R"(,"byteSize":1,"keeperPath":3}])"},
        {"bad uuid", R"([{"id":"nope",)" + good.mid(good.indexOf(',') + 1) + R"(,"byteSize":1}])"},
        {"not a list", "{}"},
        {"not JSON", "[{"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(readText(c.text).ok());
    }
}

TEST_F(QuarantineManifestTest, FailedWriteLeavesPreviousManifestWhole)
{
    ASSERT_TRUE(QuarantineManifest::write({minimalRecord()}, manifestPath()).ok());
    const QByteArray before = readFile(manifestPath());
    platform::FaultPlan plan;
    plan.failOperation(platform::FileOperation::Write, "manifest.json", ENOSPC);
    // Two records are offered in place of one, so even a partly written new manifest would differ
    // from the old bytes.
    EXPECT_FALSE(QuarantineManifest::write({minimalRecord(), fullRecord()}, manifestPath()).ok());
    EXPECT_EQ(readFile(manifestPath()), before);
}

TEST(QuarantineRecordDisplayTest, DisplayFolderShortensLongPaths)
{
    const QString home = QDir::homePath();
    // The home folder becomes `~`. The long path loses its five leading folders and keeps the last
    // folder and the file name. The third path is long too, but has just those two parts, so there
    // is nothing to drop and it stays whole.
    const struct {
        QString original;
        QString expected;
    } cases[] = {
        {home + "/Pictures/a.jpg", "~/Pictures/a.jpg"},
        {"/Volumes/Archive/Photos/Family/2019/Summer Trip to the Coast/IMG_0001.jpg",
         "…/Summer Trip to the Coast/IMG_0001.jpg"},
        {"/Photo Archive of the Whole Family Since Nineteen Ninety-Five/IMG_0001.jpg",
         "/Photo Archive of the Whole Family Since Nineteen Ninety-Five/IMG_0001.jpg"},
        {"/short/path.jpg", "/short/path.jpg"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.original.toStdString());
        QuarantineRecord record = minimalRecord();
        record.originalPath = c.original;
        EXPECT_EQ(displayFolder(record), c.expected);
    }
}

TEST(QuarantineRecordDisplayTest, DisplayPathAndKeptCopy)
{
    QTemporaryDir dir;
    QuarantineRecord record = minimalRecord();
    EXPECT_FALSE(displayPath(record).has_value());
    // An empty folder path counts as none, the same as an unset one.
    record.storedFolderPath = "";
    EXPECT_FALSE(displayPath(record).has_value());
    record.storedFolderPath = QDir::homePath() + "/Quarantine";
    EXPECT_EQ(displayPath(record), QString("~/Quarantine"));

    // The answer depends on the kept copy at `keeperPath`, not on the quarantined file: it is
    // false while the path is unset, empty or names a file not yet made, and true once that file
    // is written.
    EXPECT_FALSE(fileExists(record));
    record.keeperPath = "";
    EXPECT_FALSE(fileExists(record));
    record.keeperPath = dir.filePath("keep.jpg");
    EXPECT_FALSE(fileExists(record));
    quarantine_test::writeFile(*record.keeperPath, "k");
    EXPECT_TRUE(fileExists(record));
}

} // namespace
