#include "duplicates/GroupCardList.h"

#include "duplicates/DuplicateGroupCard.h"
#include "state/AppState.h"

#include <QVBoxLayout>

namespace vellomar::duplicates {

GroupCardList::GroupCardList(app::AppState &state, bool isExact, QWidget *header, QWidget *parent)
    : QScrollArea(parent), m_state(state), m_isExact(isExact)
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto *content = new QWidget(this);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    header->setParent(content);
    column->addWidget(header);
    m_cardsLayout = new QVBoxLayout;
    m_cardsLayout->setSpacing(16);
    column->addLayout(m_cardsLayout);
    column->addStretch(1);
    setWidget(content);
    // The content keeps the window background rather than the scroll area's base colour.
    viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
}

DuplicateGroupCard *GroupCardList::makeCard(const core::DuplicateGroup &group)
{
    const bool exact = m_isExact;
    auto *card = new DuplicateGroupCard(group, exact, {}, widget());
    // The actions read the group the card shows at the moment of the click.
    DuplicateGroupCard::Actions bound;
    bound.onKeep = [this, card, exact](const QUuid &itemID) {
        m_state.setKeeper(card->group().id, itemID, exact);
    };
    bound.onQuarantineExtras = [this, card] { (void)m_state.quarantineDuplicates(card->group()); };
    bound.onQuarantineOne = [this, card, exact](const core::MediaItem &item) {
        const core::DuplicateGroup &group = card->group();
        if (group.items.isEmpty())
            return;
        const QString reason = exact ? QStringLiteral("Exact duplicate") : QStringLiteral("Near duplicate");
        (void)m_state.quarantineItem(item, reason, group.keeper().path);
    };
    card->setActions(std::move(bound));
    return card;
}

void GroupCardList::setGroups(const QList<core::DuplicateGroup> &groups)
{
    QHash<QUuid, DuplicateGroupCard *> previous;
    previous.swap(m_cards);
    while (QLayoutItem *item = m_cardsLayout->takeAt(0))
        delete item;
    for (const core::DuplicateGroup &group : groups) {
        DuplicateGroupCard *card = previous.take(group.id);
        if (card)
            card->setGroup(group);
        else
            card = makeCard(group);
        m_cardsLayout->addWidget(card);
        // Shown now rather than on the layout's next pass, so the list is whole once the
        // redraw returns.
        card->show();
        m_cards.insert(group.id, card);
    }
    // Deferred and detached: a card can leave the list from inside its own button's click.
    for (DuplicateGroupCard *card : std::as_const(previous)) {
        card->hide();
        card->setParent(nullptr);
        card->deleteLater();
    }
}

} // namespace vellomar::duplicates
