#pragma once

#include "core/MediaItem.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QList>
#include <QUuid>

#include <vector>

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
//
// Only the cards in the viewport exist, taken from a small pool as the list scrolls, and
// the card that holds the keyboard focus; every card's height is reckoned from its number of
// files, so a list of 100,000 groups costs a list of heights. When the groups change, the
// card at the top of the view (or the one with the focus) stays where it was on screen, and
// the focus stays in its card: nothing moves under the pointer after a click. At the end of
// the list too: while the pointer is over the list the content keeps the height it had, as
// file managers do, and gives the spare room back once the pointer leaves. Tab walks the
// cards in order and scrolls just enough to show the control it reaches.
// `state` must outlive the list. Main thread.
class GroupCardList final : public QAbstractScrollArea {
    Q_OBJECT
public:
    GroupCardList(app::AppState &state, bool isExact, QWidget *header, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(GroupCardList)

    // Shows `groups`, which the list reads in place (no copy: AppState's own list, so one
    // change to it never copies 100,000 groups); it must stay alive and be shown again after
    // every change.
    void setGroups(const QList<core::DuplicateGroup> &groups);

    [[nodiscard]] QWidget *header() const { return m_header; }
    // Takes the header back after the screen showed it above another layout.
    void adoptHeader();
    // The cards that exist now, top to bottom.
    [[nodiscard]] QList<DuplicateGroupCard *> shownCards() const;
    // The card of the group at `index`, made and scrolled into view with the least scrolling.
    DuplicateGroupCard *revealGroup(qsizetype index);
    // The top of the card of the group at `index` in the content's coordinates.
    [[nodiscard]] int cardTop(qsizetype index) const;

protected:
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    [[nodiscard]] DuplicateGroupCard *makeCard();
    void rebuildTops();
    void layoutCards();
    void notePlacement(qsizetype first, qsizetype last);
    void updateScrollRange();
    // The content's height: the cards' own, or the held height while that is larger.
    [[nodiscard]] int contentHeight(int headerHeight) const;
    // The pointer left the list: the held height goes, and the list settles.
    void releaseHeldHeight();
    [[nodiscard]] int cardsTop() const;
    [[nodiscard]] qsizetype indexAt(int contentY) const;
    [[nodiscard]] qsizetype indexOfGroup(const QUuid &id, qsizetype hint) const;
    [[nodiscard]] DuplicateGroupCard *cardHolding(const QWidget *widget) const;
    void ensureVisible(const QWidget *widget);
    void focusIntoCard(qsizetype index, bool first);

    app::AppState &m_state;
    bool m_isExact;
    QWidget *m_header;
    const QList<core::DuplicateGroup> *m_groups = &kNoGroups;
    static inline const QList<core::DuplicateGroup> kNoGroups;
    // The groups from the first placed card to a few past the last, as last placed: after the
    // list changed they tell which card was at the top.
    qsizetype m_placedFirst = 0;
    std::vector<QUuid> m_placedIDs;
    // m_tops[i]: the top of card i below the first card's top; one more entry for the end.
    std::vector<int> m_tops;
    // The cards in use by group, and the cards waiting for reuse.
    QHash<QUuid, DuplicateGroupCard *> m_cards;
    QList<DuplicateGroupCard *> m_spareCards;
    // Set while cards change, so a focused control that goes away does not scroll the list.
    bool m_rearranging = false;
    // The content height kept while the pointer is over the list (0: none kept), so that a
    // card that shrinks or goes at the end does not pull the list down under the pointer.
    int m_heldContentHeight = 0;
};

} // namespace vellomar::duplicates
