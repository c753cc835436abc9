#pragma once

#include "ui/RoundedPanel.h"
#include "core/MediaItem.h"

#include <QHash>
#include <QUuid>

#include <functional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace vellomar::ui {
class SymbolLabel;
} // namespace vellomar::ui

namespace vellomar::duplicates {

class DuplicateItemRow;

// One duplicate group as a card: the kind, the number of files and the bytes the extra
// copies hold; a row per file with the keeper marked; "Keep this" and "Quarantine" on every
// other row; and a button that quarantines every file but the keeper.
//
// The card moves nothing itself: each click calls one of the actions the building screen
// gave it, synchronously and once. The keeper shown is always `DuplicateGroup::keeper()`, the
// member the quarantine actions keep. Rows are kept per item across `setGroup` calls so a
// redraw does not reload their thumbnails. Main thread only.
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

    // "<n> files · <bytes> reclaimable" for a group.
    [[nodiscard]] static QString summaryText(const core::DuplicateGroup &group);

private:
    core::DuplicateGroup m_group;
    bool m_isExact;
    Actions m_actions;
    ui::SymbolLabel *m_kindLabel = nullptr;
    QLabel *m_summary = nullptr;
    QVBoxLayout *m_rowsLayout = nullptr;
    QPushButton *m_groupButton = nullptr;
    QHash<QUuid, DuplicateItemRow *> m_rows;
};

} // namespace vellomar::duplicates
