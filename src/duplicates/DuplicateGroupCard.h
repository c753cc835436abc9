#pragma once

#include "ui/RoundedPanel.h"
#include "core/MediaItem.h"

#include <QHash>
#include <QList>
#include <QUuid>

#include <functional>
#include <limits>

class QLabel;
class QPushButton;

namespace vellomar::ui {
class SymbolLabel;
}

namespace vellomar::duplicates {

class DuplicateItemRow;

// One duplicate group as a card: the kind, the number of files and the bytes the extra
// copies hold; a row per file with the keeper marked; "Keep this" and "Quarantine" on every
// other row; and a button that quarantines every file but the keeper.
//
// The card moves nothing itself: each click calls one of the actions the building screen
// gave it, synchronously and once. The keeper shown is always `DuplicateGroup::keeper()`, the
// member the quarantine actions keep.
//
// Its height follows from the number of files alone (`heightFor`), so a list can place cards
// without building them. Rows exist only for the band of the card the list shows
// (`setVisibleBand`; the whole card until told otherwise) and are reused across `setGroup`
// calls, per item, so a redraw does not reload their thumbnails. Main thread only.
class DuplicateGroupCard final : public ui::RoundedPanel {
    Q_OBJECT
public:
    struct Actions {
        // "Keep this" on a row, with that row's item identifier.
        std::function<void(const QUuid &itemID)> onKeep;
        // The group button under the rows.
        std::function<void()> onQuarantineExtras;
        // "Quarantine" on a row, with that row's item.
        std::function<void(const core::MediaItem &item)> onQuarantineOne;
    };

    // `isExact`: the Exact screen's card ("exactGroupCard", "Quarantine duplicates"), else
    // the Review screen's ("reviewGroupCard", "Keep selected, quarantine rest").
    DuplicateGroupCard(const core::DuplicateGroup &group, bool isExact, Actions actions, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(DuplicateGroupCard)

    void setGroup(const core::DuplicateGroup &group);
    void setActions(Actions actions) { m_actions = std::move(actions); }
    [[nodiscard]] const core::DuplicateGroup &group() const { return m_group; }
    [[nodiscard]] bool isExact() const { return m_isExact; }

    // The part of the card, in its own coordinates, that needs rows; rows outside it are
    // put aside (a row holding the keyboard focus stays).
    void setVisibleBand(int top, int bottom);

    // The card's height for a group of `itemCount` files, at any width.
    [[nodiscard]] static int heightFor(qsizetype itemCount);
    [[nodiscard]] QSize sizeHint() const override;

    // The card's controls that take keyboard focus, top to bottom.
    [[nodiscard]] QList<QWidget *> focusChain() const;
    [[nodiscard]] QPushButton *groupButton() const { return m_groupButton; }

    // "<n> files · <bytes> reclaimable" for a group.
    [[nodiscard]] static QString summaryText(const core::DuplicateGroup &group);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeRows();
    [[nodiscard]] DuplicateItemRow *takeSpareRow();

    core::DuplicateGroup m_group;
    bool m_isExact;
    Actions m_actions;
    ui::SymbolLabel *m_kindLabel = nullptr;
    QLabel *m_summary = nullptr;
    QWidget *m_rowsArea = nullptr;
    QPushButton *m_groupButton = nullptr;
    int m_bandTop = std::numeric_limits<int>::min();
    int m_bandBottom = std::numeric_limits<int>::max();
    // The rows shown, by item, and the rows put aside for reuse.
    QHash<QUuid, DuplicateItemRow *> m_rows;
    QList<DuplicateItemRow *> m_spareRows;
};

} // namespace vellomar::duplicates
