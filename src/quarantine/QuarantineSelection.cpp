/*
 * Works out selections by set operations and by indexes into the visible order, which callers pass
 * in each time and which is not kept. Single choices and toggles set the anchor; extend() leaves
 * it alone and rebuilds the range from it. Toggles, rebase() and selectAll() copy the selection
 * into the range base, on which the next range is laid.
 */
#include "quarantine/QuarantineSelection.h"

#include <algorithm>

namespace vellomar::quarantine {

void QuarantineSelection::selectOnly(const QUuid &id)
{
    ids = {id};
    focused = id;
    anchor = id;
    rangeBase.clear();
}

void QuarantineSelection::extend(const QUuid &id, const QList<QUuid> &visible)
{
    const QUuid start = anchor.value_or(focused.value_or(id));
    // Starting over from the base lets a range shrink. With A B C D visible, anchor A and an empty
    // base, extending to D and then to B leaves A and B.
    ids = rangeBase;
    ids.unite(idsBetween(start, id, visible));
    focused = id;
}

void QuarantineSelection::toggle(const QUuid &id)
{
    if (!ids.remove(id))
        ids.insert(id);
    focused = id;
    anchor = id;
    rangeBase = ids;
}

void QuarantineSelection::rebase(const QList<QUuid> &visible)
{
    rangeBase = ids;
    if (focused && ids.contains(*focused))
        return;
    const auto firstSelected =
        std::find_if(visible.cbegin(), visible.cend(), [this](const QUuid &id) { return ids.contains(id); });
    if (firstSelected == visible.cend())
        return;
    focused = *firstSelected;
    anchor = *firstSelected;
}

qsizetype QuarantineSelection::currentIndex(const QList<QUuid> &visible) const
{
    if (!focused)
        return 0;
    // A focus that is missing from the list counts as index 0, so a move of 1 lands on index 1.
    const qsizetype index = visible.indexOf(*focused);
    return index < 0 ? 0 : index;
}

qsizetype QuarantineSelection::targetIndex(int delta, const QList<QUuid> &visible) const
{
    // The list must not be empty, or the upper bound of -1 would lie below 0; both callers check
    // first. With 5 records, index 4 and a delta of 3, the target 7 is held at 4.
    return std::clamp<qsizetype>(currentIndex(visible) + delta, 0, visible.size() - 1);
}

void QuarantineSelection::moveFocus(int delta, const QList<QUuid> &visible)
{
    if (visible.isEmpty())
        return;
    selectOnly(visible.at(targetIndex(delta, visible)));
}

void QuarantineSelection::extendFocus(int delta, const QList<QUuid> &visible)
{
    if (visible.isEmpty())
        return;
    extend(visible.at(targetIndex(delta, visible)), visible);
}

std::optional<qsizetype> QuarantineSelection::neighbourIndex(int offset, const QList<QUuid> &visible) const
{
    if (visible.isEmpty())
        return std::nullopt;
    // Not clamped, so the ends give no neighbour: index 4 of 5 with offset 1 gives 5, which is
    // outside.
    const qsizetype target = currentIndex(visible) + offset;
    if (target < 0 || target >= visible.size())
        return std::nullopt;
    return target;
}

void QuarantineSelection::prune(const QList<QUuid> &visible)
{
    const QSet<QUuid> shown(visible.cbegin(), visible.cend());
    prune(visible, [&shown](const QUuid &id) { return shown.contains(id); });
}

void QuarantineSelection::prune(const QList<QUuid> &visible, const std::function<bool(const QUuid &)> &isVisible)
{
    const auto hidden = [&isVisible](const QUuid &id) { return !isVisible(id); };
    ids.removeIf(hidden);
    // The base is pruned too, or the next range would bring hidden records back.
    rangeBase.removeIf(hidden);
    if (focused && isVisible(*focused))
        return;
    focused = visible.isEmpty() ? std::nullopt : std::optional<QUuid>(visible.first());
    anchor = focused;
}

void QuarantineSelection::ensureFocus(const QList<QUuid> &visible)
{
    if (focused)
        return;
    focused = visible.isEmpty() ? std::nullopt : std::optional<QUuid>(visible.first());
    anchor = focused;
}

void QuarantineSelection::clear()
{
    ids.clear();
    rangeBase.clear();
}

void QuarantineSelection::selectAll(const QList<QUuid> &visible)
{
    if (visible.isEmpty())
        return;
    ids = QSet<QUuid>(visible.cbegin(), visible.cend());
    rangeBase = ids;
    focused = visible.first();
    anchor = visible.first();
}

QSet<QUuid> QuarantineSelection::idsBetween(const QUuid &a, const QUuid &b, const QList<QUuid> &visible)
{
    const qsizetype ia = visible.indexOf(a);
    const qsizetype ib = visible.indexOf(b);
    if (ia < 0 || ib < 0)
        return {b};
    QSet<QUuid> between;
    for (qsizetype i = std::min(ia, ib); i <= std::max(ia, ib); ++i)
        between.insert(visible.at(i));
    return between;
}

} // namespace vellomar::quarantine
