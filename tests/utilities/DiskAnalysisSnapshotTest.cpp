/*
 * Stores the result of a disk analysis as compact JSON and reads it back, accepting the file whole
 * or not at all. A report becomes a snapshot with a scan time, is written to a path that an
 * environment variable can shift, and is later turned back into a report. The tests follow that
 * route in both directions, then alter one value at a time in a good document to show that parsing
 * refuses it.
 */
#include "utilities/DiskAnalysisSnapshot.h"

#include "platform/AppPaths.h"
#include "platform/JsonConventions.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

using namespace vellomar::utilities;
using nlohmann::json;

namespace {

DiskAnalysisSnapshot sample()
{
    DiskAnalysisSnapshot snapshot;
    // The quarter second is exact in binary, so it survives being stored as seconds in a double.
    snapshot.scannedAt = QDateTime::fromMSecsSinceEpoch(1'765'000'000'250, Qt::UTC);
    snapshot.bytesFound = 5'000'000'000;
    snapshot.note = QStringLiteral("Scans your real home folders");
    // The first path holds a space, # and %, which a file URL has to escape, and the second holds
    // letters outside ASCII. The sizes add up to bytesFound, which is more than 32 bits can hold.
    snapshot.hogs = {
        {QStringLiteral("/home/u/Videos/Trip #1 100%"), 4'000'000'000, 12, QStringLiteral("Media / library folder \u2014 albums kept collapsed"), DiskHogCategory::videos},
        {QStringLiteral("/home/u/Dokumente/Ünïcode.iso"), 1'000'000'000, 0, QStringLiteral("Large file"), DiskHogCategory::documents},
    };
    return snapshot;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

} // namespace

TEST(DiskAnalysisSnapshot, RoundTripsThroughItsCompactFile)
{
    QTemporaryDir dir;
    // The temporary folder starts out empty, so write has to create the nested folder itself.
    const QString path = dir.filePath(QStringLiteral("nested/disk-analysis-latest.json"));
    const DiskAnalysisSnapshot snapshot = sample();
    ASSERT_TRUE(snapshot.write(path).ok());
    const QByteArray bytes = readAll(path);
    EXPECT_FALSE(bytes.contains('\n'));
    const json stored = json::parse(bytes.toStdString());
    // The file keeps seconds shifted down by 978,307,200, so 1,765,000,000.25 becomes
    // 786,692,800.25.
    EXPECT_DOUBLE_EQ(stored.at("scannedAt").get<double>(), 1'765'000'000.25 - 978'307'200.0);
    // Space, # and % turn into %20, %23 and %25; a bare # would start a fragment and cut the path
    // short on reading.
    EXPECT_EQ(stored.at("hogs").at(0).at("url").get<std::string>(), "file:///home/u/Videos/Trip%20%231%20100%25");
    EXPECT_EQ(stored.at("hogs").at(1).at("category").get<std::string>(), "documents");
    EXPECT_EQ(DiskAnalysisSnapshot::read(path), snapshot);
}

TEST(DiskAnalysisSnapshot, ADamagedFileIsIgnoredWhole)
{
    const json good = sample().toJson();
    // Each helper alters a copy, leaving good untouched for the next case. This one changes the
    // second row only, so a valid first row must not save the document.
    const auto withHog = [&good](const char *key, const json &value) {
        json changed = good;
        changed["hogs"][1][key] = value;
        return changed;
    };
    const auto without = [&good](const char *key) {
        json changed = good;
        changed.erase(key);
        return changed;
    };
    const auto with = [&good](const char *key, const json &value) {
        json changed = good;
        changed[key] = value;
        return changed;
    };
    json hogWithoutSize = good;
    hogWithoutSize["hogs"][0].erase("byteSize");
    // The upper range cases for size and child count sit one step past the edge: 2^63 and 2^31.
    // The casts widen the operand before the addition, which would otherwise overflow a signed
    // type.
    const QList<std::pair<const char *, json>> cases{
        {"unknown category", withHog("category", "movies")},
        {"web url", withHog("url", "https://example.com/a")},
        {"plain path", withHog("url", "/home/u/a")},
        {"not a string url", withHog("url", 3)},
        {"missing scannedAt", without("scannedAt")},
        {"missing note", without("note")},
        {"missing hogs", without("hogs")},
        {"hog without byteSize", hogWithoutSize},
        {"text size", withHog("byteSize", "12")},
        {"negative size", withHog("byteSize", -5000)},
        {"size past the range", withHog("byteSize", uint64_t(INT64_MAX) + 1)},
        {"negative child count", withHog("immediateChildCount", -1)},
        {"child count past the range", withHog("immediateChildCount", int64_t(INT_MAX) + 1)},
        {"negative bytes found", with("bytesFound", -1)},
        {"bytes found of 2^64 - 1", with("bytesFound", UINT64_MAX)},
        {"fractional bytes found", with("bytesFound", 12.5)},
    };
    // The unaltered document has to parse, or the refusals below would prove nothing about the
    // altered values.
    EXPECT_TRUE(DiskAnalysisSnapshot::fromJson(good).has_value());
    for (const auto &[name, value] : cases)
        EXPECT_FALSE(DiskAnalysisSnapshot::fromJson(value).has_value()) << name;

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("snapshot.json"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{not json");
    // Closing flushes QFile's buffer, so read meets the broken text on disk and not an empty file.
    file.close();
    EXPECT_FALSE(DiskAnalysisSnapshot::read(path).has_value());
    EXPECT_FALSE(DiskAnalysisSnapshot::read(dir.filePath(QStringLiteral("missing.json"))).has_value());
}

TEST(DiskAnalysisSnapshot, AnAccessReportRestoresNoRowsAndItsNote)
{
    const UtilityReport access = UtilityReport::accessNeeded(UtilityKind::diskAnalysis, QStringLiteral("Allow access."));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The trip through a snapshot keeps the note, but the report comes back with the access flag
    // off.
    const UtilityReport restored = DiskAnalysisSnapshot::of(access, now).report();
    EXPECT_EQ(restored.kind, UtilityKind::diskAnalysis);
    EXPECT_TRUE(restored.diskHogs.isEmpty());
    EXPECT_EQ(restored.bytesFound, 0);
    EXPECT_EQ(restored.note, QStringLiteral("Allow access."));
    EXPECT_FALSE(restored.needsFolderAccess);

    UtilityReport found;
    found.kind = UtilityKind::diskAnalysis;
    found.diskHogs = sample().hogs;
    found.bytesFound = 5'000'000'000;
    found.itemCount = 2;
    found.note = QStringLiteral("n");
    EXPECT_EQ(DiskAnalysisSnapshot::of(found, now).report(), found);
}

TEST(DiskAnalysisSnapshot, TheFileMovesWithTheTestSuite)
{
    // The path is worked out again at each call, so a change of the variable takes effect at once
    // within the process.
    qputenv("VELLOMAR_TEST_SUITE", "");
    EXPECT_EQ(DiskAnalysisSnapshot::filePath(),
              vellomar::platform::applicationSupportDirectory() + QStringLiteral("/Vellomar/disk-analysis-latest.json"));
    qputenv("VELLOMAR_TEST_SUITE", "night");
    EXPECT_EQ(DiskAnalysisSnapshot::filePath(), vellomar::platform::applicationSupportDirectory()
                                                    + QStringLiteral("/Vellomar/Test/night/disk-analysis-latest.json"));
    // Without a path argument write goes to filePath, here inside the night suite's folder.
    ASSERT_TRUE(sample().write().ok());
    EXPECT_TRUE(QFileInfo::exists(DiskAnalysisSnapshot::filePath()));
    DiskAnalysisSnapshot::deleteStored();
    EXPECT_FALSE(QFileInfo::exists(DiskAnalysisSnapshot::filePath()));
    DiskAnalysisSnapshot::deleteStored(); // nothing there: no effect
    // The environment belongs to the whole process; left set, the variable would move the file for
    // tests that run later.
    qunsetenv("VELLOMAR_TEST_SUITE");
}
