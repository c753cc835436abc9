#include "platform/FaultInjection.h"
#include "platform/JsonConventions.h"
#include "platform/JsonFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

using namespace vellomar::platform;

namespace {
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

TEST(JsonFile, MissingFileIsEmptyStateAndDamageIsAnError)
{
    QTemporaryDir dir;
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
    const QString path = dir.filePath(QStringLiteral("nested/index.json"));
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
        ScopedFaultHandler fault([](FileOperation op, const QString &) { return op == FileOperation::Write ? ENOSPC : 0; });
        const Status status = writeJsonFile(path, nlohmann::json::array({1, 2}));
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error().code, ENOSPC);
    }
    // A value that cannot be written as JSON (a string that is not UTF-8) is an error too.
    EXPECT_FALSE(writeJsonFile(path, nlohmann::json::array({std::string("\xff\xfe")})).ok());
    EXPECT_EQ(contents(path), QByteArray("[1]"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("manifest.json")});
}

TEST(JsonConventions, DatesCountFrom2001AndUuidsAreUpperCase)
{
    EXPECT_DOUBLE_EQ(toReferenceSeconds(QDateTime::fromSecsSinceEpoch(978307200, Qt::UTC)), 0.0);
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC);
    EXPECT_EQ(fromReferenceSeconds(toReferenceSeconds(date)), date);

    const QUuid uuid = QUuid::createUuid();
    const QString text = uuidString(uuid);
    EXPECT_EQ(text, text.toUpper());
    EXPECT_FALSE(text.contains(QLatin1Char('{')));
    EXPECT_EQ(parseUuid(text), uuid);
    EXPECT_FALSE(parseUuid(QStringLiteral("not-a-uuid")));
}
