/*
 * Checks reading and writing of JSON files: exact round trips, the nesting limit, the date and
 * UUID forms, and above all that a failed write leaves the old file whole and nothing beside it.
 * Failures come from two sources: a ScopedFaultHandler that answers an operation with an errno,
 * and real shortages made by a small tmpfs or a file size limit. The usual pattern is to write a
 * good file first, fail the next write, then compare the status, the contents and the folder
 * listing.
 */
#include "platform/FaultInjection.h"
#include "platform/AtomicWrite.h"
#include "platform/JsonConventions.h"
#include "platform/JsonFile.h"
#include "support/FullDisk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

using namespace vellomar::platform;

namespace {
// Depth 2 gives "[[]]".
QByteArray nestedArrays(int depth) { return QByteArray(depth, '[') + QByteArray(depth, ']'); }

// Depth 2 gives {"a":{"a":0}}. The 0 at the centre lets a test prove that it reached the innermost
// level.
QByteArray nestedObjects(int depth)
{
    QByteArray text;
    for (int level = 0; level < depth; ++level)
        text += "{\"a\":";
    return text + '0' + QByteArray(depth, '}');
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

TEST(JsonFile, MissingFileIsEmptyStateAndDamageIsAnError)
{
    QTemporaryDir dir;
    // Success and presence are separate answers: ok() with an empty value means there is no file
    // yet, while a damaged file is not ok(), so a caller cannot take damage for a first start.
    const auto missing = readJsonFile(dir.filePath(QStringLiteral("none.json")));
    ASSERT_TRUE(missing.ok());
    EXPECT_FALSE(missing.value().has_value());

    QFile damaged(dir.filePath(QStringLiteral("bad.json")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("[{\"id\":");
    damaged.close();
    EXPECT_FALSE(readJsonFile(damaged.fileName()).ok());
}

TEST(JsonFile, RoundTripsUnsigned64BitValuesAndEscapedSlashes)
{
    QTemporaryDir dir;
    // The "nested" folder does not exist yet, so the write has to create it.
    const QString path = dir.filePath(QStringLiteral("nested/index.json"));
    // The first value is 2^63, one more than a signed 64-bit integer holds. The second is 2^64 -
    // 1, which a double would round up to 2^64. Both must therefore stay unsigned integers all the
    // way.
    const nlohmann::json value = {{"p", 9223372036854775808ULL}, {"max", 18446744073709551615ULL}};
    ASSERT_TRUE(writeJsonFile(path, value).ok());
    const auto read = readJsonFile(path);
    ASSERT_TRUE(read.ok() && read.value());
    EXPECT_EQ((*read.value())["p"].get<uint64_t>(), 9223372036854775808ULL);
    EXPECT_EQ((*read.value())["max"].get<uint64_t>(), 18446744073709551615ULL);

    ASSERT_TRUE(writeFileAtomically(path, QByteArray(R"({"path":"\/home\/u"})")).ok());
    EXPECT_EQ((*readJsonFile(path).value())["path"], "/home/u");
}

TEST(JsonFile, FailedWriteLeavesPreviousContentAndNoTemporaryFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("manifest.json"));
    ASSERT_TRUE(writeJsonFile(path, nlohmann::json::array({1})).ok());
    {
        // A handler returns 0 to let an operation go on, or the errno it should fail with. The
        // scope ends before the next check, so that write fails because of its value and not
        // because of this fault.
        ScopedFaultHandler fault([](FileOperation op, const QString &) { return op == FileOperation::Write ? ENOSPC : 0; });
        const Status status = writeJsonFile(path, nlohmann::json::array({1, 2}));
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error().code, ENOSPC);
    }
    // A value that cannot be written as JSON (a string that is not UTF-8) is an error too.
    EXPECT_FALSE(writeJsonFile(path, nlohmann::json::array({std::string("\xff\xfe")})).ok());
    // Checked after both failures, so neither of them may have touched the file.
    EXPECT_EQ(contents(path), QByteArray("[1]"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("manifest.json")});
}

TEST(JsonConventions, DatesCountFrom2001AndUuidsAreUpperCase)
{
    // 978307200 is the Unix time of 1 January 2001, 00:00 UTC, the zero point of these dates.
    EXPECT_DOUBLE_EQ(toReferenceSeconds(QDateTime::fromSecsSinceEpoch(978307200, Qt::UTC)), 0.0);
    // This is 721692800.123 seconds after the zero point. A double cannot hold the fraction
    // exactly, so the way back must round to the millisecond for the dates to be equal.
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC);
    EXPECT_EQ(fromReferenceSeconds(toReferenceSeconds(date)), date);

    const QUuid uuid = QUuid::createUuid();
    const QString text = uuidString(uuid);
    EXPECT_EQ(text, text.toUpper());
    // QUuid's default text form has braces, which the written form must not contain.
    EXPECT_FALSE(text.contains(QLatin1Char('{')));
    EXPECT_EQ(parseUuid(text), uuid);
    EXPECT_FALSE(parseUuid(QStringLiteral("not-a-uuid")));
}

namespace {

using vellomar::testing::FileSizeLimit;
using vellomar::testing::FullDisk;
using vellomar::testing::SmallTmpfs;

// Fills the file system holding `folder` until a write fails.
void fill(const QString &folder)
{
    QFile filler(folder + QStringLiteral("/filler"));
    // Unbuffered, so each block goes straight to the file system and the first short or failed
    // write ends the loop. The filler file stays and keeps the space occupied.
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray block(4096, 'f');
    while (filler.write(block) == block.size()) {
    }
}

// The count is a number of records, not bytes: three records make 190 bytes of compact text.
nlohmann::json recordsOfSize(int count)
{
    nlohmann::json records = nlohmann::json::array();
    for (int i = 0; i < count; ++i)
        records.push_back({{"id", i}, {"originalPath", "/home/someone/Pictures/holiday/IMG_" + std::to_string(i)}});
    return records;
}

class FullDiskTest : public ::testing::TestWithParam<FullDisk> {};

// A state file smaller than any write buffer, written to a full disk: the write must fail
// with the disk's errno and the old file must stay whole, not be replaced by an empty one.
TEST_P(FullDiskTest, AWriteThatRunsOutOfRoomFailsAndKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("disk"));
    const QString path = folder + QStringLiteral("/manifest.json");
    const nlohmann::json old = recordsOfSize(3);
    const nlohmann::json larger = recordsOfSize(120); // about 8 KB
    // Text this short can wait whole in a buffer, so the shortage may appear only when the buffer
    // is flushed. It is also longer than the 4096 bytes allowed in the other case, so it fails
    // there too.
    ASSERT_LT(larger.dump().size(), 16u * 1024);

    Status status;
    int expectedCode = 0;
    if (GetParam() == FullDisk::tmpfs) {
        // The contents and the listing are checked inside this branch, while the disk object is
        // still alive.
        SmallTmpfs disk(folder, 64 * 1024);
        if (!disk.mounted())
            GTEST_SKIP() << "this process may not mount a tmpfs; the file-size limit case covers the fault";
        // The old file must be written before the disk is filled, since afterwards there is no
        // room for it.
        ASSERT_TRUE(writeJsonFile(path, old).ok());
        fill(folder);
        status = writeJsonFile(path, larger);
        expectedCode = ENOSPC;
        EXPECT_EQ(contents(path), QByteArray::fromStdString(old.dump()));
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden),
                  (QStringList{QStringLiteral("filler"), QStringLiteral("manifest.json")}));
    } else {
        ASSERT_TRUE(writeJsonFile(path, old).ok());
        {
            // The limit covers just the one write that has to fail. The kernel reports a file
            // grown past it as EFBIG, not ENOSPC, hence the separate expected code.
            FileSizeLimit limit(4096);
            status = writeJsonFile(path, larger);
        }
        expectedCode = EFBIG;
        EXPECT_EQ(contents(path), QByteArray::fromStdString(old.dump()));
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("manifest.json")});
    }
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().code, expectedCode);
}

// The last argument names each case by its cause, so a failure report says which shortage it was.
INSTANTIATE_TEST_SUITE_P(RealFailures, FullDiskTest, ::testing::Values(FullDisk::tmpfs, FullDisk::fileSizeLimit),
                         [](const auto &info) { return info.param == FullDisk::tmpfs ? "FullTmpfs" : "FileSizeLimit"; });

// Every step of an atomic write can fail: the target keeps its old content, no temporary file
// stays behind, and the caller gets the step's own errno.
TEST(JsonFile, AFailureAtEachStepOfAWriteKeepsTheOldFileAndItsErrno)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("manifest.json"));
    ASSERT_TRUE(writeJsonFile(path, nlohmann::json::array({1})).ok());
    for (const FileOperation step : {FileOperation::Open, FileOperation::Write, FileOperation::Sync, FileOperation::Rename}) {
        SCOPED_TRACE(static_cast<int>(step));
        // Each step on the temporary file, after it exists (the steps asked for the target
        // itself come before it and are covered above).
        ScopedFaultHandler fault([step](FileOperation op, const QString &where) {
            // Matching the name of the temporary file leaves operations on the target itself
            // alone, so the fault hits the step meant by this round.
            return op == step && where.contains(QStringLiteral(".vellomar-write-")) ? EACCES : 0;
        });
        const Status status = writeJsonFile(path, nlohmann::json::array({1, 2}));
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error().code, EACCES);
        EXPECT_TRUE(status.error().isPermissionError());
        EXPECT_EQ(contents(path), QByteArray("[1]"));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("manifest.json")});
    }
    for (const FileOperation step : {FileOperation::Open, FileOperation::Read}) {
        SCOPED_TRACE(static_cast<int>(step));
        // An unreadable file must be reported as an error, not as the empty result that a missing
        // file gives.
        ScopedFaultHandler fault([step](FileOperation op, const QString &) { return op == step ? EACCES : 0; });
        const auto read = readJsonFile(path);
        ASSERT_FALSE(read.ok());
        EXPECT_TRUE(read.error().isPermissionError());
    }
}

// A cache is replaced in one step like any file, but not flushed: a failing flush cannot touch
// it, while every other step still fails it as above.
TEST(JsonFile, ACacheWriteReplacesInOneStepWithoutAFlush)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("scan-index.json"));
    // The callback reports a short write by returning false. It may hold the bytes by reference
    // because it is used only during the call it is passed to.
    const auto writeCache = [&path](const QByteArray &bytes) {
        return writeFileAtomically(
            path, [&bytes](QIODevice &file) { return file.write(bytes) == bytes.size(); }, WriteDurability::cache);
    };
    for (const FileOperation step : {FileOperation::Sync, FileOperation::Rename}) {
        SCOPED_TRACE(static_cast<int>(step));
        // Restores "[1]" each round, since the Sync round leaves "[2]" behind. It runs before the
        // handler is set up, because this write is not a cache write and must not meet the fault.
        ASSERT_TRUE(writeFileAtomically(path, QByteArray("[1]")).ok());
        ScopedFaultHandler fault([step](FileOperation op, const QString &) { return op == step ? EIO : 0; });
        const Status status = writeCache("[2]");
        // The Sync fault must have no effect, so the write succeeds and "[2]" is in place. The
        // Rename fault must fail the write and leave "[1]".
        EXPECT_EQ(status.ok(), step == FileOperation::Sync);
        EXPECT_EQ(contents(path), step == FileOperation::Sync ? QByteArray("[2]") : QByteArray("[1]"));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("scan-index.json")});
    }
}

} // namespace

// The limit leaves every text the application writes readable: a value just within it is
// read whole, one level more is refused.
TEST(DeepJson, AValueWithinTheLimitIsReadWhole)
{
    const int limit = kJsonDepthLimit;
    const auto within = parseJson(nestedObjects(limit), QStringLiteral("a test text"));
    ASSERT_TRUE(within.ok());
    const nlohmann::json *inner = &within.value();
    // Goes down one "a" per level, so reaching the 0 shows that no level was cut off or replaced.
    for (int level = 0; level < limit; ++level)
        inner = &inner->at("a");
    EXPECT_EQ(*inner, 0);
    EXPECT_TRUE(parseJson(nestedArrays(limit), QStringLiteral("a test text")).ok());
    // One level past the limit is refused for arrays and for objects alike, so both kinds count
    // towards the depth.
    EXPECT_FALSE(parseJson(nestedArrays(limit + 1), QStringLiteral("a test text")).ok());
    EXPECT_FALSE(parseJson(nestedObjects(limit + 1), QStringLiteral("a test text")).ok());
    // Text that breaks off is an error as well, however shallow it is.
    EXPECT_FALSE(parseJson("[1,", QStringLiteral("a test text")).ok());
}
