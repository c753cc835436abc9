/*
 * Checks the parts of compression that are plain values: settings read from and written to their
 * stored JSON, the texts for a row, a running queue and its end, and the type and name a new photo
 * gets. The photo paths are only text; no picture is written. Both settings tests share one stored
 * preference, which outlives an engine: store() or setSettings() fills it, and an engine made
 * without settings reads it. Each of those tests therefore writes before it reads.
 */
#include "compress/CompressionController.h"
#include "compress/CompressionModel.h"
#include "compress/CompressionSettings.h"
#include "compress/PhotoOutput.h"
#include "platform/ByteCountText.h"
#include "platform/Preferences.h"

#include <gtest/gtest.h>

using namespace vellomar::compress;
using vellomar::platform::formatByteCount;

namespace {

// A complete, valid value with all eight keys. Each call parses a new copy, so damage done to one
// does not reach the next.
nlohmann::json storedSettings()
{
    return nlohmann::json::parse(R"({"photoTreatment":"stillOnly","photoQuality":0.4,
        "removeIdentifyingMetadata":true,"photoFormat":"heic","includeLivePhotoVideo":false,
        "videoPreset":"p720","originalPolicy":"trash","skipWhenNotSmaller":false})");
}

// Writes the preference without an engine, so that damaged values can be stored too. ASSERT_TRUE
// needs a void function, and its failure leaves only store(): the calling test goes on.
void store(const nlohmann::json &value)
{
    ASSERT_TRUE(vellomar::platform::Preference<nlohmann::json>(QStringLiteral("compressionSettings"), nullptr).write(value).ok());
}

} // namespace

TEST(CompressionSettings, StoredValueDecodesWholeOrNotAtAll)
{
    // Filled by position: the Booleans are true, false, false in declaration order, so a moved
    // field could still compile and land in the wrong place.
    const CompressionSettings expected{PhotoTreatment::stillOnly, 0.4, true, PhotoOutputFormat::heic, false,
                                       VideoCompressionPreset::p720, CompressionOriginalPolicy::trash, false};
    EXPECT_EQ(CompressionSettings::fromJson(storedSettings()), expected);

    // An unknown key is ignored, not taken as damage.
    nlohmann::json withExtraKey = storedSettings();
    withExtraKey["somethingNew"] = 3;
    EXPECT_EQ(CompressionSettings::fromJson(withExtraKey), expected);

    // Each row damages one key and leaves the other seven valid, so a rejection can only come from
    // that key. Nothing is converted: the text "0.5" is no number, 1 is no Boolean, and "Trash" is
    // not "trash".
    const struct {
        const char *name;
        const char *key;
        nlohmann::json value; // null: the key is removed
    } broken[] = {
        {"missing key", "skipWhenNotSmaller", nullptr},
        {"unknown preset", "videoPreset", "p4k"},
        {"quality as text", "photoQuality", "0.5"},
        {"Boolean as number", "includeLivePhotoVideo", 1},
        {"policy in other case", "originalPolicy", "Trash"},
    };
    for (const auto &test : broken) {
        SCOPED_TRACE(test.name);
        nlohmann::json json = storedSettings();
        if (test.value.is_null())
            json.erase(test.key);
        else
            json[test.key] = test.value;
        EXPECT_EQ(CompressionSettings::fromJson(json), std::nullopt);
        // A partly valid value loads as the complete defaults, never as a mix.
        store(json);
        EXPECT_EQ(CompressionController().settings(), CompressionSettings{});
    }
}

TEST(CompressionSettings, EveryChangeIsStoredAndLoadedByTheNextEngine)
{
    CompressionSettings chosen;
    chosen.videoPreset = VideoCompressionPreset::p480;
    chosen.originalPolicy = CompressionOriginalPolicy::keep;
    {
        // The scope ends this engine before the next is made, so the equal settings below must
        // have come through the preference.
        CompressionController controller;
        controller.setSettings(chosen);
    }
    EXPECT_EQ(CompressionController().settings(), chosen);
    // Given settings win over the stored ones.
    EXPECT_EQ(CompressionController(CompressionSettings{}).settings(), CompressionSettings{});
}

TEST(CompressionTexts, RowStatus)
{
    const CompressionCandidate candidate{QUuid::createUuid(), QStringLiteral("/p/a.jpg"),
                                         vellomar::core::MediaKind::photo, 2'000'000};
    // The expected sizes use formatByteCount(), so the rows fix the words and their order, not the
    // number format. In the saving row the figures agree: 2'000'000 before, 500'000 after,
    // 1'500'000 saved.
    const struct {
        const char *name;
        CompressionOutcome outcome;
        QString expected;
    } cases[] = {
        {"pending", {candidate, CompressionStatus::pending(), std::nullopt, false}, QStringLiteral("Waiting")},
        {"working", {candidate, CompressionStatus::working(), std::nullopt, false}, QStringLiteral("Compressing…")},
        {"skipped", {candidate, CompressionStatus::skipped(QStringLiteral("why")), std::nullopt, false},
         QStringLiteral("Left alone — why")},
        {"failed", {candidate, CompressionStatus::failed(QStringLiteral("Broke.")), std::nullopt, false},
         QStringLiteral("Broke.")},
        {"finished with saving and clip",
         {candidate, CompressionStatus::finished(1'500'000), 500'000, true},
         formatByteCount(2'000'000) + QStringLiteral(" → ") + formatByteCount(500'000) + QStringLiteral(" · saved ")
             + formatByteCount(1'500'000) + QStringLiteral(" · motion clip and its audio removed")},
        // A larger new file (still only, or the size test off) saved nothing and says no more.
        {"finished larger", {candidate, CompressionStatus::finished(0), 2'500'000, false},
         formatByteCount(2'000'000) + QStringLiteral(" → ") + formatByteCount(2'500'000)},
        {"finished without size", {candidate, CompressionStatus::finished(0), std::nullopt, false},
         formatByteCount(2'000'000) + QStringLiteral(" → —")},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(test.outcome.statusText(), test.expected);
    }
}

TEST(CompressionTexts, ProgressLine)
{
    EXPECT_EQ(CompressionProgress{}.statusText(), QString());
    CompressionProgress progress;
    progress.total = 3;
    progress.processed = 1;
    progress.savedBytes = 5'100'000;
    EXPECT_EQ(progress.statusText(), QStringLiteral("1 of 3 · ") + formatByteCount(5'100'000) + QStringLiteral(" saved so far"));
}

TEST(CompressionTexts, Summary)
{
    using P = CompressionOriginalPolicy;
    using T = PhotoTreatment;
    // Every row passes the same 5'100'000, even with nothing compressed or only stills written.
    // Those expected texts lack the amount, which shows that it is left out there.
    const QString bytes = formatByteCount(5'100'000);
    // The text runs in order: "Stopped." if cancelled, the main sentence, then the left-alone and
    // failed counts, each dropped when 0. So 2, 1, 0 with a stop names two files and one left
    // alone, and no failures. The policy picks the clause about the originals, which goes too when
    // nothing was compressed.
    const struct {
        int compressed, leftAlone, failed;
        P policy;
        T treatment;
        bool cancelled;
        QString expected;
    } cases[] = {
        {2, 1, 0, P::quarantine, T::compress, true,
         QStringLiteral("Stopped. 2 files compressed · ") + bytes + QStringLiteral(" freed when you empty Quarantine. 1 left alone.")},
        {1, 0, 2, P::keep, T::compress, false,
         QStringLiteral("1 file compressed · ") + bytes + QStringLiteral(" not freed — originals kept. 2 failed.")},
        {1, 0, 0, P::trash, T::stillOnly, false,
         QStringLiteral("1 photo written as stills, motion and extras removed · originals moved to the Trash.")},
        {3, 0, 0, P::deletePermanently, T::stillOnly, false,
         QStringLiteral("3 photos written as stills, motion and extras removed · originals deleted.")},
        {0, 0, 0, P::quarantine, T::compress, true, QStringLiteral("Stopped. Nothing was compressed.")},
        {0, 1, 0, P::quarantine, T::stillOnly, false, QStringLiteral("Nothing was converted. 1 left alone.")},
        {2, 0, 0, P::deletePermanently, T::compress, false,
         QStringLiteral("2 files compressed · ") + bytes + QStringLiteral(" freed.")},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.expected.toStdString());
        EXPECT_EQ(summaryText(test.compressed, test.leftAlone, test.failed, 5'100'000, test.policy, test.treatment,
                              test.cancelled),
                  test.expected);
    }
}

TEST(PhotoOutput, TypeAndNameFromTheOriginal)
{
    using F = PhotoOutputFormat;
    // An extension that already fits the output type is kept as written: a.JPG as JPEG stays
    // a.JPG. Otherwise it is replaced, or added where there was none: a.JPG as HEIC becomes
    // a.heic.
    const struct {
        const char *original;
        F format;
        ImageType type;
        const char *name;
    } cases[] = {
        {"/p/a.png", F::sameAsOriginal, ImageType::jpeg, "a.jpeg"},
        {"/p/a.JPG", F::jpeg, ImageType::jpeg, "a.JPG"},
        {"/p/a.JPG", F::heic, ImageType::heic, "a.heic"},
        {"/p/a.jpe", F::sameAsOriginal, ImageType::jpeg, "a.jpe"},
        {"/p/IMG.HEIC", F::sameAsOriginal, ImageType::heic, "IMG.HEIC"},
        {"/p/IMG.HEIC", F::jpeg, ImageType::jpeg, "IMG.jpeg"},
        // HEIF is not HEIC: "Same format" writes JPEG; HEIC output keeps the HEIF name.
        {"/p/x.heif", F::sameAsOriginal, ImageType::jpeg, "x.jpeg"},
        {"/p/x.heif", F::heic, ImageType::heic, "x.heif"},
        {"/p/noextension", F::sameAsOriginal, ImageType::jpeg, "noextension.jpeg"},
        {"/p/scan.tiff", F::heic, ImageType::heic, "scan.heic"},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.original);
        const QString original = QString::fromLatin1(test.original);
        // Type and name come from two separate calls, so both are checked on each row: if they
        // disagreed, one format would be stored under another's extension.
        EXPECT_EQ(photoOutputType(original, test.format), test.type);
        EXPECT_EQ(photoOutputName(original, test.format), QString::fromLatin1(test.name));
    }
}
