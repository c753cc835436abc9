#include "duplicates/GroupCardList.h"

#include "duplicates/DuplicateGroupCard.h"
#include "state/AppState.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>

#include <algorithm>

namespace vellomar::duplicates {

namespace {

constexpr int kMargin = 24;
constexpr int kSpacing = 16;
// How far past a control Tab scrolls, so the control is not flush with the edge.
constexpr int kRevealMargin = 8;
// How many following groups are tried when the group at the top of the view went away.
constexpr qsizetype kAnchorSuccessors = 64;

} // namespace

GroupCardList::GroupCardList(app::AppState &state, bool isExact, QWidget *header, QWidget *parent)
    : QAbstractScrollArea(parent), m_state(state), m_isExact(isExact), m_header(header)
{
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The content keeps the window background rather than the scroll area's base colour.
    viewport()->setAutoFillBackground(false);
    m_header->setParent(viewport());
    m_header->installEventFilter(this);
    viewport()->installEventFilter(this);
    m_header->show();
    rebuildTops();
    updateScrollRange();
}

DuplicateGroupCard *GroupCardList::makeCard()
{
    const bool exact = m_isExact;
    auto *card = new DuplicateGroupCard(core::DuplicateGroup{}, exact, {}, viewport());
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
        (void)m_state.quarantineItem(item, reason, group.keeper());
    };
    card->setActions(std::move(bound));
    return card;
}

int GroupCardList::cardsTop() const
{
    return kMargin + m_header->height() + kSpacing;
}

int GroupCardList::cardTop(qsizetype index) const
{
    return cardsTop() + m_tops.at(static_cast<std::size_t>(index));
}

void GroupCardList::rebuildTops()
{
    m_tops.assign(static_cast<std::size_t>(m_groups->size()) + 1, 0);
    int top = 0;
    for (qsizetype i = 0; i < m_groups->size(); ++i) {
        top += DuplicateGroupCard::heightFor(m_groups->at(i).items.size()) + kSpacing;
        m_tops[static_cast<std::size_t>(i) + 1] = top;
    }
}

void GroupCardList::updateScrollRange()
{
    const int width = std::max(0, viewport()->width() - 2 * kMargin);
    const int headerHeight = m_header->hasHeightForWidth() ? m_header->heightForWidth(width)
                                                          : m_header->sizeHint().height();
    m_header->resize(width, headerHeight);
    verticalScrollBar()->setRange(0, std::max(0, contentHeight(headerHeight) - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(40);
}

int GroupCardList::contentHeight(int headerHeight) const
{
    const int cardsHeight = m_groups->isEmpty() ? 0 : m_tops.back() - kSpacing;
    const int natural = kMargin + headerHeight + (m_groups->isEmpty() ? 0 : kSpacing + cardsHeight) + kMargin;
    return std::max(natural, m_heldContentHeight);
}

void GroupCardList::releaseHeldHeight()
{
    if (m_heldContentHeight == 0)
        return;
    m_heldContentHeight = 0;
    updateScrollRange();
    layoutCards();
}

qsizetype GroupCardList::indexAt(int contentY) const
{
    // The first card whose bottom lies below `contentY`.
    const int relative = contentY - cardsTop() + kSpacing;
    const auto it = std::upper_bound(m_tops.cbegin() + 1, m_tops.cend(), relative);
    return std::min<qsizetype>(it - (m_tops.cbegin() + 1), m_groups->size());
}

qsizetype GroupCardList::indexOfGroup(const QUuid &id, qsizetype hint) const
{
    for (qsizetype i : {hint, hint - 1, hint + 1})
        if (i >= 0 && i < m_groups->size() && m_groups->at(i).id == id)
            return i;
    for (qsizetype i = 0; i < m_groups->size(); ++i)
        if (m_groups->at(i).id == id)
            return i;
    return -1;
}

DuplicateGroupCard *GroupCardList::cardHolding(const QWidget *widget) const
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (w->parentWidget() == viewport())
            return qobject_cast<DuplicateGroupCard *>(const_cast<QWidget *>(w));
    }
    return nullptr;
}

void GroupCardList::setGroups(const QList<core::DuplicateGroup> &groups)
{
    // What sits at the top of the view (or the card with the focus, while in view) keeps its
    // place on screen whatever came or went above it. The list already changed, so the
    // groups around the old top are known by the identifiers noted at the last placement.
    const int scroll = verticalScrollBar()->value();
    const qsizetype previousCount = static_cast<qsizetype>(m_tops.size()) - 1;
    qsizetype anchor = -1;
    if (DuplicateGroupCard *focused = cardHolding(QApplication::focusWidget())) {
        const auto placed = std::find(m_placedIDs.cbegin(), m_placedIDs.cend(), focused->group().id);
        if (placed != m_placedIDs.cend() && focused->geometry().intersects(viewport()->rect()))
            anchor = m_placedFirst + (placed - m_placedIDs.cbegin());
    }
    if (anchor < 0 && previousCount > 0)
        anchor = std::min(indexAt(scroll), previousCount - 1);
    const int anchorOffset = anchor >= 0 ? cardTop(anchor) - scroll : 0;
    // Under the pointer the content keeps its height, so the end of the list cannot move up
    // into the place the user is about to click.
    if (viewport()->underMouse())
        m_heldContentHeight = std::max(m_heldContentHeight, verticalScrollBar()->maximum() + viewport()->height());

    m_groups = &groups;
    rebuildTops();
    updateScrollRange();

    qsizetype target = -1;
    for (qsizetype i = std::max(anchor, m_placedFirst);
         anchor >= 0 && i - m_placedFirst < qsizetype(m_placedIDs.size()) && i <= anchor + kAnchorSuccessors; ++i) {
        target = indexOfGroup(m_placedIDs[std::size_t(i - m_placedFirst)], i);
        if (target >= 0)
            break;
    }
    if (target >= 0)
        verticalScrollBar()->setValue(cardTop(target) - anchorOffset);
    layoutCards();
}

void GroupCardList::layoutCards()
{
    // A resize or scroll can come before the screen passes on a change of the list.
    if (m_tops.size() != static_cast<std::size_t>(m_groups->size()) + 1) {
        rebuildTops();
        updateScrollRange();
    }
    m_rearranging = true;
    const int scroll = verticalScrollBar()->value();
    const int viewHeight = viewport()->height();
    const int width = std::max(0, viewport()->width() - 2 * kMargin);
    m_header->move(kMargin, kMargin - scroll);

    QList<qsizetype> wanted;
    for (qsizetype i = m_groups->isEmpty() ? 0 : indexAt(scroll); i < m_groups->size() && cardTop(i) < scroll + viewHeight;
         ++i)
        wanted.append(i);
    const qsizetype firstShown = wanted.isEmpty() ? 0 : wanted.first();
    const qsizetype lastShown = wanted.isEmpty() ? -1 : wanted.last();
    // The card with the focus stays, even out of view, so the focus is never lost to a scroll.
    QWidget *focusWidget = QApplication::focusWidget();
    if (DuplicateGroupCard *focused = cardHolding(focusWidget)) {
        const qsizetype index = indexOfGroup(focused->group().id, wanted.isEmpty() ? 0 : wanted.first());
        if (index >= 0 && !wanted.contains(index))
            wanted.append(index);
    }

    QHash<QUuid, DuplicateGroupCard *> previous;
    previous.swap(m_cards);
    QList<qsizetype> needCard;
    for (qsizetype index : std::as_const(wanted)) {
        const QUuid id = m_groups->at(index).id;
        if (DuplicateGroupCard *card = previous.take(id))
            m_cards.insert(id, card);
        else
            needCard.append(index);
    }
    for (DuplicateGroupCard *card : std::as_const(previous)) {
        if (focusWidget && card->isAncestorOf(focusWidget)) {
            // Its group is gone: the focus waits on the list rather than jumping to another card.
            setFocus(Qt::OtherFocusReason);
            focusWidget = nullptr;
        }
        card->hide();
        m_spareCards.append(card);
    }
    for (qsizetype index : std::as_const(needCard))
        m_cards.insert(m_groups->at(index).id, m_spareCards.isEmpty() ? makeCard() : m_spareCards.takeLast());

    for (qsizetype index : std::as_const(wanted)) {
        const core::DuplicateGroup &group = m_groups->at(index);
        DuplicateGroupCard *card = m_cards.value(group.id);
        const int top = cardTop(index) - scroll;
        card->setVisibleBand(-top, viewHeight - top);
        if (!(card->group() == group))
            card->setGroup(group);
        card->setGeometry(kMargin, top, width, DuplicateGroupCard::heightFor(group.items.size()));
        card->show();
    }
    notePlacement(firstShown, lastShown);
    m_rearranging = false;
}

void GroupCardList::notePlacement(qsizetype first, qsizetype last)
{
    m_placedFirst = first;
    m_placedIDs.clear();
    const qsizetype end = std::min(m_groups->size(), last + kAnchorSuccessors + 1);
    for (qsizetype i = first; i < end; ++i)
        m_placedIDs.push_back(m_groups->at(i).id);
}

QList<DuplicateGroupCard *> GroupCardList::shownCards() const
{
    QList<DuplicateGroupCard *> cards = m_cards.values();
    std::sort(cards.begin(), cards.end(), [](const auto *a, const auto *b) { return a->y() < b->y(); });
    return cards;
}

DuplicateGroupCard *GroupCardList::revealGroup(qsizetype index)
{
    if (index < 0 || index >= m_groups->size())
        return nullptr;
    const int top = cardTop(index);
    const int bottom = top + DuplicateGroupCard::heightFor(m_groups->at(index).items.size());
    const int scroll = verticalScrollBar()->value();
    const int viewHeight = viewport()->height();
    if (top < scroll)
        verticalScrollBar()->setValue(top);
    else if (bottom > scroll + viewHeight)
        verticalScrollBar()->setValue(std::min(top, bottom - viewHeight));
    layoutCards();
    return m_cards.value(m_groups->at(index).id);
}

void GroupCardList::ensureVisible(const QWidget *widget)
{
    const QRect area(widget->mapTo(viewport(), QPoint(0, 0)), widget->size());
    const int scroll = verticalScrollBar()->value();
    if (area.top() < 0)
        verticalScrollBar()->setValue(scroll + area.top() - kRevealMargin);
    else if (area.bottom() >= viewport()->height())
        verticalScrollBar()->setValue(scroll + area.bottom() - viewport()->height() + 1 + kRevealMargin);
}

void GroupCardList::focusIntoCard(qsizetype index, bool first)
{
    DuplicateGroupCard *card = revealGroup(index);
    if (!card)
        return;
    const QList<QWidget *> chain = card->focusChain();
    QWidget *target = first ? chain.first() : chain.last();
    target->setFocus(first ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    ensureVisible(target);
}

bool GroupCardList::focusNextPrevChild(bool next)
{
    if (m_rearranging) {
        // A focused control is going away under a redraw; see layoutCards and setGroup.
        setFocus(Qt::OtherFocusReason);
        return true;
    }
    QWidget *from = QApplication::focusWidget();
    if (DuplicateGroupCard *card = cardHolding(from)) {
        const QList<QWidget *> chain = card->focusChain();
        const qsizetype position = chain.indexOf(from);
        if (position >= 0) {
            const qsizetype to = position + (next ? 1 : -1);
            if (to >= 0 && to < chain.size()) {
                chain.at(to)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
                ensureVisible(chain.at(to));
                return true;
            }
            const qsizetype index = indexOfGroup(card->group().id, 0) + (next ? 1 : -1);
            if (index >= 0 && index < m_groups->size()) {
                focusIntoCard(index, next);
                return true;
            }
            if (next) {
                // Past the last card the focus leaves the list, rather than going back to
                // whichever pooled card the window's focus chain holds next.
                for (QWidget *w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
                    if (!isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled()
                        && w->window() == window()) {
                        w->setFocus(Qt::TabFocusReason);
                        return true;
                    }
                }
            } else {
                const auto headerControls = m_header->findChildren<QWidget *>();
                for (auto it = headerControls.crbegin(); it != headerControls.crend(); ++it) {
                    if (((*it)->focusPolicy() & Qt::TabFocus) && (*it)->isVisibleTo(m_header)) {
                        verticalScrollBar()->setValue(0);
                        (*it)->setFocus(Qt::BacktabFocusReason);
                        return true;
                    }
                }
            }
        }
    }
    const bool fromHeader = from && m_header->isAncestorOf(from);
    const bool moved = QAbstractScrollArea::focusNextPrevChild(next);
    QWidget *to = QApplication::focusWidget();
    if (fromHeader && next && to && !m_header->isAncestorOf(to) && !m_groups->isEmpty()) {
        // The cards follow the header in reading order, whatever order the pool made them in.
        focusIntoCard(0, true);
        return true;
    }
    if (to && cardHolding(to))
        ensureVisible(to);
    return moved;
}

void GroupCardList::scrollContentsBy(int, int)
{
    layoutCards();
}

void GroupCardList::adoptHeader()
{
    if (m_header->parent() == viewport())
        return;
    m_header->setParent(viewport());
    m_header->show();
    updateScrollRange();
    layoutCards();
}

void GroupCardList::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRange();
    layoutCards();
}

bool GroupCardList::eventFilter(QObject *watched, QEvent *event)
{
    // The header grows or shrinks with its lines (the auto-clean line); the cards follow it.
    if (watched == m_header && event->type() == QEvent::LayoutRequest) {
        updateScrollRange();
        layoutCards();
    }
    if (watched == viewport() && event->type() == QEvent::Leave)
        releaseHeldHeight();
    return QAbstractScrollArea::eventFilter(watched, event);
}

void GroupCardList::paintEvent(QPaintEvent *)
{
    // The list holds the focus only while the control that had it went away with its card.
    if (!hasFocus())
        return;
    QPainter painter(viewport());
    painter.setPen(QPen(ui::color::focusRing(), 2));
    painter.drawRect(QRectF(viewport()->rect()).adjusted(1, 1, -1, -1));
}

void GroupCardList::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void GroupCardList::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

} // namespace vellomar::duplicates
