#pragma once

#include <optional>

namespace vellomar::quarantine {

// An arrow key's move through the visible records.
enum class ArrowMove { up, down, left, right };

// The move of an arrow key (Qt::Key_Up, …); none for any other key.
[[nodiscard]] std::optional<ArrowMove> arrowMoveForKey(int key);
// How many records a move covers: left and right one, up and down `rowStep` (a grid row),
// taken as 1 when smaller.
[[nodiscard]] int arrowDelta(ArrowMove move, int rowStep);

} // namespace vellomar::quarantine
