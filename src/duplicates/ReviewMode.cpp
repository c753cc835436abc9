/*
 * Turns a review mode into its raw text, title and tooltip, and raw text back into a mode; the way
 * back searches with rawValue itself, so both directions agree.
 */
#include "duplicates/ReviewMode.h"

namespace vellomar::duplicates {

QString rawValue(ReviewMode mode)
{
    return mode == ReviewMode::list ? QStringLiteral("list") : QStringLiteral("compare");
}

std::optional<ReviewMode> reviewModeFromRawValue(const QString &text)
{
    // "compare" fails against "list", then matches; "List" matches neither, as case counts.
    for (ReviewMode mode : kAllReviewModes)
        if (rawValue(mode) == text)
            return mode;
    return std::nullopt;
}

QString pickerTitle(ReviewMode mode)
{
    return mode == ReviewMode::list ? QStringLiteral("List") : QStringLiteral("Compare");
}

QString pickerTooltip(ReviewMode mode)
{
    return mode == ReviewMode::list ? QStringLiteral("Every group stacked, for a quick pass")
                                    : QStringLiteral("Two files face to face, at full size");
}

} // namespace vellomar::duplicates
