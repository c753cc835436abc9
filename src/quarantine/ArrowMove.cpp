/*
 * Turns a key code into a signed offset between records in two steps, first key to direction, then
 * direction to distance.
 */
#include "quarantine/ArrowMove.h"

#include <Qt>

#include <algorithm>

namespace vellomar::quarantine {

std::optional<ArrowMove> arrowMoveForKey(int key)
{
    switch (key) {
    case Qt::Key_Up: return ArrowMove::up;
    case Qt::Key_Down: return ArrowMove::down;
    case Qt::Key_Left: return ArrowMove::left;
    case Qt::Key_Right: return ArrowMove::right;
    default: return std::nullopt;
    }
}

int arrowDelta(ArrowMove move, int rowStep)
{
    // With rowStep 4, up gives -4; with 0 it gives -1, so the key still moves.
    const int step = std::max(rowStep, 1);
    switch (move) {
    case ArrowMove::up: return -step;
    case ArrowMove::down: return step;
    case ArrowMove::left: return -1;
    case ArrowMove::right: return 1;
    }
    return 0;
}

} // namespace vellomar::quarantine
