#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace vellomar::previews {

// How the frames of an animated picture advance. Stored and compared by raw value.
enum class AnimatedImagePlaybackMode { loop, once, bounce };

// Every mode in picker order.
[[nodiscard]] QList<AnimatedImagePlaybackMode> allPlaybackModes();
// "loop", "once", "bounce".
[[nodiscard]] QString rawValue(AnimatedImagePlaybackMode mode);
// The mode of a raw value; none for any other text.
[[nodiscard]] std::optional<AnimatedImagePlaybackMode> playbackModeFromRaw(const QString &raw);
// The picker label: "Loop", "Once", "Bounce".
[[nodiscard]] QString playbackModeLabel(AnimatedImagePlaybackMode mode);

} // namespace vellomar::previews
