/*
 * Drives a two-pane comparison of a duplicate group's keeper (A) with one of its other items (B),
 * and starts the quarantine moves that resolve it. Two ids, for group and challenger, are the
 * selection; the pair is derived from them and the review groups whenever needed. Selection
 * changes pass through setSelection(), which announces them and calls refresh() to redraw. Buttons
 * and keys reach the same methods. A keep or quarantine raises an in-flight flag, runs a future,
 * then settles the selection from the groups left. Both panes share one viewport model, so zoom
 * and position stay together.
 */
#include "duplicates/ABCompareView.h"

#include "duplicates/CompareDifferenceStrip.h"
#include "duplicates/CompareKeyLegend.h"
#include "duplicates/ComparePane.h"
#include "duplicates/CompareRows.h"
#include "duplicates/CompareViewportModel.h"
#include "duplicates/ScreenParts.h"
#include "media/MediaMetadataCache.h"
#include "platform/ByteCountText.h"
#include "state/AppState.h"
#include "ui/Accessibility.h"
#include "ui/Divider.h"
#include "ui/EmptyStateView.h"
#include "ui/SymbolIcons.h"
#include "ui/Theme.h"

#include <QFrame>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vellomar::duplicates {
namespace {

// Recorded with the single-item moves of keepA() and keepB(); quarantineRest() hands over a whole
// group and passes no reason.
const QString kConfirmedReason = QStringLiteral("Confirmed near duplicate");

// Picks the source that refresh() passes to the metadata cache along with the path. The default
// branch means a kind added to core::MediaKind still compiles here and is loaded as other.
media::MediaMetadata::Source metadataSource(core::MediaKind kind)
{
    switch (kind) {
    case core::MediaKind::photo:
        return media::MediaMetadata::Source::photo;
    case core::MediaKind::video:
        return media::MediaMetadata::Source::video;
    case core::MediaKind::audio:
        return media::MediaMetadata::Source::audio;
    default:
        return media::MediaMetadata::Source::other;
    }
}

// Buttons take the focus from Tab only, so a click leaves the keys with the key catcher.
template <typename Button>
Button *tabFocused(Button *button, const QString &identifier, const QString &help)
{
    // Returning the button in its own type lets callers create, configure and assign it in one
    // expression.
    button->setObjectName(identifier);
    button->setFocusPolicy(Qt::TabFocus);
    // Empty help leaves the tooltip unset, as for the zoom toggle, whose tooltip changes with its
    // state.
    if (!help.isEmpty())
        button->setToolTip(help);
    return button;
}

// These buttons show an icon and no text, so the accessibility label is the only name a screen
// reader gets from them.
QToolButton *makeSymbolButton(const QString &symbol, const QString &identifier, const QString &help,
                              const QString &label, QWidget *parent)
{
    auto *button = tabFocused(new QToolButton(parent), identifier, help);
    button->setIcon(ui::symbolIcon(symbol));
    ui::setAccessibilityLabel(button, label);
    return button;
}

// The visible title doubles as the accessibility label. A caller that changes the title later must
// set the label again, as refresh() does for the button that quarantines the rest.
QPushButton *makeActionButton(const QString &title, const QString &symbol, const QString &identifier, QWidget *parent)
{
    auto *button = tabFocused(new QPushButton(ui::symbolIcon(symbol), title, parent), identifier, QString());
    ui::setAccessibilityLabel(button, title);
    return button;
}

} // namespace

ABCompareView::ABCompareView(app::AppState &state, media::MediaMetadataCache &metadata, std::optional<QUuid> groupID,
                             std::optional<QUuid> challengerID, QWidget *parent)
    : QWidget(parent), m_state(state), m_metadata(metadata), m_groupID(std::move(groupID)),
      m_challengerID(std::move(challengerID)), m_viewport(new CompareViewportModel(this)),
      m_keyCatcher(new CompareKeyCatcher(this))
{
    // Widgets are built first, signals connected next and refresh() called last, because refresh()
    // touches labels and buttons that the build methods create.
    setObjectName(QStringLiteral("abCompareView"));
    m_keyCatcher->move(0, 0);
    m_keyCatcher->setOnKey([this](CompareKey key) { handleKey(key); });

    m_pages = new QStackedLayout(this);
    m_emptyPage = new ui::EmptyStateView(
        QStringLiteral("checkmark.circle"), QStringLiteral("Nothing left to compare"),
        QStringLiteral("Every near-duplicate group has been resolved. Scan more folders to find others."));
    m_emptyPage->setObjectName(QStringLiteral("compareEmptyState"));
    m_pages->addWidget(m_emptyPage);

    // Must exist before the build methods run: they use it as the parent of their containers.
    // Adding it to the stacked layout later gives it this view as its own parent.
    m_pairPage = new QWidget;
    m_pairPage->setObjectName(QStringLiteral("comparePairContent"));
    auto *column = new QVBoxLayout(m_pairPage);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    column->addWidget(ui::makeDivider(m_pairPage));
    column->addWidget(buildPanes(), 1);
    column->addWidget(buildBottom());
    m_pages->addWidget(m_pairPage);
    // The catcher was created in the initializer list, before the pages, so they would otherwise
    // be stacked above it.
    m_keyCatcher->raise();

    connect(&m_state, &app::AppState::reviewGroupsChanged, this, [this] {
        // While a keep or quarantine runs, the group it resolves may leave the list before the
        // move completes. Its place goes to the group that takes its position, straight away:
        // deriving the pair from a vanished identifier would show the first group meanwhile.
        if (!m_actionInFlight)
            syncSelection();
        else if (!isGroupListed(m_groupID))
            selectGroupAt(m_actionGroupIndex);
        // Needed even when the selection stayed the same: setSelection() returns early then, while
        // the group count, file count or reclaimable size may have changed.
        refresh();
    });
    // Newly arrived metadata affects only the difference strip. Going through refreshRows() and
    // not refresh() also keeps this handler from asking the cache to load again.
    connect(&m_metadata, &media::MediaMetadataCache::entriesChanged, this, [this] { refreshRows(pair()); });
    connect(m_viewport, &CompareViewportModel::changed, this, &ABCompareView::refreshZoomControls);
    // Draws the ids as they were passed in. They are checked against the groups on the first show
    // or group change, as a selectionChanged emitted here would have no listener yet.
    refresh();
}

ABCompareView::~ABCompareView() = default;

QWidget *ABCompareView::buildHeader()
{
    auto *header = new QWidget(m_pairPage);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(20, 12, 20, 12);
    row->setSpacing(12);
    m_previousGroup = makeSymbolButton(QStringLiteral("chevron.left"), QStringLiteral("comparePreviousGroupButton"),
                                       QStringLiteral("Previous group (Alt+←)"), QStringLiteral("Previous group"), header);
    connect(m_previousGroup, &QToolButton::clicked, this, [this] { moveGroup(-1); });
    row->addWidget(m_previousGroup);
    m_groupPosition = new QLabel(header);
    m_groupPosition->setObjectName(QStringLiteral("compareGroupPosition"));
    m_groupPosition->setFont(ui::textStyleFont(ui::TextStyle::subheadline, QFont::DemiBold));
    row->addWidget(m_groupPosition);
    m_nextGroup = makeSymbolButton(QStringLiteral("chevron.right"), QStringLiteral("compareNextGroupButton"),
                                   QStringLiteral("Next group (Alt+→)"), QStringLiteral("Next group"), header);
    connect(m_nextGroup, &QToolButton::clicked, this, [this] { moveGroup(1); });
    row->addWidget(m_nextGroup);
    m_groupSummary = new QLabel(header);
    m_groupSummary->setObjectName(QStringLiteral("compareGroupSummary"));
    m_groupSummary->setFont(ui::textStyleFont(ui::TextStyle::caption));
    ui::applySecondaryColor(m_groupSummary);
    row->addWidget(m_groupSummary);
    row->addStretch(1);

    m_zoomLevel = new QLabel(header);
    m_zoomLevel->setObjectName(QStringLiteral("compareZoomLevel"));
    m_zoomLevel->setFont(ui::textStyleFont(ui::TextStyle::caption));
    ui::applySecondaryColor(m_zoomLevel);
    // With a fixed width and right alignment, the percentage stays against the zoom buttons and
    // its length does not alter the row's layout.
    m_zoomLevel->setFixedWidth(42);
    m_zoomLevel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(m_zoomLevel);
    m_zoomOut = makeSymbolButton(QStringLiteral("minus.magnifyingglass"), QStringLiteral("compareZoomOutButton"),
                                 QStringLiteral("Zoom out"), QStringLiteral("Zoom out"), header);
    connect(m_zoomOut, &QToolButton::clicked, this, &ABCompareView::zoomOut);
    row->addWidget(m_zoomOut);
    m_zoomIn = makeSymbolButton(QStringLiteral("plus.magnifyingglass"), QStringLiteral("compareZoomInButton"),
                                QStringLiteral("Zoom in"), QStringLiteral("Zoom in"), header);
    connect(m_zoomIn, &QToolButton::clicked, this, &ABCompareView::zoomIn);
    row->addWidget(m_zoomIn);
    // Created without text: refreshZoomControls() supplies the title, tooltip and accessibility
    // label, which all depend on whether the viewport is at fit.
    m_zoomToggle = tabFocused(new QPushButton(header), QStringLiteral("compareZoomToggleButton"), QString());
    connect(m_zoomToggle, &QPushButton::clicked, this, &ABCompareView::toggleZoom);
    row->addWidget(m_zoomToggle);
    return header;
}

QWidget *ABCompareView::buildPanes()
{
    auto *panes = new QWidget(m_pairPage);
    auto *row = new QHBoxLayout(panes);
    row->setContentsMargins(20, 16, 20, 0);
    row->setSpacing(16);
    m_paneA = new ComparePane(CompareSide::a, *m_viewport, panes);
    m_paneB = new ComparePane(CompareSide::b, *m_viewport, panes);
    for (ComparePane *pane : {m_paneA, m_paneB}) {
        // Pressing the media returns the focus to the key catcher, so the shortcuts work again
        // after a control was reached with Tab.
        connect(pane, &ComparePane::mediaPressed, this, &ABCompareView::focusKeyCatcher);
        // One braced list can hold both member pointers only because the two signals have the same
        // type; a signal with other parameters needs its own connect.
        for (const auto failed : {&ComparePane::openRefused, &ComparePane::revealFailed})
            connect(pane, failed, this, [this](const QString &message) { m_state.setLastError(message); });
    }
    row->addWidget(m_paneA, 1);
    row->addWidget(m_paneB, 1);
    // The panes take all the spare height of the column, so this is the floor they shrink to when
    // the window gets short.
    panes->setMinimumHeight(140);
    return panes;
}

QWidget *ABCompareView::buildBottom()
{
    auto *bottom = new QWidget(m_pairPage);
    auto *column = new QVBoxLayout(bottom);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    m_strip = new CompareDifferenceStrip(bottom);
    column->addWidget(m_strip);

    auto *bar = new QHBoxLayout;
    bar->setSpacing(10);
    bar->addStretch(1);
    m_keepA = makeActionButton(QStringLiteral("Keep A, quarantine B"), QStringLiteral("1.circle.fill"),
                               QStringLiteral("compareKeepAButton"), bottom);
    styleProminentButton(m_keepA);
    connect(m_keepA, &QPushButton::clicked, this, &ABCompareView::keepA);
    bar->addWidget(m_keepA);
    m_keepB = makeActionButton(QStringLiteral("Keep B, quarantine A"), QStringLiteral("2.circle.fill"),
                               QStringLiteral("compareKeepBButton"), bottom);
    connect(m_keepB, &QPushButton::clicked, this, &ABCompareView::keepB);
    bar->addWidget(m_keepB);
    m_skip = makeActionButton(QStringLiteral("Skip"), QStringLiteral("arrow.right"), QStringLiteral("compareSkipButton"),
                              bottom);
    connect(m_skip, &QPushButton::clicked, this, &ABCompareView::skip);
    bar->addWidget(m_skip);
    bar->addSpacing(8);
    // The title stays empty until refresh() fills in the number of challengers.
    m_quarantineRest = makeActionButton(QString(), QStringLiteral("archivebox"),
                                        QStringLiteral("compareQuarantineRestButton"), bottom);
    connect(m_quarantineRest, &QPushButton::clicked, this, &ABCompareView::quarantineRest);
    bar->addWidget(m_quarantineRest);
    bar->addStretch(1);
    column->addLayout(bar);
    column->addWidget(makeCompareKeyLegend(bottom));
    return bottom;
}

// Derived afresh on each call, so its indexes match the groups as they are now. Take a new pair
// after anything that may change the groups or the selection, and copy items that must outlast
// such a change.
ComparePair ABCompareView::pair() const
{
    return ComparePair::derive(m_state.reviewGroups(), m_groupID, m_challengerID);
}

const CompareViewport &ABCompareView::viewport() const
{
    return m_viewport->value();
}

// Goes through the shared model, whose changed signal brings the zoom label and buttons up to
// date; the same holds for the zoom methods below.
void ABCompareView::setViewport(const CompareViewport &viewport)
{
    m_viewport->setValue(viewport);
}

void ABCompareView::setSelection(const std::optional<QUuid> &groupID, const std::optional<QUuid> &challengerID)
{
    // An unchanged selection neither emits nor redraws. Callers that need a redraw regardless call
    // refresh() themselves.
    if (groupID == m_groupID && challengerID == m_challengerID)
        return;
    // Both ids are stored before the signal goes out, so a listener never sees the new group with
    // the old challenger.
    m_groupID = groupID;
    m_challengerID = challengerID;
    Q_EMIT selectionChanged();
    refresh();
}

// Brings the stored ids in line with the groups that exist now. The group becomes the one the
// derived pair holds, and the challenger is kept if it is still among that group's challengers.
// With challengers X, Y, Z and Y selected, losing X keeps Y, while losing Y selects X. Without a
// group both ids are cleared.
void ABCompareView::syncSelection()
{
    const ComparePair current = pair();
    if (!current.group) {
        setSelection(std::nullopt, std::nullopt);
        return;
    }
    std::optional<QUuid> challenger = m_challengerID;
    const bool stillChallenger = challenger && std::any_of(current.challengers.cbegin(), current.challengers.cend(),
                                                           [&](const core::MediaItem &item) { return item.id == *challenger; });
    if (!stillChallenger)
        challenger = current.challengers.isEmpty() ? std::nullopt : std::optional(current.challengers.first().id);
    setSelection(current.group->id, challenger);
}

// Starts the group at its first item that is not the keeper: items K, X, Y with keeper K give X. A
// group holding only its keeper gets no challenger.
void ABCompareView::selectGroup(const core::DuplicateGroup &group)
{
    std::optional<QUuid> challenger;
    for (const core::MediaItem &item : group.items) {
        if (item.id != group.keeperID) {
            challenger = item.id;
            break;
        }
    }
    setSelection(group.id, challenger);
    // Fits even when the selection did not change, for instance when the group chosen is the one
    // already shown; refresh() alone would keep the zoom then.
    fitViewport();
}

void ABCompareView::moveGroup(int step)
{
    const QList<core::DuplicateGroup> &groups = m_state.reviewGroups();
    if (groups.isEmpty())
        return;
    selectGroup(groups[wrappedIndex(pair().groupIndex, step, groups.size())]);
}

// Stays within the group. The viewport needs no explicit fit here, because refresh() fits it when
// it sees another challenger id.
void ABCompareView::moveChallenger(int step)
{
    const ComparePair current = pair();
    if (current.challengers.isEmpty())
        return;
    const qsizetype next = wrappedIndex(current.challengerIndex, step, current.challengers.size());
    setSelection(m_groupID, current.challengers[next].id);
}

// Walks through the challengers once and then leaves the group. With three of them, index 0 goes
// to 1 and 1 to 2; at 2 the test 3 < 3 fails and the next group is selected. Nothing is moved or
// marked.
void ABCompareView::skip()
{
    const ComparePair current = pair();
    if (!current.challengers.isEmpty() && current.challengerIndex + 1 < current.challengers.size())
        setSelection(m_groupID, current.challengers[current.challengerIndex + 1].id);
    else
        moveGroup(1);
}

void ABCompareView::runAction(qsizetype groupIndex, const std::function<QFuture<void>()> &action)
{
    // The first move decides the pair; a second press before it lands would act on a pair
    // that is about to change (a double "2" would quarantine both files).
    m_actionInFlight = true;
    // Remembered for the groups-changed handler, which may find the group gone before the future
    // finishes.
    m_actionGroupIndex = groupIndex;
    // Disables the action buttons before the action starts.
    refresh();
    // Owned by the view, so if the view is destroyed first the watcher goes with it and
    // finishAction() is not called.
    auto *watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, groupIndex] {
        watcher->deleteLater();
        finishAction(groupIndex);
    });
    // Set after the connection is made, so that a future that finishes at once is still noticed.
    watcher->setFuture(action());
}

void ABCompareView::keepA()
{
    const ComparePair current = pair();
    // The flag is tested here as well as in the buttons' enabled state, because handleKey() calls
    // this method directly and a disabled button does not stop a key.
    if (m_actionInFlight || !current.isShown())
        return;
    const core::MediaItem b = *current.challenger;
    const core::MediaItem a = current.group->keeper();
    runAction(current.groupIndex, [this, a, b] { return m_state.quarantineItem(b, kConfirmedReason, a); });
}

void ABCompareView::keepB()
{
    const ComparePair current = pair();
    if (m_actionInFlight || !current.isShown())
        return;
    // Both items are copied before setKeeper(), after which the group's keeper is no longer A.
    const core::MediaItem a = current.group->keeper();
    const core::MediaItem b = *current.challenger;
    // B shows as the keeper at once; A leaves when its move lands.
    m_actionInFlight = true;
    // The flag is already up at this point, so a group change reported during this call does not
    // run syncSelection(). That would find B missing from the challengers, now that it is the
    // keeper, and select another item.
    m_state.setKeeper(current.group->id, b.id, false);
    runAction(current.groupIndex, [this, a, b] { return m_state.quarantineItem(a, kConfirmedReason, b); });
}

void ABCompareView::quarantineRest()
{
    const ComparePair current = pair();
    if (m_actionInFlight || !current.isShown())
        return;
    const core::DuplicateGroup group = *current.group;
    runAction(current.groupIndex, [this, group] { return m_state.quarantineDuplicates(group); });
}

// Chooses what to show from the groups that are left, not from the future's result. A group still
// listed stays selected, with its next valid challenger; this also covers a user who went to
// another group while the move ran. Otherwise the group now at the old position is selected.
void ABCompareView::finishAction(qsizetype groupIndex)
{
    // Cleared before any redraw below, or the action buttons would stay disabled.
    m_actionInFlight = false;
    if (isGroupListed(m_groupID))
        syncSelection();
    else
        selectGroupAt(groupIndex);
    refresh();
    // Emitted last, when the selection and the widgets have settled.
    Q_EMIT actionFinished();
}

// False for an empty id, so having no selection counts as a vanished group.
bool ABCompareView::isGroupListed(const std::optional<QUuid> &groupID) const
{
    const QList<core::DuplicateGroup> &groups = m_state.reviewGroups();
    return groupID && std::any_of(groups.cbegin(), groups.cend(),
                                  [&](const core::DuplicateGroup &g) { return g.id == *groupID; });
}

// Takes an index from before the list shrank. With four groups, resolving index 1 shows the group
// that moved up to 1; resolving index 3 leaves three groups, and the clamp to 2 shows the last
// one.
void ABCompareView::selectGroupAt(qsizetype groupIndex)
{
    const QList<core::DuplicateGroup> &groups = m_state.reviewGroups();
    if (groups.isEmpty())
        setSelection(std::nullopt, std::nullopt);
    else
        selectGroup(groups[std::clamp<qsizetype>(groupIndex, 0, groups.size() - 1)]);
}

void ABCompareView::fitViewport()
{
    m_viewport->setValue(m_viewport->value().fitted());
}

void ABCompareView::zoomIn()
{
    m_viewport->setValue(m_viewport->value().zoomedIn());
}

void ABCompareView::zoomOut()
{
    m_viewport->setValue(m_viewport->value().zoomedOut());
}

void ABCompareView::toggleZoom()
{
    m_viewport->setValue(m_viewport->value().toggled());
}

void ABCompareView::focusKeyCatcher()
{
    m_keyCatcher->takeFocus();
}

void ABCompareView::handleKey(CompareKey key)
{
    // With the empty page showing there is no pair to act on, so every key is ignored.
    if (!pair().isShown())
        return;
    switch (key) {
    case CompareKey::keepA:
        return keepA();
    case CompareKey::keepB:
        return keepB();
    case CompareKey::skip:
        return skip();
    case CompareKey::nextPair:
        return moveChallenger(1);
    case CompareKey::previousPair:
        return moveChallenger(-1);
    case CompareKey::nextGroup:
        return moveGroup(1);
    case CompareKey::previousGroup:
        return moveGroup(-1);
    case CompareKey::toggleZoom:
        return toggleZoom();
    case CompareKey::quarantineRest:
        return quarantineRest();
    }
}

// Settles the ids before the view is seen, then takes the focus so the shortcuts work without a
// first click.
void ABCompareView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    syncSelection();
    focusKeyCatcher();
}

void ABCompareView::mousePressEvent(QMouseEvent *event)
{
    // A click that no control took gives the keys back to the comparison.
    focusKeyCatcher();
    QWidget::mousePressEvent(event);
}

// Redraws everything from the derived pair and leaves the selected ids alone, so it can be called
// at any time, including from setSelection().
void ABCompareView::refresh()
{
    const ComparePair current = pair();
    if (!current.isShown()) {
        m_pages->setCurrentWidget(m_emptyPage);
        // Forgetting the shown ids makes the next pair start fitted, even if it is the same one
        // coming back.
        m_shownChallengerID.reset();
        m_shownKeeperID.reset();
        return;
    }
    m_pages->setCurrentWidget(m_pairPage);
    const core::DuplicateGroup &group = *current.group;
    const core::MediaItem &keeper = group.keeper();
    const core::MediaItem &challenger = *current.challenger;
    // Zoom and position survive a redraw of the same pair and are reset once either side changes.
    // A new keeper counts too, so keepB() also brings the view back to fit.
    if (m_shownChallengerID != challenger.id || m_shownKeeperID != group.keeperID) {
        m_shownChallengerID = challenger.id;
        m_shownKeeperID = group.keeperID;
        fitViewport();
    }

    const qsizetype groupCount = m_state.reviewGroups().size();
    m_previousGroup->setEnabled(groupCount >= 2);
    m_nextGroup->setEnabled(groupCount >= 2);
    // Indexes count from zero and the labels from one: index 0 among three groups reads "Group 1
    // of 3".
    m_groupPosition->setText(tr("Group %1 of %2").arg(current.groupIndex + 1).arg(groupCount));
    // Adds up the sizes of the group's extras: 4,000,000 and 1,500,000 bytes give 5,500,000. The
    // sum is 64-bit, as a few large videos can exceed 32 bits.
    int64_t reclaimable = 0;
    for (const core::MediaItem &extra : group.extras())
        reclaimable += extra.byteSize;
    m_groupSummary->setText(
        tr("%1 files · %2 reclaimable").arg(group.items.size()).arg(platform::formatByteCount(reclaimable)));

    // The keeper flag is worked out from the ids on both sides, so it follows keeperID and not the
    // pane's position.
    m_paneA->setItem(keeper, keeper.id == group.keeperID, QString());
    m_paneB->setItem(challenger, challenger.id == group.keeperID,
                     tr("Candidate %1 of %2").arg(current.challengerIndex + 1).arg(current.challengers.size()));

    // Only the three actions that move files are held back; skipping and changing groups remain
    // possible while a move runs.
    m_keepA->setEnabled(!m_actionInFlight);
    m_keepB->setEnabled(!m_actionInFlight);
    m_quarantineRest->setEnabled(!m_actionInFlight);
    // With a single challenger this button would do the same as keeping A, so it appears from two
    // upwards.
    m_quarantineRest->setVisible(current.challengers.size() >= 2);
    m_quarantineRest->setText(tr("Keep A, quarantine all %1").arg(current.challengers.size()));
    ui::setAccessibilityLabel(m_quarantineRest, m_quarantineRest->text());

    // refresh() runs on every group change, and this key keeps it from requesting the same
    // metadata each time. The order of the ids matters: A and B trading places makes a new key and
    // a new request.
    const QString pairKey = keeper.id.toString() + QLatin1Char('|') + challenger.id.toString();
    if (pairKey != m_metadataPairKey) {
        m_metadataPairKey = pairKey;
        m_metadata.load(keeper.path, metadataSource(keeper.kind));
        m_metadata.load(challenger.path, metadataSource(challenger.kind));
    }
    // Runs on every refresh with whatever the cache holds by now; entries that arrive later come
    // in through entriesChanged.
    refreshRows(current);
    refreshZoomControls();
}

void ABCompareView::refreshRows(const ComparePair &current)
{
    // Metadata may arrive after the last pair is gone, when there is no keeper or challenger to
    // read.
    if (!current.isShown())
        return;
    const core::MediaItem &a = current.group->keeper();
    const core::MediaItem &b = *current.challenger;
    m_strip->setRows(differenceRows(a, m_metadata.entry(a.path), b, m_metadata.entry(b.path)));
}

void ABCompareView::refreshZoomControls()
{
    const CompareViewport &viewport = m_viewport->value();
    // Rounded to a whole percent: 66.7 shows as "67%".
    m_zoomLevel->setText(QString::asprintf("%.0f%%", viewport.zoomPercent()));
    m_zoomOut->setEnabled(viewport.scale > 1.0);
    // The toggle names what a press will do, not the current state: at fit it offers "1:1",
    // otherwise "Fit".
    const bool atFit = viewport.isAtFit();
    m_zoomToggle->setText(atFit ? QStringLiteral("1:1") : QStringLiteral("Fit"));
    m_zoomToggle->setToolTip(atFit ? QStringLiteral("Pixel peep at actual size (Z)")
                                   : QStringLiteral("Fit both photos (Z)"));
    // Reads the text back, so it has to follow setText().
    ui::setAccessibilityLabel(m_zoomToggle, m_zoomToggle->text());
}

} // namespace vellomar::duplicates
