/*
 * Converts the compression settings to and from one JSON object kept under a single preference
 * key. Enums are stored as the texts of rawValue, and reading compares against those same texts,
 * so both directions share one table. Reading is all or nothing: one missing or mistyped entry
 * refuses the whole object, and load then gives the default settings. The label and size limit of
 * a video preset are also decided here, apart from what is stored.
 */
#include "compress/CompressionSettings.h"

#include "platform/JsonConventions.h"
#include "platform/Preferences.h"

#include <array>
#include <utility>

namespace vellomar::compress {
namespace {

// The second value is JSON null, which is not an object, so fromJson refuses it and load ends at
// the defaults.
const platform::Preference<nlohmann::json> kStored{QStringLiteral("compressionSettings"), nullptr};

// Finds the enumerator whose rawValue equals the stored text exactly, trying just the cases passed
// in. An enumerator left out of that list can be saved but not read back. "p720" matches a preset;
// its label "720p" does not.
template <typename Enum, size_t N>
std::optional<Enum> fromRawValue(const nlohmann::json &json, const char *key, const std::array<Enum, N> &cases)
{
    const auto it = json.find(key);
    // The type is checked first because get<std::string>() throws on a value that is not a string.
    if (it == json.end() || !it->is_string())
        return std::nullopt;
    const QString text = platform::fromStd(it->get<std::string>());
    for (const Enum value : cases)
        if (rawValue(value) == text)
            return value;
    return std::nullopt;
}

// Takes true and false only; a stored 0 or 1 counts as missing.
std::optional<bool> boolean(const nlohmann::json &json, const char *key)
{
    const auto it = json.find(key);
    if (it == json.end() || !it->is_boolean())
        return std::nullopt;
    return it->get<bool>();
}

std::optional<double> number(const nlohmann::json &json, const char *key)
{
    const auto it = json.find(key);
    // Integers pass as well, so a quality stored as 1 reads as 1.0.
    if (it == json.end() || !it->is_number())
        return std::nullopt;
    return it->get<double>();
}

} // namespace

// These texts are the stored form. Renaming one makes settings saved with the old text unreadable
// as a whole, not just in that entry.
QString rawValue(PhotoTreatment value)
{
    return value == PhotoTreatment::compress ? QStringLiteral("compress") : QStringLiteral("stillOnly");
}

QString rawValue(PhotoOutputFormat value)
{
    switch (value) {
    case PhotoOutputFormat::sameAsOriginal: return QStringLiteral("sameAsOriginal");
    case PhotoOutputFormat::heic: return QStringLiteral("heic");
    case PhotoOutputFormat::jpeg: return QStringLiteral("jpeg");
    }
    return {};
}

QString rawValue(VideoCompressionPreset value)
{
    switch (value) {
    case VideoCompressionPreset::p1080: return QStringLiteral("p1080");
    case VideoCompressionPreset::p720: return QStringLiteral("p720");
    case VideoCompressionPreset::p480: return QStringLiteral("p480");
    }
    return {};
}

QString rawValue(CompressionOriginalPolicy value)
{
    switch (value) {
    case CompressionOriginalPolicy::quarantine: return QStringLiteral("quarantine");
    case CompressionOriginalPolicy::keep: return QStringLiteral("keep");
    case CompressionOriginalPolicy::trash: return QStringLiteral("trash");
    case CompressionOriginalPolicy::deletePermanently: return QStringLiteral("deletePermanently");
    }
    return {};
}

// Wording for people, kept apart from rawValue so that it can change without touching stored
// settings.
QString label(VideoCompressionPreset preset)
{
    switch (preset) {
    case VideoCompressionPreset::p1080: return QStringLiteral("1080p");
    case VideoCompressionPreset::p720: return QStringLiteral("720p");
    case VideoCompressionPreset::p480: return QStringLiteral("480p");
    }
    return {};
}

// Limit for the longer side. 1920 and 1280 match 16:9 frames of 1080 and 720 lines, but 960 is
// twice 480, where 16:9 would give about 853, so the limit can't be worked out from the label.
int longEdgeLimit(VideoCompressionPreset preset)
{
    switch (preset) {
    case VideoCompressionPreset::p1080: return 1920;
    case VideoCompressionPreset::p720: return 1280;
    case VideoCompressionPreset::p480: return 960;
    }
    return 0;
}

// The keys must stay the same as those fromJson looks up. Storing enums as text keeps saved
// settings valid when enumerators are reordered.
nlohmann::json CompressionSettings::toJson() const
{
    return nlohmann::json{
        {"photoTreatment", platform::toStd(rawValue(photoTreatment))},
        {"photoQuality", photoQuality},
        {"removeIdentifyingMetadata", removeIdentifyingMetadata},
        {"photoFormat", platform::toStd(rawValue(photoFormat))},
        {"includeLivePhotoVideo", includeLivePhotoVideo},
        {"videoPreset", platform::toStd(rawValue(videoPreset))},
        {"originalPolicy", platform::toStd(rawValue(originalPolicy))},
        {"skipWhenNotSmaller", skipWhenNotSmaller},
    };
}

std::optional<CompressionSettings> CompressionSettings::fromJson(const nlohmann::json &json)
{
    if (!json.is_object())
        return std::nullopt;
    const auto treatment = fromRawValue(json, "photoTreatment",
                                        std::array{PhotoTreatment::compress, PhotoTreatment::stillOnly});
    const auto quality = number(json, "photoQuality");
    const auto removeMetadata = boolean(json, "removeIdentifyingMetadata");
    const auto format = fromRawValue(
        json, "photoFormat",
        std::array{PhotoOutputFormat::sameAsOriginal, PhotoOutputFormat::heic, PhotoOutputFormat::jpeg});
    const auto includeClip = boolean(json, "includeLivePhotoVideo");
    const auto preset = fromRawValue(
        json, "videoPreset",
        std::array{VideoCompressionPreset::p1080, VideoCompressionPreset::p720, VideoCompressionPreset::p480});
    const auto policy = fromRawValue(json, "originalPolicy",
                                     std::array{CompressionOriginalPolicy::quarantine, CompressionOriginalPolicy::keep,
                                                CompressionOriginalPolicy::trash,
                                                CompressionOriginalPolicy::deletePermanently});
    const auto skip = boolean(json, "skipWhenNotSmaller");
    // A newly required key would make every object saved without it fail here, resetting all the
    // user's choices to the defaults.
    if (!treatment || !quality || !removeMetadata || !format || !includeClip || !preset || !policy || !skip)
        return std::nullopt;
    // Values are passed by position, so their order must follow the struct's fields; two swapped
    // booleans would still compile.
    return CompressionSettings{*treatment, *quality, *removeMetadata, *format, *includeClip, *preset, *policy, *skip};
}

CompressionSettings CompressionSettings::load()
{
    if (auto decoded = fromJson(kStored.read()))
        return *decoded;
    return {};
}

void CompressionSettings::saveSoon(QObject *context, std::function<void(const platform::Error &)> failed) const
{
    // toJson runs now, so what is handed over is the settings as they stand at this call; later
    // changes to this object don't reach it.
    kStored.writeSoon(toJson(), context, std::move(failed));
}

} // namespace vellomar::compress
