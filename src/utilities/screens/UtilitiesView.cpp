/*
 * Builds the Utilities screen once and then redraws it from one UtilitySession. Clicks on cards
 * and buttons call the session; its signals come back to refreshShell, refreshRing and
 * refreshResults, which read the session afresh and keep no copy of its results. The results area
 * holds one pane at a time, swapped through setResultsPane, while the stability and items panes
 * are updated in place as long as they are shown. The refreshers use the widgets unchecked, so the
 * constructor builds both columns before it connects or refreshes anything.
 */
#include "utilities/screens/UtilitiesView.h"

#include "stability/StabilityMonitorController.h"
#include "ui/Accessibility.h"
#include "ui/ScreenStyle.h"
#include "ui/Theme.h"
#include "ui/SectionHelpSheet.h"
#include "utilities/ReportFileAnalysis.h"
#include "utilities/UtilitySession.h"
#include "utilities/screens/MemoryDiskStoragePanes.h"
#include "utilities/screens/OrbitProgressView.h"
#include "utilities/screens/StabilityPanes.h"
#include "utilities/screens/UtilitiesRouting.h"
#include "utilities/screens/UtilityItemsList.h"
#include "utilities/screens/UtilityPaneParts.h"
#include "utilities/screens/UtilityToolCard.h"
#include "utilities/screens/UtilityToolPresentation.h"

#include <QButtonGroup>
#include <QResizeEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace vellomar::utilities {
namespace {

// Side of the ring in pixels. placeRunHeader counts with it too, so the ring and the choice of
// layout change together.
constexpr int kRingSide = 220;

// The returned area has no parent until a layout takes it, while the area owns `content` from
// setWidget on.
QScrollArea *makeScrollArea(QWidget *content)
{
    auto *area = new QScrollArea;
    area->setWidget(content);
    // The content follows the viewport's width. With the horizontal bar switched off, content
    // wider than the viewport would be cut with no way to scroll to it.
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui::applyWindowBackground(area->viewport());
    ui::applyWindowBackground(content);
    return area;
}

} // namespace

// The session is made first and gets the same monitor. m_monitor is a guarded pointer, so it turns
// null if the monitor is destroyed before the screen.
UtilitiesView::UtilitiesView(stability::StabilityMonitorController *monitor, QWidget *parent,
                             UtilityEngineSettings settings)
    : QWidget(parent), m_session(std::make_unique<UtilitySession>(std::move(settings), monitor)), m_monitor(monitor)
{
    setObjectName(QStringLiteral("utilitiesView"));
    ui::applyWindowBackground(this);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QWidget *tools = makeToolColumn();
    // This width plus the one-pixel divider is the 281 that placeRunHeader subtracts; change them
    // together.
    tools->setFixedWidth(280);
    layout->addWidget(tools);
    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setStyleSheet(QStringLiteral("color: %1;").arg(ui::cssColor(ui::color::subtleFill())));
    layout->addWidget(divider);
    QScrollArea *work = makeScrollArea(makeWorkArea());
    work->setObjectName(QStringLiteral("utilitiesWorkArea"));
    work->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    layout->addWidget(work, 1);
    new ui::UITestProbe(QStringLiteral("utilitiesView"), this);

    UtilitySession *session = m_session.get();
    // Progress redraws the ring alone. Sending it through refreshResults as well would rebuild
    // panes such as the storage one at each step of a scan.
    connect(session, &UtilitySession::progressChanged, this, &UtilitiesView::refreshRing);
    // The braces form an initializer list, which needs one common type, so a signal with other
    // parameters cannot join this loop and needs its own connect.
    for (const auto signal : {&UtilitySession::reportChanged, &UtilitySession::isBusyChanged,
                              &UtilitySession::selectedKindChanged, &UtilitySession::listQueryChanged,
                              &UtilitySession::downloadsAgeChanged, &UtilitySession::diskAnalysisScannedAtChanged}) {
        connect(session, signal, this, [this] {
            refreshShell();
            refreshResults();
        });
    }
    // Without a monitor there is nothing to listen to, and StabilityPanes is later handed a null
    // pointer.
    if (m_monitor) {
        // Switching the monitor on or off may call for a new scan, so it goes through
        // monitorSwitched; a pause or a login item message needs just a redraw.
        connect(m_monitor, &stability::StabilityMonitorController::isMonitoringChanged, this,
                &UtilitiesView::monitorSwitched);
        connect(m_monitor, &stability::StabilityMonitorController::isPausedChanged, this,
                &UtilitiesView::refreshResults);
        connect(m_monitor, &stability::StabilityMonitorController::loginItemMessageChanged, this,
                &UtilitiesView::refreshResults);
    }
    // The session has signalled nothing to this screen yet, so the first drawing is asked for
    // here.
    refreshShell();
    refreshRing();
    refreshResults();
}

UtilitiesView::~UtilitiesView()
{
    // The session goes first, while the widgets its signals reach still exist.
    disconnect(m_session.get(), nullptr, this, nullptr);
    // reset() empties the pointer before it deletes the session. A refresher run by a signal from
    // the dying session would then dereference null, which is why the disconnect stands before it.
    m_session.reset();
}

// The title and the promise stay in place above, and the cards alone scroll. It also fills
// m_cards, which refreshShell walks.
QWidget *UtilitiesView::makeToolColumn()
{
    auto *column = new QWidget;
    ui::applyWindowBackground(column);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(20, 24, 20, 0);
    header->addWidget(makeText(QStringLiteral("Utilities"), ui::TextStyle::largeTitle, Tone::primary, false, QFont::Bold));
    header->addStretch(1);
    header->addWidget(new ui::SectionHelpButton(QStringLiteral("utilitiesHelpButton"), [this] { showHelp(); }));
    layout->addLayout(header);

    QLabel *promise = makeText(
        QStringLiteral("Separate from duplicate cleanup. User-space only — no fake RAM or reserved-space reclaim claims."),
        ui::TextStyle::caption, Tone::secondary, true);
    promise->setContentsMargins(20, 0, 20, 0);
    layout->addWidget(promise);

    auto *cards = new QWidget;
    auto *cardColumn = new QVBoxLayout(cards);
    cardColumn->setContentsMargins(16, 16, 16, 16);
    cardColumn->setSpacing(10);
    for (const UtilityKind kind : allUtilityKinds()) {
        auto *card = new UtilityToolCard(kind, cards);
        // The click just asks the session. The card is marked as shown in refreshShell, once
        // selectedKindChanged arrives, so the marked card and the session's tool cannot drift
        // apart.
        connect(card, &QAbstractButton::clicked, this, [this, kind] { m_session->select(kind); });
        cardColumn->addWidget(card);
        // The list does not own the cards; their parent widget does.
        m_cards.append(card);
    }
    cardColumn->addStretch(1);
    layout->addWidget(makeScrollArea(cards), 1);
    return column;
}

QWidget *UtilitiesView::makeWorkArea()
{
    auto *area = new QWidget;
    auto *layout = new QVBoxLayout(area);
    layout->setContentsMargins(28, 28, 28, 32);
    layout->setSpacing(24);
    layout->addWidget(makeRunHeader());
    // Stays empty until setResultsPane adds the first pane. The stretch after it takes the spare
    // height, so a short pane sits right under the header.
    m_resultsColumn = new QVBoxLayout;
    m_resultsColumn->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_resultsColumn);
    layout->addStretch(1);
    return area;
}

// Creates the ring, the titles, the age picker, the four buttons and the note. Texts, visibility
// and enabled states are left to refreshShell.
QWidget *UtilitiesView::makeRunHeader()
{
    auto *header = new QWidget;
    // A plain QBoxLayout, since placeRunHeader turns its direction between a row and a column.
    auto *row = new QBoxLayout(QBoxLayout::LeftToRight, header);
    m_headerRow = row;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(28);
    m_orbit = new OrbitProgressView(kRingSide, header);
    row->addWidget(m_orbit, 1, Qt::AlignTop | Qt::AlignHCenter);

    auto *side = new QWidget(header);
    m_headerSide = side;
    // Its width follows the room on screen, never its texts, so the buttons stay put when the
    // note or a title changes.
    side->setMaximumWidth(360);
    side->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // With the size hint ignored, the two bounds decide: the side gets between 240 and 360 pixels.
    // placeRunHeader reads this minimum back.
    side->setMinimumWidth(240);
    auto *column = new QVBoxLayout(side);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    m_toolTitle = makeText({}, ui::TextStyle::title2, Tone::primary, false, QFont::DemiBold);
    m_toolTitle->setObjectName(QStringLiteral("utilityToolTitle"));
    m_toolSubtitle = makeText({}, ui::TextStyle::body, Tone::secondary, true);
    column->addWidget(m_toolTitle);
    column->addWidget(m_toolSubtitle);

    m_agePicker = new QWidget(side);
    ui::setAccessibilityIdentifier(m_agePicker, QStringLiteral("downloadsAgePicker"));
    m_agePicker->setAccessibleName(QStringLiteral("Age"));
    auto *segments = new QHBoxLayout(m_agePicker);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    m_ageButtons = new QButtonGroup(m_agePicker);
    m_ageButtons->setExclusive(true);
    for (const DownloadsAgeFilter age : allDownloadsAgeFilters()) {
        auto *segment = new QPushButton(label(age), m_agePicker);
        segment->setCheckable(true);
        segment->setObjectName(QStringLiteral("downloadsAge_%1").arg(days(age)));
        // The button's id is its number of days. idClicked hands that number back for
        // downloadsAgeFilterFromDays, and refreshShell finds the button by it, so each filter
        // needs a different number.
        m_ageButtons->addButton(segment, days(age));
        segments->addWidget(segment);
    }
    // idClicked comes from clicks and not from setChecked, so refreshShell can check a segment
    // without writing the age back to the session.
    connect(m_ageButtons, &QButtonGroup::idClicked, this, [this](int id) {
        if (const auto age = downloadsAgeFilterFromDays(id))
            m_session->setDownloadsAge(*age);
    });
    segments->addStretch(1);
    column->addWidget(m_agePicker);

    auto *bar = new QHBoxLayout;
    bar->setSpacing(10);
    m_allowAccess = new QPushButton(side);
    m_allowAccess->setObjectName(QStringLiteral("utilityJunkAllowAccessButton"));
    m_scan = new QPushButton(side);
    m_scan->setObjectName(QStringLiteral("utilityScanButton"));
    m_clean = new QPushButton(side);
    m_clean->setObjectName(QStringLiteral("utilityCleanButton"));
    m_cancel = new QPushButton(QStringLiteral("Cancel"), side);
    m_cancel->setObjectName(QStringLiteral("utilityCancelButton"));
    m_allowAccess->setStyleSheet(ui::prominentButtonStyleSheet(QStringLiteral("3px 12px")));
    connect(m_allowAccess, &QPushButton::clicked, this, [this] { m_session->requestFolderAccess(); });
    connect(m_scan, &QPushButton::clicked, this, [this] { m_session->scan(false); });
    connect(m_clean, &QPushButton::clicked, this, [this] { m_session->clean(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_session->cancel(); });
    // One height for the four, whichever style each has now (the scan button turns bordered
    // while Allow Access shows): a taller button coming would move the others in the row.
    int height = 0;
    // The prominent style is already on Allow Access here, so its padding counts in the height.
    // The scan button is still plain at this point and gets its style from refreshShell.
    for (QPushButton *button : {m_allowAccess, m_scan, m_clean, m_cancel})
        height = std::max(height, button->sizeHint().height());
    // Allow Access comes after the scan and clean buttons rather than before them: it comes
    // with the report of a scan and goes once access is granted, and before them it would push
    // both aside, away from under the pointer, each time. Cancel stays last.
    for (QPushButton *button : {m_scan, m_clean, m_allowAccess, m_cancel}) {
        button->setFixedHeight(height);
        bar->addWidget(button);
    }
    bar->addStretch(1);
    column->addLayout(bar);

    m_note = makeText({}, ui::TextStyle::caption, Tone::secondary, true);
    m_note->setObjectName(QStringLiteral("utilityNote"));
    column->addWidget(m_note);
    column->addStretch(1);
    row->addWidget(side, 1, Qt::AlignTop);
    return header;
}

void UtilitiesView::resizeEvent(QResizeEvent *event)
{
    // width() already holds the new size when this event arrives, so placeRunHeader can work from
    // it.
    QWidget::resizeEvent(event);
    placeRunHeader();
}

// Beside the ring while both fit the work area, under it otherwise, so a narrow window never
// cuts the tool's title and buttons at its edge.
void UtilitiesView::placeRunHeader()
{
    constexpr int kToolColumnAndDivider = 281;
    constexpr int kWorkMargins = 28 + 28;
    constexpr int kScrollBarAllowance = 16;
    // With the side at its least width of 240, the row needs 220 + 28 + 240 = 488 pixels of room,
    // so the view must be at least 488 + 281 + 56 + 16 = 841 wide. At 840 the side goes under the
    // ring.
    const int room = width() - kToolColumnAndDivider - kWorkMargins - kScrollBarAllowance;
    // An explicit minimum width makes a layout disregard the minimum size hint. The hint is
    // therefore read separately here, since a wide set of buttons may need more than 240.
    const int sideNeeds = std::max(m_headerSide->minimumWidth(), m_headerSide->minimumSizeHint().width());
    const bool beside = room >= kRingSide + m_headerRow->spacing() + sideNeeds;
    const auto direction = beside ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    // Most resizes do not cross the limit; leaving here spares them a new layout.
    if (m_headerRow->direction() == direction)
        return;
    m_headerRow->setDirection(direction);
    m_headerRow->setAlignment(m_orbit, beside ? Qt::AlignTop | Qt::AlignHCenter : Qt::AlignHCenter);
    // In the column the side has no alignment, so it fills the width offered up to its maximum.
    m_headerRow->setAlignment(m_headerSide, beside ? Qt::AlignTop : Qt::Alignment());
}

// Brings the cards, titles, age picker, action bar and note in line with the session. It only sets
// states from what it reads, so it can run any number of times and in any order with the other
// refreshers.
void UtilitiesView::refreshShell()
{
    const UtilitySession &session = *m_session;
    const UtilityKind kind = session.selectedKind();
    for (UtilityToolCard *card : std::as_const(m_cards)) {
        card->setShown(card->kind() == kind);
        // While the session is busy only the card of the running tool stays enabled, so no click
        // on another card can change the tool midway.
        card->setEnabled(!session.isBusy() || card->kind() == kind);
    }
    m_toolTitle->setText(toolTitle(kind));
    m_toolSubtitle->setText(toolSubtitle(kind));
    m_agePicker->setVisible(kind == UtilityKind::downloadsDust);
    m_agePicker->setEnabled(!session.isBusy());
    // Checking one button of the exclusive group unchecks the previous one. button() gives null
    // for an age without a segment, and then the old choice stays.
    if (QAbstractButton *current = m_ageButtons->button(days(session.downloadsAge())))
        current->setChecked(true);

    // actionBar takes the decisions and the lines below just copy them to the buttons, so a new
    // rule for a button belongs there.
    const ActionBar bar =
        actionBar(kind, session.report(), session.isBusy(), session.canClean(), session.scanButtonTitle());
    m_allowAccess->setVisible(bar.showsAllowAccess);
    m_allowAccess->setText(bar.allowAccessTitle);
    m_allowAccess->setEnabled(bar.actionsEnabled);
    m_scan->setText(bar.scanTitle);
    m_scan->setEnabled(bar.actionsEnabled);
    // The property remembers which style the button wears. It is unset at first and reads as
    // false, so a prominent bar sets the style on the first call; after that the style sheet is
    // set again only when the value flips.
    if (bar.scanIsProminent != m_scan->property("prominent").toBool()) {
        m_scan->setProperty("prominent", bar.scanIsProminent);
        if (bar.scanIsProminent)
            m_scan->setStyleSheet(ui::prominentButtonStyleSheet(QStringLiteral("3px 12px")));
        else
            m_scan->setStyleSheet({});
    }
    m_clean->setVisible(bar.showsClean);
    m_clean->setText(bar.cleanTitle);
    m_clean->setEnabled(bar.cleanEnabled);
    m_cancel->setVisible(bar.showsCancel);

    const QString note = session.report() ? session.report()->note : QString();
    m_note->setText(note);
    // A hidden label takes no room, so an empty note leaves no gap.
    m_note->setVisible(!note.isEmpty());
}

// Stability shows a count in the ring, the other tools show bytes. With no report yet the folder
// access flag is false.
void UtilitiesView::refreshRing()
{
    const auto &report = m_session->report();
    const auto figure = m_session->selectedKind() == UtilityKind::stability ? orbit::Figure::count
                                                                            : orbit::Figure::bytes;
    m_orbit->setProgress(m_session->progress(), report && report->needsFolderAccess, figure);
}

// Puts `pane` in the results area and disposes of the one before it. The column's parent widget
// becomes the owner; null leaves the area empty.
void UtilitiesView::setResultsPane(QWidget *pane)
{
    // Callers may pass the pane already shown; without this check it would be deleted and then
    // added again.
    if (m_resultsPane == pane)
        return;
    // The click that led here may come from inside the old pane: it goes once that returned.
    if (m_resultsPane) {
        // Deletion waits for the event loop, so the old pane is hidden now, or both would take
        // room in the column for a moment.
        m_resultsPane->hide();
        m_resultsPane->deleteLater();
    }
    m_resultsPane = pane;
    if (pane) {
        m_resultsColumn->addWidget(pane);
        pane->show(); // now, not on the layout's queued show: the screen reads as it is drawn
    }
}

// Chooses the pane through routeResults and fills it. Message, running apps, disk hogs and storage
// panes are made anew on each call; the stability panes and the items list are reused while shown,
// so they keep their widgets.
void UtilitiesView::refreshResults()
{
    const UtilitySession &session = *m_session;
    const auto &report = session.report();
    const ResultsRoute route = routeResults(session.selectedKind(), report, session.isBusy());
    switch (route.pane) {
    case ResultsPane::stability: {
        stability::StabilitySummary summary;
        // Until the session has read the history (on its worker), the panes show it empty.
        if (report && report->kind == UtilityKind::stability && report->stability)
            summary = *report->stability;
        // The second test matters: a pane that was replaced still exists until the event loop
        // deletes it, so m_stabilityPanes alone can point to one that is already hidden.
        if (!m_stabilityPanes || m_resultsPane != m_stabilityPanes) {
            auto *panes = new StabilityPanes(m_monitor,
                                             {[this] { m_session->scan(false); },
                                              [this](const stability::DiagnosticReportEntry &entry) {
                                                  analyzeReport(entry);
                                              }});
            m_stabilityPanes = panes;
            setResultsPane(panes);
        }
        // Runs for new and reused panes alike, as new ones are built without a summary.
        m_stabilityPanes->showSummary(summary);
        return;
    }
    case ResultsPane::items:
        if (!m_itemsList || m_resultsPane != m_itemsList) {
            // The list draws itself at the end of its constructor, so only the reused one needs
            // refresh().
            m_itemsList = new UtilityItemsList(*m_session);
            setResultsPane(m_itemsList);
        } else {
            m_itemsList->refresh();
        }
        return;
    case ResultsPane::message: {
        QLabel *message = makeText(route.message, ui::TextStyle::body, Tone::secondary, true);
        message->setObjectName(QStringLiteral("utilityResultsMessage"));
        message->setContentsMargins(0, 8, 0, 0);
        setResultsPane(message);
        return;
    }
    case ResultsPane::runningApps:
        // This case and the next two dereference the report unchecked, so routeResults must choose
        // them only when there is a report.
        setResultsPane(makeRunningAppsPane(report->memoryApps, [this](int32_t pid) { m_session->toggleMemoryApp(pid); }));
        return;
    case ResultsPane::diskHogs:
        setResultsPane(makeDiskHogPane(report->diskHogs, session.diskAnalysisScannedAt(),
                                       [this](const QString &message) { Q_EMIT revealFailed(message); }));
        return;
    case ResultsPane::storage: setResultsPane(makeStoragePane(report->storage)); return;
    }
}

void UtilitiesView::monitorSwitched()
{
    // With Stability on screen and the session idle, the summary is read again for the new monitor
    // state. Otherwise the call below just redraws.
    if (m_session->selectedKind() == UtilityKind::stability && !m_session->isBusy())
        m_session->scan(false);
    refreshResults();
}

void UtilitiesView::analyzeReport(const stability::DiagnosticReportEntry &entry)
{
    // The sheet deletes itself on closing, and the guarded pointer then turns null, so at most one
    // analysis sheet is open.
    if (m_analysisSheet)
        m_analysisSheet->close();
    // With no maker set, the work ends here, before the report file is read.
    if (!m_makeReportSheet)
        return;
    // The file is analysed on this thread before the sheet is made. The maker must return a sheet,
    // since the result is used unchecked.
    QDialog *sheet = m_makeReportSheet(analyzeReportFile(entry.path), this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    m_analysisSheet = sheet;
    // open() returns at once, unlike exec(), so the rest of the program keeps running while the
    // sheet blocks this window.
    sheet->open();
}

void UtilitiesView::showHelp()
{
    ui::presentHelpSheet(m_helpSheet, this, QStringLiteral("How Utilities work"), utilitiesHelpTopics(),
                         QStringLiteral("utilities"));
}

} // namespace vellomar::utilities
