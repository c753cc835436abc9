/*
 * Checks the text form of events and preferences by encoding them, decoding them again and
 * comparing the values, and by looking at the raw JSON where its shape matters. The history keeps
 * one event per line, so an encoded event may not contain a line feed. A table of lines then sets
 * out what decoding accepts and what it refuses.
 */
#include "stability/StabilityJson.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace vellomar::stability;

namespace {

// Covers the cases that are easy to lose on the way: a fraction of a second, a name outside ASCII,
// a snapshot without a bundle identifier, zero values and a list that is set but has no entries.
StabilityEvent fullSample()
{
    StabilityEvent event;
    // The 250 ms become .25 in the encoded seconds, which a double holds exactly.
    event.ts = QDateTime::fromMSecsSinceEpoch(1'700'000'000'250, Qt::UTC);
    event.kind = StabilitySampleKind::sample;
    event.freeBytes = 1'234'567'890;
    event.physicalBytes = 17'179'869'184;
    event.thermalRaw = 2;
    event.topCPU = QList<StabilityProcessSnapshot>{{42, QStringLiteral("Émile Editor"), QStringLiteral("org.example.Editor"), 12.5, 1 << 20},
                                                   {7, QStringLiteral("App"), std::nullopt, 0, 0}};
    event.topRAM = QList<StabilityProcessSnapshot>{};
    return event;
}

} // namespace

TEST(StabilityJson, EventsRoundTripAndLeaveAbsentMembersOut)
{
    const StabilityEvent sample = fullSample();
    const auto line = StabilityJson::encodeEvent(sample);
    ASSERT_TRUE(line);
    EXPECT_FALSE(line->contains('\n'));
    // The encoding has no spaces after colons and commas. The check works because no text in the
    // sample contains those pairs itself.
    EXPECT_FALSE(line->contains(": ") || line->contains(", ")) << line->constData();
    EXPECT_EQ(StabilityJson::decodeEvent(*line), sample);

    StabilityEvent start;
    start.ts = sample.ts;
    start.kind = StabilitySampleKind::start;
    start.note = QStringLiteral("Monitor started by user");
    const auto startLine = StabilityJson::encodeEvent(start);
    ASSERT_TRUE(startLine);
    const auto object = nlohmann::json::parse(startLine->toStdString());
    // Just ts, kind and note: members that are not set are left out, not written as null.
    EXPECT_EQ(object.size(), 3u) << startLine->constData();
    EXPECT_DOUBLE_EQ(object["ts"].get<double>(), 1'700'000'000.25);
    EXPECT_EQ(object["kind"], "start");
    EXPECT_EQ(StabilityJson::decodeEvent(*startLine), start);

    // The snapshot without a bundle identifier has no "bundleID" key at all.
    EXPECT_EQ(nlohmann::json::parse(line->toStdString())["topCPU"][1].count("bundleID"), 0u);
}

TEST(StabilityJson, DecodingTable)
{
    struct Case {
        const char *line;
        bool decodes;
    };
    // Unknown keys are ignored, and null counts as absent. Whole-number fields accept 5.0 but not
    // 1.5. Range limits apply: 4294967296 is 2^32 and too large for a process id,
    // 18446744073709551615 does not fit a signed 64-bit value, and 1e300 is no usable date. One
    // bad entry in a top list makes the whole event fail, not just that entry.
    const Case cases[] = {
        {R"({"ts":1700000000,"kind":"gap"})", true},
        {R"({"ts":1700000000.5,"kind":"wake","extra":{"x":1}})", true},
        {R"({"ts":1700000000,"kind":"sample","freeBytes":null,"note":null})", true},
        {R"({"ts":1700000000,"kind":"sample","topCPU":[{"pid":1,"name":"A","cpuPercent":1,"residentBytes":5.0,"bundleID":null}]})", true},
        {R"({"kind":"sample"})", false},
        {R"({"ts":1700000000})", false},
        {R"({"ts":1700000000,"kind":"nap"})", false},
        {R"({"ts":"1700000000","kind":"sample"})", false},
        {R"({"ts":1700000000,"kind":"sample","topCPU":[{"pid":1,"name":"A","cpuPercent":1}]})", false},
        {R"({"ts":1700000000,"kind":"sample","topRAM":[{"pid":4294967296,"name":"A","cpuPercent":1,"residentBytes":1}]})", false},
        {R"({"ts":1700000000,"kind":"sample","freeBytes":18446744073709551615})", false},
        {R"({"ts":1700000000,"kind":"sample","freeBytes":1.5})", false},
        {R"({"ts":1e300,"kind":"sample"})", false},
        {R"([1,2])", false},
        {"{\"ts\":1700000000,\"kind\":\"sample\",\"note\":\"\xff\"}", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(StabilityJson::decodeEvent(QByteArray(c.line)).has_value(), c.decodes);
    }
}

TEST(StabilityJson, PrefsNeedAllThreeBooleans)
{
    const StabilityPrefs prefs{true, false, true};
    EXPECT_EQ(StabilityJson::decodePrefs(StabilityJson::encodePrefs(prefs)), prefs);
    // Compares exact bytes, so the key order and the compact form are fixed too.
    EXPECT_EQ(StabilityJson::encodePrefs(prefs),
              QByteArray(R"({"monitoringEnabled":true,"paused":false,"wantsLoginRelaunch":true})"));
    // A missing key makes the whole state invalid instead of being read as false, which is why the
    // store then reports no saved preferences.
    EXPECT_FALSE(StabilityJson::decodePrefs(R"({"monitoringEnabled":true,"paused":false})"));
    // The number 1 is not taken as true.
    EXPECT_FALSE(StabilityJson::decodePrefs(R"({"monitoringEnabled":1,"paused":false,"wantsLoginRelaunch":true})"));
    EXPECT_FALSE(StabilityJson::decodePrefs("not json"));
}
