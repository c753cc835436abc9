#pragma once

#include "platform/Error.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>

class QObject;

namespace vellomar::compress {

// What a photo becomes.
enum class PhotoTreatment { compress, stillOnly };
// The image type of a re-encoded photo.
enum class PhotoOutputFormat { sameAsOriginal, heic, jpeg };
// The target size of a video.
enum class VideoCompressionPreset { p1080, p720, p480 };
// What happens to an original once its smaller version is written.
enum class CompressionOriginalPolicy { quarantine, keep, trash, deletePermanently };

[[nodiscard]] QString rawValue(PhotoTreatment value);
[[nodiscard]] QString rawValue(PhotoOutputFormat value);
[[nodiscard]] QString rawValue(VideoCompressionPreset value);
[[nodiscard]] QString rawValue(CompressionOriginalPolicy value);

// "1080p", "720p", "480p".
[[nodiscard]] QString label(VideoCompressionPreset preset);
// The longest displayed edge a video may have and still count as already that small.
[[nodiscard]] int longEdgeLimit(VideoCompressionPreset preset);

// The user's choices on the Compress screen (the originals policy also in Settings).
struct CompressionSettings {
    PhotoTreatment photoTreatment = PhotoTreatment::compress;
    double photoQuality = 0.65;
    bool removeIdentifyingMetadata = false;
    PhotoOutputFormat photoFormat = PhotoOutputFormat::sameAsOriginal;
    bool includeLivePhotoVideo = true;
    VideoCompressionPreset videoPreset = VideoCompressionPreset::p1080;
    CompressionOriginalPolicy originalPolicy = CompressionOriginalPolicy::quarantine;
    bool skipWhenNotSmaller = true;

    friend bool operator==(const CompressionSettings &, const CompressionSettings &) = default;

    // An object keyed by the field names, enumerations by raw value.
    [[nodiscard]] nlohmann::json toJson() const;
    // All eight keys must be there with the right type and a known raw value; otherwise
    // none, so a partly valid value never mixes with defaults. Unknown keys are ignored.
    [[nodiscard]] static std::optional<CompressionSettings> fromJson(const nlohmann::json &json);

    // The preference "compressionSettings"; the defaults when absent or undecodable.
    [[nodiscard]] static CompressionSettings load();
    // Stores the settings under "compressionSettings" on the preferences' worker, and load()
    // reads them at once; nothing is stored when encoding fails. `failed` hears why they could
    // not be written, on `context`'s thread.
    void saveSoon(QObject *context, std::function<void(const platform::Error &)> failed) const;
};

} // namespace vellomar::compress
