#pragma once

#include "compress/CompressionModel.h"
#include "ui/SectionHelpTopic.h"

#include <QList>
#include <QString>

namespace vellomar::compress {
class CompressionController;
}

namespace vellomar::compress::screens {

// "<n> queued · <size>".
[[nodiscard]] QString queueHeadline(int rows, int64_t totalBytes);
// "1 photo · 2 videos", "2 photos", or empty.
[[nodiscard]] QString queueBreakdown(int photos, int videos);
// "Compress", "Compress 3 files", "Convert", "Convert 1 photo"; every runnable row counts.
[[nodiscard]] QString runLabel(int runnable, PhotoTreatment treatment);
// The stored quality in percent, halves away from zero; any stored value is shown as it is.
[[nodiscard]] int qualityPercent(double quality);
[[nodiscard]] QString qualityDescription(int percent);
// How far the run is, 0…1.
[[nodiscard]] double runFraction(const CompressionProgress &progress);

[[nodiscard]] QString treatmentDescription(PhotoTreatment treatment);
[[nodiscard]] QString formatDescription(PhotoOutputFormat format);
[[nodiscard]] QString presetDescription(VideoCompressionPreset preset);

[[nodiscard]] const QList<ui::SectionHelpTopic> &compressHelpTopics();

} // namespace vellomar::compress::screens
