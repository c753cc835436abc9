#pragma once

#include "core/MediaItem.h"

#include <QHash>
#include <QList>
#include <QScrollArea>
#include <QUuid>

class QVBoxLayout;

namespace vellomar::app {
class AppState;
}

namespace vellomar::duplicates {

class DuplicateGroupCard;

// The scrolling list of the Exact and Review screens: the screen's header, then one card
// per group in the list's order. The cards' actions go to AppState: "Keep this" moves the
// keeper of the group in the exact or the near-duplicate list; "Quarantine" moves one file
// with the reason "Exact duplicate" or "Near duplicate" and the path of the group's keeper;
// the group button quarantines the extra copies of the group as the card showed it.
// Cards are kept per group across redraws. `state` must outlive the list. Main thread.
class GroupCardList final : public QScrollArea {
    Q_OBJECT
public:
    GroupCardList(app::AppState &state, bool isExact, QWidget *header, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(GroupCardList)

    void setGroups(const QList<core::DuplicateGroup> &groups);

private:
    [[nodiscard]] DuplicateGroupCard *makeCard(const core::DuplicateGroup &group);

    app::AppState &m_state;
    bool m_isExact;
    QVBoxLayout *m_cardsLayout = nullptr;
    QHash<QUuid, DuplicateGroupCard *> m_cards;
};

} // namespace vellomar::duplicates
