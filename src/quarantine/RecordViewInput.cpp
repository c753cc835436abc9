/*
 * Translates key and context-menu events into requests the views can forward, using callbacks for
 * row frames and hit tests, and changes nothing itself.
 */
#include "quarantine/RecordViewInput.h"

#include "quarantine/QuarantineListModel.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QWidget>

namespace vellomar::quarantine {

std::optional<RequestedMove> requestedMove(const QKeyEvent &event)
{
    // Only Shift is tested, so Ctrl+Shift with an arrow extends as well.
    if (const auto move = arrowMoveForKey(event.key()))
        return RequestedMove{*move, event.modifiers().testFlag(Qt::ShiftModifier)};
    return std::nullopt;
}

std::optional<MenuRequest> contextMenuRequest(const QContextMenuEvent &event, const QPoint &viewportPoint,
                                              const std::optional<QUuid> &focused, const QuarantineListModel &model,
                                              const QWidget &viewport, const std::function<QRect(int row)> &frameOf,
                                              const std::function<int(const QPoint &at)> &rowAt)
{
    if (event.reason() == QContextMenuEvent::Keyboard) {
        // The focused record may have no row in the model; a negative row then means no menu, and
        // the pointer position is not tried instead.
        const int row = focused ? model.rowOf(*focused) : -1;
        if (row < 0)
            return std::nullopt;
        return MenuRequest{*focused, viewport.mapToGlobal(frameOf(row).center())};
    }
    const int row = rowAt(viewportPoint);
    if (row < 0)
        return std::nullopt;
    return MenuRequest{model.record(row).id, event.globalPos()};
}

} // namespace vellomar::quarantine
