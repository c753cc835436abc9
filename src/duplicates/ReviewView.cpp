/*
 * Shows the near-duplicate groups as a card list or a comparison of two files, and an empty page
 * when there are none. A change of the groups runs refresh, which calls refreshMode and through it
 * showComparison; a change of mode enters at refreshMode. The raw mode and whether groups exist
 * decide what is visible. The comparison exists only while shown, so the chosen pair is kept here
 * as two identifiers and handed to the next one. Both layouts share a single header, which moves
 * between them.
 */
#include "duplicates/ReviewView.h"

#include "duplicates/ABCompareView.h"
#include "duplicates/GroupsEmptyPage.h"

#include "platform/ByteCountText.h"
#include "duplicates/GroupCardList.h"
#include "duplicates/ReviewMode.h"
#include "duplicates/ScreenParts.h"
#include "ui/Accessibility.h"
#include "state/AppState.h"
#include "ui/EmptyStateView.h"
#include "media/MediaMetadataCache.h"
#include "ui/SectionHelpSheet.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vellomar::duplicates {

const QList<ui::SectionHelpTopic> &ReviewView::helpTopics()
{
    static const QList<ui::SectionHelpTopic> topics = {
        {QStringLiteral("Why Review exists"),
         QStringLiteral("Near-duplicate photos look similar but aren\u2019t byte-identical. You decide.")},
        {QStringLiteral("Confirm first"),
         QStringLiteral("Pick the keeper, then quarantine extras. Nothing moves until you act.")},
        {QStringLiteral("Compare vs List"),
         QStringLiteral("Compare puts two files face to face at full size \u2014 A is the keeper, B is the candidate. "
                        "List stacks every group if you\u2019d rather scan quickly.")},
        {QStringLiteral("Bigger than a thumbnail"),
         QStringLiteral("Zoom or pinch either photo and both move together, so you are always looking at the same "
                        "corner of the same shot. Z jumps between Fit and 100% pixels.")},
        {QStringLiteral("Read the differences"),
         QStringLiteral("The strip between the panes compares dimensions, file size, format, camera, dates, and "
                        "whether the name looks like a copy. The better side is highlighted.")},
        {QStringLiteral("Keyboard"),
         QStringLiteral("1 keeps A, 2 keeps B, S skips, Q quarantines every other file in the group. \u2190 \u2192 "
                        "walk the candidates; Alt+\u2190 Alt+\u2192 jump between groups.")},
        {QStringLiteral("What won\u2019t appear"),
         QStringLiteral("Videos and audio only show here if they were routed by a File rule.")},
        {QStringLiteral("After quarantine"), QStringLiteral("Restore from Quarantine if you change your mind.")},
    };
    return topics;
}

ReviewView::ReviewView(app::AppState &state, QWidget *parent) : QWidget(parent), m_state(state)
{
    auto *outer = makeScreenLayout(this);
    const ScreenHeader screenHeader = makeScreenHeader(QStringLiteral("Review"), QStringLiteral("reviewSubtitle"));
    QWidget *header = screenHeader.widget;
    QHBoxLayout *headerRow = screenHeader.row;
    QVBoxLayout *titles = screenHeader.titles;
    m_subtitle = screenHeader.subtitle;
    headerRow->addLayout(titles);
    headerRow->addStretch(1);

    // A segmented "View" picker: one exclusive button per mode, in the modes' order.
    auto *picker = new QWidget(header);
    ui::setAccessibilityIdentifier(picker, QStringLiteral("reviewModePicker"));
    ui::setAccessibilityLabel(picker, QStringLiteral("View"));
    picker->setMaximumWidth(180);
    auto *segments = new QHBoxLayout(picker);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    m_modeButtons = new QButtonGroup(picker);
    // Exclusive also means that a click on the checked segment leaves it checked, so one mode
    // stays marked.
    m_modeButtons->setExclusive(true);
    for (ReviewMode mode : kAllReviewModes) {
        auto *segment = new QPushButton(pickerTitle(mode), picker);
        segment->setObjectName(QStringLiteral("reviewModeSegment"));
        segment->setProperty("modeRaw", rawValue(mode));
        segment->setCheckable(true);
        segment->setToolTip(pickerTooltip(mode));
        // A click chooses the mode without taking the keyboard: the comparison's keys stay
        // with it. Tab still reaches the picker.
        segment->setFocusPolicy(Qt::TabFocus);
        segments->addWidget(segment);
        m_modeButtons->addButton(segment);
        connect(segment, &QPushButton::clicked, this, [this, mode] {
            // This changes the layout before it returns: for List m_compare is null by the test
            // below, and for Compare it has been made if there are groups.
            setModeRaw(rawValue(mode));
            // Choosing Compare, even while it shows, hands the keys to the comparison.
            if (m_compare)
                m_compare->focusKeyCatcher();
        });
    }
    headerRow->addWidget(picker, 0, Qt::AlignTop);
    headerRow->addWidget(
        new ui::SectionHelpButton(QStringLiteral("reviewHelpButton"), [this] { showHelp(); }, header), 0,
        Qt::AlignTop);

    // The false makes this the near-duplicate list, so the cards' actions apply to the review
    // groups. The header starts out here, even if the comparison is shown first.
    m_list = new GroupCardList(state, false, header, this);
    m_list->setObjectName(QStringLiteral("reviewGroupList"));
    outer->addWidget(m_list, 1);

    // The compare layout: the same header over the comparison, which fills the rest.
    m_compareColumn = new QWidget(this);
    m_compareColumn->setObjectName(QStringLiteral("reviewCompareLayout"));
    auto *compareLayout = new QVBoxLayout(m_compareColumn);
    compareLayout->setContentsMargins(0, 0, 0, 0);
    compareLayout->setSpacing(0);
    // Empty until showComparison moves the header in. Its place as item 0 of the column matters,
    // because the comparison is addressed as item 1.
    m_compareHeaderSlot = new QVBoxLayout;
    m_compareHeaderSlot->setContentsMargins(24, 24, 24, 12);
    compareLayout->addLayout(m_compareHeaderSlot);
    m_compareColumn->hide();
    outer->addWidget(m_compareColumn, 1);

    // Serves as the message before and after a scan, so here the action button alone tells an
    // empty library from a scanned one.
    const QString emptyMessage = QStringLiteral("Near-duplicate photos (similar look, different bytes) show up here. "
                                                "Videos and audio only appear when they are exact matches.");
    // The help button is made without a parent, as the page makes itself the parent in its
    // constructor.
    m_emptyPage = new GroupsEmptyPage(
        state, {QStringLiteral("eye"), QStringLiteral("Nothing to review"), emptyMessage, emptyMessage},
        new ui::SectionHelpButton(QStringLiteral("reviewHelpButton"), [this] { showHelp(); }, nullptr), this);
    outer->addWidget(m_emptyPage, 1);

    new ui::UITestProbe(QStringLiteral("reviewView"), this);

    // Only what the screen shows redraws it: scan and bulk progress never touch the cards.
    connect(&m_state, &app::AppState::reviewGroupsChanged, this, &ReviewView::refresh);
    // Apart from the groups, the screen uses the library just to choose the empty page's variant,
    // so this change need not touch the cards.
    connect(&m_state, &app::AppState::libraryChanged, this, &ReviewView::refreshEmptyPage);
    refresh();
}

void ReviewView::setModeRaw(const QString &raw)
{
    if (raw == m_modeRaw)
        return;
    // Kept as given, even if it names no mode; refreshMode decides what to show for it.
    m_modeRaw = raw;
    refreshMode();
}

bool ReviewView::isHelpShown() const
{
    return m_helpSheet && m_helpSheet->isVisible();
}

void ReviewView::showHelp()
{
    presentHelpSheet(m_helpSheet, this, QStringLiteral("How Review works"), helpTopics(), QStringLiteral("review"));
}

void ReviewView::refreshMode()
{
    // A raw value that names no mode is shown as the comparison.
    const ReviewMode mode = reviewModeFromRawValue(m_modeRaw).value_or(ReviewMode::compare);
    // An exclusive group ignores the unchecking of its checked button. Going from List to Compare,
    // the call for List does nothing, and checking Compare then unchecks List.
    for (QAbstractButton *segment : m_modeButtons->buttons())
        segment->setChecked(segment->property("modeRaw").toString() == rawValue(mode));
    // Without groups there is nothing to compare, but m_modeRaw stays as it was, so the comparison
    // comes back by itself once groups arrive.
    showComparison(mode == ReviewMode::compare && !m_state.reviewGroups().isEmpty());
}

void ReviewView::showComparison(bool shown)
{
    // Set on every call, before the early return: the groups can go from none to some in List
    // mode, where m_compare is null before and after.
    m_list->setVisible(!shown && !m_state.reviewGroups().isEmpty());
    m_compareColumn->setVisible(shown);
    // m_compare doubles as the record of what is shown. If the answer has not changed, the
    // existing comparison stays, and its zoom with it.
    if (shown == (m_compare != nullptr))
        return;
    if (!shown) {
        // Leaving the comparison drops its zoom; the pair stays in the two identifiers.
        delete m_compare;
        // The test above and the segment clicks go by this null.
        m_compare = nullptr;
        // The header still sits in the compare column, which is hidden by now, so the list has to
        // take it back.
        m_list->adoptHeader();
        return;
    }
    // Adding the header to a layout of the compare column also makes it a child of that column,
    // which takes it out of the list.
    m_compareHeaderSlot->addWidget(m_list->header());
    m_list->header()->show(); // a moved widget would otherwise show only on the next event loop pass
    m_compare = new ABCompareView(m_state, media::MediaMetadataCache::shared(), m_compareGroupID,
                                  m_compareChallengerID, m_compareColumn);
    // The identifiers are copied out at each change, because the comparison that holds them is
    // deleted when the user leaves it.
    connect(m_compare, &ABCompareView::selectionChanged, this, [this] {
        m_compareGroupID = m_compare->groupID();
        m_compareChallengerID = m_compare->challengerID();
    });
    m_compareColumn->layout()->addWidget(m_compare);
    // Stretch is set by position: item 0 is the header slot, item 1 the comparison, which gets the
    // spare height. Deleting a comparison removes its item, so the next one is item 1 again.
    static_cast<QVBoxLayout *>(m_compareColumn->layout())->setStretch(1, 1);
    m_compare->show();
}

void ReviewView::refresh()
{
    refreshMode();
    const QList<core::DuplicateGroup> &groups = m_state.reviewGroups();
    m_emptyPage->setVisible(groups.isEmpty());
    // Called whichever layout is visible: the list reads the groups in place and must be given
    // them again after every change.
    showGroups(*this, *m_list, *m_subtitle,
               QStringLiteral("Similar photos \u00B7 confirm before removing \u00B7 %1 reclaimable")
                   .arg(platform::formatByteCount(m_state.reviewReclaimableBytes())),
               groups, *m_emptyPage, m_state.library().isEmpty());
}

void ReviewView::refreshEmptyPage()
{
    // The qualified name is needed, since inside the class this method hides the free function of
    // the same name.
    duplicates::refreshEmptyPage(*m_emptyPage, m_state.reviewGroups().isEmpty(), m_state.library().isEmpty());
}

} // namespace vellomar::duplicates
