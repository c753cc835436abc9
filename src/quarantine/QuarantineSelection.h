#pragma once

#include <QList>
#include <QSet>
#include <QUuid>

#include <functional>
#include <optional>

namespace vellomar::quarantine {

// The Quarantine screen's multi-selection: the selected records, the record keyboard moves
// start from (and the detail pane shows), the fixed end of a Shift range and the selection as
// it stood before the current range or rubber band. `visible` is always the visible order of
// the records; identifiers of records that are no longer visible stay until `prune`.
// Value type; main thread.
struct QuarantineSelection {
    QSet<QUuid> ids;
    std::optional<QUuid> focused;
    std::optional<QUuid> anchor;
    QSet<QUuid> rangeBase;

    friend bool operator==(const QuarantineSelection &, const QuarantineSelection &) = default;

    // Exactly `id`, focused and anchored; no range base.
    void selectOnly(const QUuid &id);
    // The range base plus the records from the anchor (else the focus, else `id`) to `id`.
    void extend(const QUuid &id, const QList<QUuid> &visible);
    // Takes `id` out of the selection or adds it; the range base becomes the new selection so
    // that a following Shift range adds to it.
    void toggle(const QUuid &id);
    // The current selection becomes the range base; the focus moves to the first visible
    // selected record unless the focused one is selected.
    void rebase(const QList<QUuid> &visible);
    // Selects only the record `delta` places away from the focus, held within the list.
    void moveFocus(int delta, const QList<QUuid> &visible);
    // Extends the range to the record `delta` places away from the focus.
    void extendFocus(int delta, const QList<QUuid> &visible);
    // The index `offset` places away from the focus when it lies within the list.
    [[nodiscard]] std::optional<qsizetype> neighbourIndex(int offset, const QList<QUuid> &visible) const;
    // Drops identifiers that are not visible; a focus that is not visible moves to the first
    // visible record (without selecting it).
    void prune(const QList<QUuid> &visible);
    // The same with `isVisible` answering for one identifier: a look-up in the visible rows
    // spares making a set of 100,000 identifiers.
    void prune(const QList<QUuid> &visible, const std::function<bool(const QUuid &)> &isVisible);
    // Focuses the first visible record when nothing is focused.
    void ensureFocus(const QList<QUuid> &visible);
    // Empties `ids` and `rangeBase`; the focus and anchor stay.
    void clear();
    // Everything visible selected, the first visible record focused; nothing when none is.
    void selectAll(const QList<QUuid> &visible);

    // The records of `visible` from a to b (either order), or {b} when either is not visible.
    [[nodiscard]] static QSet<QUuid> idsBetween(const QUuid &a, const QUuid &b, const QList<QUuid> &visible);

private:
    [[nodiscard]] qsizetype targetIndex(int delta, const QList<QUuid> &visible) const;
    [[nodiscard]] qsizetype currentIndex(const QList<QUuid> &visible) const;
};

} // namespace vellomar::quarantine
