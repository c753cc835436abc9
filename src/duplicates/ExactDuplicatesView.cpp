/*
 * Assembles the exact-duplicates screen and keeps it in step with AppState through signals. The
 * constructor builds the header, the card list and the empty page once; refresh then shows either
 * the list or the page, depending on whether groups remain. The screen stores no groups of its own
 * but reads them from AppState at each redraw. Clicks on cards go from GroupCardList straight to
 * AppState, and the screen redraws on exactGroupsChanged rather than on the click.
 */
#include "duplicates/ExactDuplicatesView.h"

#include "duplicates/GroupsEmptyPage.h"

#include "platform/ByteCountText.h"
#include "duplicates/GroupCardList.h"
#include "duplicates/ScreenParts.h"
#include "state/AppState.h"
#include "ui/EmptyStateView.h"
#include "ui/SectionHelpSheet.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vellomar::duplicates {

// The list is built on the first call and lives until the process ends, so the returned reference
// stays valid for callers.
const QList<ui::SectionHelpTopic> &ExactDuplicatesView::helpTopics()
{
    static const QList<ui::SectionHelpTopic> topics = {
        {QStringLiteral("What you see"), QStringLiteral("Groups of files with the same content hash \u2014 100% identical.")},
        {QStringLiteral("Keep one"),
         QStringLiteral("Vellomar picks a keeper. Change it anytime, then quarantine the extras.")},
        {QStringLiteral("Auto-clean"),
         QStringLiteral("When enabled in Settings, new exact matches go straight to Quarantine.")},
        {QStringLiteral("Not permanent"),
         QStringLiteral("Quarantine is reversible. Empty Quarantine only if you\u2019re sure.")},
    };
    return topics;
}

ExactDuplicatesView::ExactDuplicatesView(app::AppState &state, QWidget *parent) : QWidget(parent), m_state(state)
{
    auto *outer = makeScreenLayout(this);
    const ScreenHeader screenHeader = makeScreenHeader(QStringLiteral("Exact duplicates"), QStringLiteral("exactSubtitle"));
    QWidget *header = screenHeader.widget;
    QHBoxLayout *headerRow = screenHeader.row;
    QVBoxLayout *titles = screenHeader.titles;
    m_subtitle = screenHeader.subtitle;
    m_autoCleanLine = new QLabel(
        QStringLiteral("Auto-clean is on \u2014 new exact matches go to Quarantine, not Trash."), header);
    m_autoCleanLine->setObjectName(QStringLiteral("exactAutoCleanLine"));
    m_autoCleanLine->setFont(ui::textStyleFont(ui::TextStyle::caption));
    {
        QPalette palette = m_autoCleanLine->palette();
        palette.setColor(QPalette::WindowText, ui::color::appAccent());
        m_autoCleanLine->setPalette(palette);
    }
    titles->addWidget(m_autoCleanLine);
    headerRow->addLayout(titles);
    headerRow->addStretch(1);
    headerRow->addWidget(
        new ui::SectionHelpButton(QStringLiteral("exactHelpButton"), [this] { showHelp(); }, header), 0,
        Qt::AlignTop);

    // GroupCardList moves the header into its own viewport, so it scrolls with the cards and is
    // not added to the outer layout here. The true selects exact cards and actions.
    m_list = new GroupCardList(state, true, header, this);
    m_list->setObjectName(QStringLiteral("exactGroupList"));
    outer->addWidget(m_list, 1);

    // The page gets a help button of its own; both buttons call showHelp and so share one sheet.
    m_emptyPage = new GroupsEmptyPage(
        state,
        {QStringLiteral("checkmark.seal"), QStringLiteral("No exact duplicates"),
         QStringLiteral("Scan a folder to find byte-identical photos, videos, and audio."),
         QStringLiteral("Nothing byte-identical left. Exact matches are 100% confident.")},
        new ui::SectionHelpButton(QStringLiteral("exactHelpButton"), [this] { showHelp(); }, nullptr), this);
    outer->addWidget(m_emptyPage, 1);

    new ui::UITestProbe(QStringLiteral("exactDuplicatesView"), this);

    // Only what the screen shows redraws it: scan and bulk progress never touch the cards.
    connect(&m_state, &app::AppState::exactGroupsChanged, this, &ExactDuplicatesView::refresh);
    connect(&m_state, &app::AppState::libraryChanged, this, &ExactDuplicatesView::refreshEmptyPage);
    connect(&m_state, &app::AppState::autoCleanExactChanged, this,
            [this] { m_autoCleanLine->setVisible(m_state.autoCleanExact()); });
    // The signals report later changes only, so the line's visibility and the groups are both set
    // once by hand. This comes last because refresh uses the list, the subtitle and the empty
    // page.
    m_autoCleanLine->setVisible(m_state.autoCleanExact());
    refresh();
}

bool ExactDuplicatesView::isHelpShown() const
{
    // The QPointer turns null when the sheet is destroyed, so it is tested before use.
    return m_helpSheet && m_helpSheet->isVisible();
}

void ExactDuplicatesView::showHelp()
{
    presentHelpSheet(m_helpSheet, this, QStringLiteral("How Exact works"), helpTopics(), QStringLiteral("exact"));
}

void ExactDuplicatesView::refresh()
{
    // Bound by reference because GroupCardList::setGroups keeps the address of the list it is
    // given; a local copy would leave that pointer dangling once this method returns.
    const QList<core::DuplicateGroup> &groups = m_state.exactGroups();
    const bool listShown = !groups.isEmpty();
    m_list->setVisible(listShown);
    m_emptyPage->setVisible(!listShown);
    showGroups(*this, *m_list, *m_subtitle,
               QStringLiteral("Same content hash \u00B7 %1 reclaimable")
                   .arg(platform::formatByteCount(m_state.exactReclaimableBytes())),
               groups, *m_emptyPage, m_state.library().isEmpty());
}

void ExactDuplicatesView::refreshEmptyPage()
{
    // The namespace is spelled out because this method's own name hides the free function it
    // calls.
    duplicates::refreshEmptyPage(*m_emptyPage, m_state.exactGroups().isEmpty(), m_state.library().isEmpty());
}

} // namespace vellomar::duplicates
