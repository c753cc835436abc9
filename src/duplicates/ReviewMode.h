#pragma once

#include <QString>

#include <array>
#include <optional>

namespace vellomar::duplicates {

// The two layouts of the Review screen, shown and chosen by raw value ("list", "compare").
enum class ReviewMode { list, compare };

inline constexpr std::array<ReviewMode, 2> kAllReviewModes = {ReviewMode::list, ReviewMode::compare};

[[nodiscard]] QString rawValue(ReviewMode mode);
// The mode whose raw value equals `text` exactly, or none.
[[nodiscard]] std::optional<ReviewMode> reviewModeFromRawValue(const QString &text);
// The segment title ("List", "Compare") and its tooltip.
[[nodiscard]] QString pickerTitle(ReviewMode mode);
[[nodiscard]] QString pickerTooltip(ReviewMode mode);

} // namespace vellomar::duplicates
