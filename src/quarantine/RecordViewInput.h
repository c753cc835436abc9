#pragma once

#include "quarantine/ArrowMove.h"

#include <QPoint>
#include <QRect>
#include <QUuid>

#include <functional>
#include <optional>

class QContextMenuEvent;
class QKeyEvent;
class QWidget;

namespace vellomar::quarantine {

class QuarantineListModel;

// The keyboard and context-menu handling the record list and the record grids share, so both
// answer the arrow keys and the menu key the same way. Main thread.

// What an arrow key asks for: the move, and whether Shift extends the selection; none for any
// other key.
struct RequestedMove {
    ArrowMove move;
    bool extend = false;
};
[[nodiscard]] std::optional<RequestedMove> requestedMove(const QKeyEvent &event);

// The record a context menu is for and where it opens, in global coordinates.
struct MenuRequest {
    QUuid id;
    QPoint globalPosition;
};
// From the keyboard (the menu key) the menu belongs to the focused record and opens at the
// centre of its frame (`frameOf` a row, in `viewport` coordinates); from the pointer to the
// record under `viewportPoint` (`rowAt` a viewport point, -1 for none). None when neither.
[[nodiscard]] std::optional<MenuRequest> contextMenuRequest(const QContextMenuEvent &event, const QPoint &viewportPoint,
                                                          const std::optional<QUuid> &focused,
                                                          const QuarantineListModel &model, const QWidget &viewport,
                                                          const std::function<QRect(int row)> &frameOf,
                                                          const std::function<int(const QPoint &at)> &rowAt);

} // namespace vellomar::quarantine
