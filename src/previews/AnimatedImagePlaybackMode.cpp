/*
 * Ties each playback mode to its stored text and its picker label, with `allPlaybackModes()` as
 * the list that both the picker and the parser walk.
 */
#include "previews/AnimatedImagePlaybackMode.h"

namespace vellomar::previews {

QList<AnimatedImagePlaybackMode> allPlaybackModes()
{
    return {AnimatedImagePlaybackMode::loop, AnimatedImagePlaybackMode::once, AnimatedImagePlaybackMode::bounce};
}

QString rawValue(AnimatedImagePlaybackMode mode)
{
    switch (mode) {
    case AnimatedImagePlaybackMode::loop:
        return QStringLiteral("loop");
    case AnimatedImagePlaybackMode::once:
        return QStringLiteral("once");
    case AnimatedImagePlaybackMode::bounce:
        return QStringLiteral("bounce");
    }
    // Reached only by a value outside the enum, such as a bad cast.
    return {};
}

std::optional<AnimatedImagePlaybackMode> playbackModeFromRaw(const QString &raw)
{
    // Searching through `rawValue()` keeps reading and writing in step. The match is exact and
    // case-sensitive: "once" gives a mode, "Once" gives none.
    for (const AnimatedImagePlaybackMode mode : allPlaybackModes())
        if (rawValue(mode) == raw)
            return mode;
    return std::nullopt;
}

QString playbackModeLabel(AnimatedImagePlaybackMode mode)
{
    switch (mode) {
    case AnimatedImagePlaybackMode::loop:
        return QStringLiteral("Loop");
    case AnimatedImagePlaybackMode::once:
        return QStringLiteral("Once");
    case AnimatedImagePlaybackMode::bounce:
        return QStringLiteral("Bounce");
    }
    return {};
}

} // namespace vellomar::previews
