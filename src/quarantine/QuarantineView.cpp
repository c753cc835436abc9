/*
 * Passes user input and store signals to the screen model and redraws the widgets from what it
 * then holds. A change of records, filter, search or sort also calls arrange(), whose work runs on
 * the screen worker; arrangementArrived() shows the result if the model still accepts it. Bulk
 * commands run the model's plans through the app state and end with bulkEnded(). During a run,
 * progress and departed records are gathered and drawn by a single-shot frame timer. refresh() is
 * the common last step and can be repeated freely, as it reads the current state afresh.
 */
#include "quarantine/QuarantineView.h"

#include "quarantine/DeletionConfirmation.h"
#include "quarantine/FilmstripRibbon.h"
#include "quarantine/FilmstripStage.h"
#include "quarantine/GalleryRecordList.h"
#include "quarantine/IconsGridView.h"
#include "quarantine/QuarantineBulkBar.h"
#include "quarantine/QuarantineBulkProgressStrip.h"
#include "quarantine/QuarantineControlsRow.h"
#include "quarantine/QuarantineDetailPane.h"
#include "quarantine/QuarantineHeader.h"
#include "quarantine/QuarantineListModel.h"
#include "quarantine/QuarantineListView.h"
#include "quarantine/QuarantineMissingBanner.h"
#include "quarantine/QuarantineModeArea.h"
#include "quarantine/NewestAnswer.h"
#include "quarantine/ScreenWorker.h"
#include "ui/FileOpeningGuard.h"
#include "state/AppState.h"
#include "ui/Accessibility.h"
#include "ui/Divider.h"
#include "ui/EmptyStateView.h"
#include "ui/SectionHelpSheet.h"
#include "ui/Theme.h"
#include "platform/AutomationPolicy.h"
#include "platform/DateTimeText.h"

#include <QAction>
#include <QFrame>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QResizeEvent>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace vellomar::quarantine {
namespace {

using BulkKind = core::QuarantineBulkProgress::Kind;

// Runs `next` on the main thread once `future` has ended, unless `context` is gone.
void whenEnded(QObject *context, const QFuture<void> &future, std::function<void()> next)
{
    // The context is both the watcher's parent and the receiver of the connection, so when it is
    // destroyed the watcher goes with it and `next` is not called.
    auto *watcher = new QFutureWatcher<void>(context);
    QObject::connect(watcher, &QFutureWatcher<void>::finished, context, [watcher, next = std::move(next)] {
        // Deleted later, not here: the watcher is still emitting, and its connection owns this
        // lambda and `next` with it.
        watcher->deleteLater();
        next();
    });
    // Set after connecting, so the end of a future that finishes at once, or has already finished,
    // is not missed.
    watcher->setFuture(future);
}

QString filteredEmptyMessage(QuarantineSourceFilter filter)
{
    switch (filter) {
    case QuarantineSourceFilter::all: return QStringLiteral("Try a different search.");
    case QuarantineSourceFilter::duplicates: return QStringLiteral("Duplicate extras will show up here.");
    case QuarantineSourceFilter::rules: return QStringLiteral("Files filed by rules will show up here.");
    case QuarantineSourceFilter::compressed:
        return QStringLiteral("Originals of files you compressed will show up here.");
    }
    // Each filter returns above; this answers only a value outside the enumeration. With no
    // default case, the compiler can warn when a filter is added without a message.
    return {};
}

QString filteredEmptyTitle(QuarantineSourceFilter filter)
{
    // "All" is no place a record could be missing from, so an empty list under it is put down to
    // the search.
    if (filter == QuarantineSourceFilter::all)
        return QStringLiteral("No matches");
    return QStringLiteral("Nothing in ") + label(filter).toLower();
}


} // namespace

const QList<ui::SectionHelpTopic> &QuarantineView::helpTopics()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QList<ui::SectionHelpTopic> topics = {
        {QStringLiteral("Holding pen"),
         QStringLiteral("Files sit here instead of Trash. Restore puts them back; Empty deletes forever.")},
        {QStringLiteral("Duplicates vs Rules"),
         QStringLiteral("Filter by source: scan duplicates, or items filed by File rules.")},
        {QStringLiteral("Why panel"),
         QStringLiteral("Click a row to see why it was quarantined and which file was kept. Drag the divider beside "
                        "it to make the preview bigger.")},
        {QStringLiteral("Views"),
         QStringLiteral("List, Icons, Gallery, and Filmstrip \u2014 Filmstrip puts one large preview above a "
                        "scrolling ribbon of everything else.")},
        {QStringLiteral("Selecting"),
         QStringLiteral("Works like Photos: a plain click selects one item, drag to sweep a rectangle, Ctrl-click to "
                        "add or remove, \u21E7-click to take everything in between, Ctrl+A for all.")},
        {QStringLiteral("Keyboard"),
         QStringLiteral("Arrow keys walk through files once you have clicked one; hold \u21E7 with an arrow to grow "
                        "the selection. In Icons view \u2191 and \u2193 jump a whole row.")},
        {QStringLiteral("Select mode"), QStringLiteral("Restore or delete many items at once without emptying everything.")},
        {QStringLiteral("If you delete one yourself"),
         QStringLiteral("Delete or move a quarantined file in the file manager and Vellomar notices: the row says "
                        "\u201CMissing\u201D, Restore is replaced by Remove, and its bytes stop counting toward the "
                        "total. Nothing is deleted by Vellomar at that point \u2014 the file is already gone, and only "
                        "the row is left.")},
        {QStringLiteral("Where files are kept"),
         QStringLiteral("By default quarantined files sit in Vellomar\u2019s own folder. Settings \u2192 Quarantine "
                        "folder points new ones at a folder of your own, and \u201CMove to Folder\u2026\u201D parks the "
                        "ones you pick anywhere you like \u2014 on an external drive, say. They stay listed here "
                        "either way, and Restore still puts them back.")},
    };
    return topics;
}

// Builds the pages first, then connects the store's signals, and loads the current records last.
// The final recomputeVisible() ends in refresh(), which touches the pages, the strip and the
// probes, so they all have to exist by then.
QuarantineView::QuarantineView(app::AppState &state, QWidget *parent, QThreadPool *lookups)
    : QWidget(parent), m_state(state), m_actions(state), m_screen(QuarantineDisplaySettings::load()),
      m_lookups(lookups)
{
    if (!m_lookups) {
        // Its destruction waits for the look-up under way, which holds only copies.
        m_lookups = new QThreadPool(this);
        // One thread runs the look-ups one after another. A pool passed in by the caller is used
        // as it is and stays the caller's.
        m_lookups->setMaxThreadCount(1);
    }
    // m_confirmDeletion is read when a question comes up, not here, so a replacement set after
    // construction still takes effect.
    m_actions.setDeletionConfirmation([this](const DeletionSubject &subject) {
        return m_confirmDeletion ? m_confirmDeletion(subject) : askToDeletePermanently(this, subject);
    });
    m_screen.setOnStoreFailed([this](const QString &message) { m_state.setLastError(message); });
    setObjectName(QStringLiteral("quarantineScreen"));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ui::color::windowBackground());
    setPalette(palette);
    setAutoFillBackground(true);

    // Points into m_screen, so it is valid just as long as that member; the destructor has to
    // respect this.
    m_model = &m_screen.listModel();
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    buildEmptyPage();
    root->addWidget(m_emptyPage, 1);
    buildCentredProgress();
    root->addWidget(m_centredProgress, 1);
    buildRecordsPage();
    root->addWidget(m_recordsPage, 1);

    // The strip of a running bulk sits below the records: the run starts with a click on the
    // header or the selection bar, and a strip coming in above them would move both, and
    // every row, away from under the pointer. Here it only shortens the list from below.
    m_progressDivider = ui::makeDivider(this);
    root->addWidget(m_progressDivider);
    m_progressStrip = new QuarantineBulkProgressStrip(this);
    connect(m_progressStrip, &QuarantineBulkProgressStrip::cancelRequested, this,
            [this] { m_state.cancelQuarantineBulk(); });
    root->addWidget(m_progressStrip);
    buildProbes();

    auto *selectAll = new QAction(QStringLiteral("Select All"), this);
    selectAll->setObjectName(QStringLiteral("quarantineSelectAllShortcut"));
    selectAll->setShortcut(QKeySequence::SelectAll);
    // The shortcut works only while the keyboard focus is in this view or one of its children, so
    // it does not take Ctrl+A from other parts of the window.
    selectAll->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(selectAll, &QAction::triggered, this, &QuarantineView::selectAllVisible);
    addAction(selectAll);

    // The first date text loads ICU's locale and zone data, tens of milliseconds. Loaded on the
    // worker ahead of the first arrangement, it is there when the rows and details first show one.
    QThreadPool *worker = screenWorker();
    worker->start([] { (void)platform::abbreviatedDateTimeText(QDateTime::currentDateTime()); });
    m_arranging = new NewestAnswer(*worker, this);
    connect(&m_state, &app::AppState::quarantineChanged, this, [this] {
        // Compared before recomputeVisible() stores the new count. A change that leaves the count
        // alone, such as 5 records before and after, does not prune the selection to what is
        // visible.
        const bool countChanged = m_state.quarantine().size() != m_lastRecordCount;
        recomputeVisible(countChanged);
    });
    connect(&m_state, &app::AppState::missingQuarantineIDsChanged, this, [this] {
        // The rows and the banner show the missing files at once; the sums follow.
        m_screen.setMissing(m_state.missingQuarantineIDs());
        arrange();
        refresh();
    });
    // A bulk run reports every record, hundreds a second; the screen changes only when it
    // starts and ends, and in between shows its progress and the rows that left once a frame.
    // (Drawing the list for every record kept the window busy and the run slow.)
    m_frameTick = new QTimer(this);
    // Single-shot and started only when idle, the timer fires one interval after the first event
    // of a burst. Restarting it for each event would put the drawing off for as long as events
    // kept coming.
    m_frameTick->setSingleShot(true);
    m_frameTick->setInterval(kFrameMs);
    m_frameTick->setTimerType(Qt::PreciseTimer);
    connect(m_frameTick, &QTimer::timeout, this, &QuarantineView::showWhatMoved);
    connect(&m_state, &app::AppState::quarantineBulkChanged, this, [this] {
        // m_shownBusy is the state last drawn by refreshBody(), so a difference means that a run
        // has started or ended. That is drawn at once, without waiting for the frame timer.
        if (bulkRunning() != m_shownBusy) {
            refresh();
            return;
        }
        m_progressMoved = true;
        if (!m_frameTick->isActive())
            m_frameTick->start();
    });
    // The store says a record left before it publishes its list, which it does a few times
    // a second: the rows go at the next turn of the event loop, before the next frame.
    connect(&m_state.quarantineService(), &app::QuarantineService::recordLeft, this, &QuarantineView::letGoSoon);
    // A restore says so a step earlier than its bulk run does.
    connect(&m_state.quarantineService(), &app::QuarantineService::restoredFromQuarantine, this,
            [this](const core::QuarantineRecord &record) { letGoSoon(record.id); });
    // Asks the model rather than the store's list, because the model already leaves out records
    // that were reported gone while the list still holds them.
    m_actions.setListedTest([this](const QUuid &id) { return m_screen.isListed(id); });
    // Given before the first recomputeVisible(), so the first arrangement is asked for with the
    // missing files known.
    m_screen.setMissing(m_state.missingQuarantineIDs());
    recomputeVisible(true);
}

// Members are destroyed before the base class deletes the child widgets, so without this the views
// would outlive m_screen for a moment. Deleting the direct children takes everything below them
// along.
QuarantineView::~QuarantineView()
{
    // The record views draw the screen model's list: they go before it does.
    qDeleteAll(findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
}

// --- building -------------------------------------------------------------------------------

void QuarantineView::buildEmptyPage()
{
    m_emptyPage = new QWidget(this);
    auto *column = new QVBoxLayout(m_emptyPage);
    column->setContentsMargins(0, 0, 0, 0);
    // The empty page has a help button of its own, since the header with the other one sits on the
    // records page and is hidden along with it.
    auto *helpRow = new QHBoxLayout;
    helpRow->setContentsMargins(24, 16, 24, 0);
    helpRow->addStretch(1);
    helpRow->addWidget(new ui::SectionHelpButton(QStringLiteral("quarantineHelpButton"), [this] { showHelp(); },
                                                 m_emptyPage));
    column->addLayout(helpRow);
    column->addWidget(new ui::EmptyStateView(QStringLiteral("archivebox"), QStringLiteral("Quarantine is empty"),
                                             QStringLiteral("Duplicates and files filed by rules land here first. "
                                                            "Restore anytime, or delete permanently when you\u2019re sure."),
                                             std::nullopt, {}, m_emptyPage),
                      1);
    new ui::UITestProbe(QStringLiteral("emptyQuarantine"), m_emptyPage);
}

void QuarantineView::buildCentredProgress()
{
    // Shown when the store's list is already empty but a bulk run has not ended, a moment at which
    // the records page has nothing to show and "Quarantine is empty" would come too early.
    m_centredProgress = new QWidget(this);
    m_centredProgress->setObjectName(QStringLiteral("quarantineCentredProgress"));
    auto *column = new QVBoxLayout(m_centredProgress);
    column->setSpacing(12);
    column->addStretch(1);
    m_centredBar = new QProgressBar(m_centredProgress);
    // Progress is a fraction from 0 to 1 multiplied by 1000, so 0.25 sets the bar to 250 and small
    // steps still move it.
    m_centredBar->setRange(0, 1000);
    m_centredBar->setTextVisible(false);
    m_centredBar->setMaximumWidth(320);
    column->addWidget(m_centredBar, 0, Qt::AlignHCenter);
    m_centredStatus = new QLabel(m_centredProgress);
    ui::applySecondaryColor(m_centredStatus);
    column->addWidget(m_centredStatus, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

void QuarantineView::buildRecordsPage()
{
    m_recordsPage = new QWidget(this);
    auto *column = new QVBoxLayout(m_recordsPage);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    column->addWidget(ui::makeDivider(m_recordsPage));
    m_missingBanner = new QuarantineMissingBanner(m_recordsPage);
    // Reads the missing set at the moment of the click, so it covers what the store knows then and
    // not what it knew when the banner was drawn.
    connect(m_missingBanner, &QuarantineMissingBanner::removeRequested, this,
            [this] { (void)m_state.forgetRecords(m_state.missingQuarantineIDs()); });
    column->addWidget(m_missingBanner);
    m_missingDivider = ui::makeDivider(m_recordsPage);
    column->addWidget(m_missingDivider);

    // The bar's row keeps its height while the bar is hidden: the first click on a row selects
    // it and brings the bar, and the rows must not jump away from under the pointer.
    auto *barSlot = new QWidget(m_recordsPage);
    barSlot->setObjectName(QStringLiteral("quarantineBulkBarSlot"));
    auto *slotLayout = new QVBoxLayout(barSlot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    m_bulkBar = new QuarantineBulkBar(barSlot);
    slotLayout->addWidget(m_bulkBar);
    barSlot->setFixedHeight(m_bulkBar->sizeHint().height());
    connect(m_bulkBar, &QuarantineBulkBar::selectAllRequested, this, &QuarantineView::selectAllVisible);
    connect(m_bulkBar, &QuarantineBulkBar::restoreRequested, this, &QuarantineView::restoreSelected);
    connect(m_bulkBar, &QuarantineBulkBar::moveRequested, this, &QuarantineView::moveSelected);
    connect(m_bulkBar, &QuarantineBulkBar::deleteRequested, this, &QuarantineView::deleteSelected);
    connect(m_bulkBar, &QuarantineBulkBar::openRequested, this, &QuarantineView::openSelectedFiles);
    connect(m_bulkBar, &QuarantineBulkBar::clearRequested, this, [this] {
        m_screen.clearSelection();
        selectionChanged(false);
    });
    column->addWidget(barSlot);
    column->addWidget(ui::makeDivider(m_recordsPage));

    // The mode area and the holder of the "no matches" message both take the spare height, but
    // refreshBody() shows just one of them at a time.
    column->addWidget(buildModeArea(), 1);
    // Left empty here; refreshBody() makes the message when a filter or search first leaves
    // nothing visible.
    m_filteredEmptyHolder = new QWidget(m_recordsPage);
    auto *holder = new QVBoxLayout(m_filteredEmptyHolder);
    holder->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_filteredEmptyHolder, 1);
}

QWidget *QuarantineView::buildHeader()
{
    // The controls start out with the filter, sort key and mode the model has now, so loaded
    // settings are on show from the beginning.
    m_header = new QuarantineHeader(m_screen.sourceFilter(), m_screen.settings().sortKey(), displayMode(),
                                    [this] { showHelp(); }, m_recordsPage);
    connect(m_header, &QuarantineHeader::selectModeClicked, this, [this] { setSelectMode(!m_screen.isSelectMode()); });
    connect(m_header, &QuarantineHeader::restoreAllClicked, this, &QuarantineView::restoreVisible);
    connect(m_header, &QuarantineHeader::emptyClicked, this, &QuarantineView::emptyVisible);
    m_controls = m_header->controls();
    connect(m_controls, &QuarantineControlsRow::sourceFilterChosen, this, &QuarantineView::setSourceFilter);
    connect(m_controls, &QuarantineControlsRow::searchTextChanged, this, &QuarantineView::setSearchText);
    // A new key only marks the order as out of date in the model. arrange() asks for the new
    // order, and until it comes refresh() shows the new key over the old order.
    connect(m_controls, &QuarantineControlsRow::sortKeyChosen, this, [this](QuarantineSortKey key) {
        m_screen.setSortKey(key);
        arrange();
        refresh();
    });
    connect(m_controls, &QuarantineControlsRow::sortDirectionToggled, this, [this] {
        m_screen.toggleSortDirection();
        arrange();
        refresh();
    });
    // A display mode changes how the records are drawn, not their order, so no arrangement is
    // asked for.
    connect(m_controls, &QuarantineControlsRow::displayModeChosen, this, [this](QuarantineDisplayMode mode) {
        m_screen.setDisplayMode(mode);
        refresh();
    });
    return m_header;
}

QWidget *QuarantineView::buildModeArea()
{
    m_modeArea = new QuarantineModeArea(*m_model, m_actions, m_screen.settings(), *m_lookups, m_recordsPage);
    // The detail pane gets its width through refreshDetail(), so it has to run for the pane to
    // follow the drag. The gallery and ribbon sizes below are only handed to the model.
    connect(m_modeArea, &QuarantineModeArea::detailWidthChanged, this, [this](double size) {
        m_screen.setDetailPaneWidth(size);
        refreshDetail();
    });
    connect(m_modeArea, &QuarantineModeArea::galleryListWidthChanged, this,
            [this](double size) { m_screen.setGalleryListWidth(size); });
    connect(m_modeArea, &QuarantineModeArea::ribbonHeightChanged, this,
            [this](double size) { m_screen.setRibbonHeight(size); });
    // The size signals come throughout a drag and only change the model; this one stores the
    // result.
    connect(m_modeArea, &QuarantineModeArea::paneSizesSettled, this, [this] { m_screen.keepPaneSizes(); });
    connect(m_modeArea, &QuarantineModeArea::detailRoomChanged, this, &QuarantineView::refreshDetail);

    QuarantineListView *list = m_modeArea->listView();
    connectRecordView(list);
    // The part travels as an int and is turned back into a RowPart in runRowPart().
    connect(list, &QuarantineListView::partClicked, this,
            [this](const QUuid &id, RowPart part, const QPoint &at) { runRowPart(id, static_cast<int>(part), at); });
    IconsGridView *icons = m_modeArea->iconsGrid();
    connectRecordView(icons);
    connect(icons, &RecordGridView::emptyClicked, this, &QuarantineView::clearSelectionKeepingFocus);
    connectRecordView(m_modeArea->galleryList());
    FilmstripStage *stage = m_modeArea->filmstripStage();
    // The stage's buttons take the same path as the keys: the model moves the focus by one record
    // and the view scrolls to it.
    connect(stage, &FilmstripStage::previousRequested, this, [this] { stepFocus(-1); });
    connect(stage, &FilmstripStage::nextRequested, this, [this] { stepFocus(1); });
    connectRecordView(m_modeArea->filmstripRibbon());
    return m_modeArea;
}

// Works for any view class that declares these signals under these names, with no common base
// needed. A view that lacks one fails to compile.
template <typename View>
void QuarantineView::connectRecordView(View *view)
{
    connect(view, &View::itemClicked, this, &QuarantineView::handleItemClick);
    connect(view, &View::toggleRequested, this, &QuarantineView::toggleSelection);
    connect(view, &View::openRequested, this, [this](const QUuid &id) {
        // The record is looked up when the request comes, so nothing is opened for an identifier
        // that is no longer visible.
        if (const auto record = m_screen.visibleRecord(id))
            m_actions.open(*record);
    });
    connect(view, &View::contextMenuRequested, this, &QuarantineView::showContextMenu);
    connect(view, &View::moveRequested, this, &QuarantineView::handleMoveCommand);
    connect(view, &View::marqueeStarted, this, &QuarantineView::marqueeStarted);
    connect(view, &View::marqueeHitsChanged, this, &QuarantineView::marqueeHitsChanged);
    connect(view, &View::marqueeEnded, this, &QuarantineView::marqueeEnded);
}

void QuarantineView::buildProbes()
{
    // Not kept in a member, because its value is never set later. The three below are updated by
    // the refresh functions.
    new ui::UITestProbe(QStringLiteral("quarantineView"), this);
    m_visibleOrderProbe = new ui::UITestProbe(QStringLiteral("quarantineVisibleOrder"), this);
    m_sourceFilterProbe = new ui::UITestProbe(QStringLiteral("quarantineSourceFilterValue"), this);
    m_selectionCountProbe = new ui::UITestProbe(QStringLiteral("quarantineSelectionCount"), this);
}

// --- derived values -------------------------------------------------------------------------

const QList<QUuid> &QuarantineView::visibleIDs() const
{
    return m_screen.visibleIDs();
}

std::optional<core::QuarantineRecord> QuarantineView::focusedRecord() const
{
    return m_screen.focusedRecord();
}

int64_t QuarantineView::presentBytes() const
{
    return m_screen.presentBytes();
}

bool QuarantineView::bulkRunning() const
{
    // Idle is the only kind that means no run, so both restoring and deleting count as running.
    return m_state.quarantineBulk().kind != BulkKind::idle;
}

double QuarantineView::effectiveDetailWidth(double stored, double available)
{
    return QuarantineModeArea::effectiveDetailWidth(stored, available);
}

int QuarantineView::detailWidth() const
{
    return m_modeArea->detailWidth(m_screen.settings().detailPaneWidth);
}

// --- handlers -------------------------------------------------------------------------------

void QuarantineView::selectAllVisible()
{
    // With nothing visible the model changes nothing, so there is nothing to draw either.
    if (m_screen.selectAllVisible())
        selectionChanged(true);
}

void QuarantineView::handleItemClick(const QUuid &id, Qt::KeyboardModifiers modifiers)
{
    // Gives the keyboard to the view of the current mode, so arrow keys pressed after the click go
    // on from the clicked record.
    keyView()->setFocus(Qt::MouseFocusReason);
    m_screen.click(id, modifiers);
    selectionChanged(true);
}

void QuarantineView::toggleSelection(const QUuid &id)
{
    m_screen.toggle(id);
    selectionChanged(true);
}

int QuarantineView::iconColumns() const
{
    return m_modeArea->iconsGrid()->columns();
}

int QuarantineView::arrowStep() const
{
    // In the Icons view up and down move by a row: with 5 columns, the record at index 2 leads
    // down to index 7. At least 1, because a step of 0 would leave the keys without effect while
    // the grid reports no columns.
    return displayMode() == QuarantineDisplayMode::icons ? std::max(iconColumns(), 1) : 1;
}

void QuarantineView::handleMoveCommand(ArrowMove move, bool extend)
{
    m_screen.move(move, extend, arrowStep());
    selectionChanged(true);
}

void QuarantineView::stepFocus(int delta)
{
    m_screen.stepFocus(delta);
    selectionChanged(true);
}

void QuarantineView::clearSelectionKeepingFocus()
{
    m_screen.clearSelection();
    selectionChanged(false);
}

void QuarantineView::marqueeStarted(bool additive)
{
    m_screen.bandStarted(additive);
}

void QuarantineView::marqueeHitsChanged(const QSet<QUuid> &hits)
{
    // False means that no band is running, and late hits are then ignored. A running band redraws
    // the selection without asking for a scroll, so the rows can stay put under the pointer.
    if (m_screen.bandHits(hits))
        selectionChanged(false);
}

void QuarantineView::marqueeEnded()
{
    m_screen.bandEnded();
    selectionChanged(false);
}

QWidget *QuarantineView::keyView() const
{
    return m_modeArea->keyView(displayMode());
}

int QuarantineView::galleryListWidth() const
{
    return m_modeArea->galleryList()->width();
}

QuarantineListView *QuarantineView::listView() const
{
    return m_modeArea->listView();
}

QuarantineDetailPane *QuarantineView::detailPane() const
{
    return m_modeArea->detailPane();
}

IconsGridView *QuarantineView::iconsGrid() const
{
    return m_modeArea->iconsGrid();
}

GalleryRecordList *QuarantineView::galleryList() const
{
    return m_modeArea->galleryList();
}

QuarantineDetailPane *QuarantineView::galleryDetail() const
{
    return m_modeArea->galleryDetail();
}

FilmstripStage *QuarantineView::filmstripStage() const
{
    return m_modeArea->filmstripStage();
}

FilmstripRibbon *QuarantineView::filmstripRibbon() const
{
    return m_modeArea->filmstripRibbon();
}

void QuarantineView::setSelectMode(bool on)
{
    m_screen.setSelectMode(on);
    selectionChanged(false);
}

void QuarantineView::setSourceFilter(QuarantineSourceFilter filter)
{
    // The model answers false when the filter is already set. This also ends the round if updating
    // the control below makes it signal the same value again.
    if (!m_screen.setSourceFilter(filter))
        return;
    m_controls->setSourceFilter(filter);
    arrange();
    refresh();
}

void QuarantineView::setSearchText(const QString &text)
{
    if (!m_screen.setSearchText(text))
        return;
    // The field is set as well, because the text can come from a caller other than the field
    // itself.
    m_controls->setSearchText(text);
    arrange();
    refresh();
}

// Every change of the selection ends here. `scroll` brings the focused record into view even when
// the focus has not moved; with false, refresh() still scrolls if the focus differs from the one
// last scrolled to.
void QuarantineView::selectionChanged(bool scroll)
{
    if (scroll)
        scrollToFocused();
    refresh();
}

void QuarantineView::scrollToFocused()
{
    const std::optional<QUuid> focused = m_screen.selection().focused;
    // Recorded before the check for no focus, so that losing the focus counts as handled too.
    // Otherwise refresh() would find a difference and come back here each time.
    m_scrolledFocus = focused;
    if (!focused)
        return;
    m_modeArea->scrollToRecord(displayMode(), *focused);
}

// --- bulk actions ---------------------------------------------------------------------------

bool QuarantineView::confirmDeletion(const QSet<QUuid> &ids)
{
    // Built from the store's records, so selected records hidden by a filter are part of the
    // question as well.
    const DeletionSubject subject = m_actions.deletionSubjectOf(m_screen.recordsWithIDs(ids));
    if (m_confirmDeletion)
        return m_confirmDeletion(subject);
    return askToDeletePermanently(this, subject);
}

void QuarantineView::restoreSelected()
{
    if (const auto plan = m_screen.restoreSelectedPlan())
        runBulk(*plan);
}

void QuarantineView::deleteSelected()
{
    const auto plan = m_screen.deleteSelectedPlan();
    // The plan holds its own copy of the identifiers and is made before the question. What was
    // asked about is therefore what is deleted, even if the selection changes in the meantime.
    if (plan && confirmDeletion(plan->ids))
        runBulk(*plan);
}

void QuarantineView::runBulk(const QuarantineScreenModel::BulkPlan &plan)
{
    // Copied because `plan` refers to a local of the caller, which is gone by the time the run
    // ends.
    const bool leaveSelectMode = plan.leaveSelectMode;
    if (plan.wholeStore) {
        // Emptying everything is one call to the app state and not a run over single records, but
        // it still gets the plan's identifiers and so is limited to them.
        whenEnded(this, m_state.emptyQuarantine(plan.ids), [this, leaveSelectMode] {
            m_screen.bulkEnded(leaveSelectMode);
            selectionChanged(false);
        });
        return;
    }
    // The work for each record captures the app state and a flag, not this view, because the run
    // can go on after the view has been destroyed.
    app::AppState *state = &m_state;
    const bool restoring = plan.kind == BulkKind::restoring;
    const QFuture<void> run =
        m_state.runQuarantineBulk(plan.kind, plan.ids, [state, restoring](const core::QuarantineRecord &record) {
            return restoring ? state->restoreForBulk(record) : state->deleteForBulk(record);
        });
    // Records selected while the run went are deselected too: the clearing sees the
    // selection as it is when the run ends.
    whenEnded(this, run, [this, leaveSelectMode] {
        // Done once after the whole run, not for each record.
        m_state.syncQuarantineFolderAccess();
        m_screen.bulkEnded(leaveSelectMode);
        selectionChanged(false);
    });
}

void QuarantineView::moveSelected()
{
    m_actions.chooseMoveDestination(m_screen.actingSelection());
}

void QuarantineView::openSelectedFiles()
{
    QString refusal;
    for (const core::QuarantineRecord &record : m_screen.recordsWithIDs(m_screen.actingSelection())) {
        // A refusal does not stop the loop, so the remaining files are still opened. If several
        // are refused, only the last message is reported.
        const QString refused = ui::openFileIfSafe(record.quarantinePath, record.fileName);
        if (!refused.isEmpty())
            refusal = refused;
    }
    if (!refusal.isEmpty())
        m_state.setLastError(refusal);
}

void QuarantineView::restoreVisible()
{
    // Restoring starts without a question, unlike the two commands that delete. It covers the
    // visible records, whatever is selected.
    runBulk(m_screen.restoreVisiblePlan());
}

void QuarantineView::emptyVisible()
{
    // Exactly the records listed when the question was asked go: files that rules or
    // auto-clean quarantine while the question is open were never confirmed and stay.
    const auto plan = m_screen.emptyVisiblePlan();
    if (plan && confirmDeletion(plan->ids))
        runBulk(*plan);
}

// --- per-record controls ----------------------------------------------------------------------

void QuarantineView::showContextMenu(const QUuid &id, const QPoint &globalPosition)
{
    // The record is a copy. exec() below runs an event loop of its own, during which the store can
    // change, and the menu must not depend on a row that may have gone.
    const auto record = m_screen.visibleRecord(id);
    if (!record)
        return;
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("quarantineRowContextMenu"));
    // Chosen from the selection as it is when the menu opens; the action itself toggles whatever
    // state holds when it is picked.
    const QString toggleTitle = m_screen.selection().ids.contains(id) ? QStringLiteral("Deselect") : QStringLiteral("Select");
    m_actions.populateMenu(menu, *record, toggleTitle, [this, id] { toggleSelection(id); });
    menu.exec(globalPosition);
}

void QuarantineView::runRowPart(const QUuid &id, int part, const QPoint &globalPosition)
{
    const auto record = m_screen.visibleRecord(id);
    if (!record)
        return;
    // Lists every part without a default case, so the compiler can point here when a part is
    // added.
    switch (static_cast<RowPart>(part)) {
    case RowPart::open: m_actions.open(*record); break;
    case RowPart::restore: m_actions.restore(*record); break;
    case RowPart::keepInstead: m_actions.swapWithKeeper(*record); break;
    case RowPart::deleteRecord: m_actions.deletePermanently(*record); break;
    case RowPart::remove: m_actions.forget(*record); break;
    case RowPart::moreActions: {
        QMenu menu(this);
        menu.setObjectName(QStringLiteral("quarantineRowMenuPopup"));
        m_actions.populateMenu(menu, *record);
        menu.exec(globalPosition);
        break;
    }
    // These two have no action on the record; selecting goes through the views' itemClicked and
    // toggleRequested signals.
    case RowPart::body:
    case RowPart::selectionToggle: break;
    }
}

// --- help -----------------------------------------------------------------------------------

bool QuarantineView::isHelpShown() const
{
    return m_helpSheet && m_helpSheet->isVisible();
}

void QuarantineView::showHelp()
{
    // One sheet at a time: asking again while it exists does nothing.
    if (m_helpSheet)
        return;
    m_helpSheet = new ui::SectionHelpSheet(QStringLiteral("How Quarantine works"), helpTopics(),
                                           QStringLiteral("quarantineHelpSheet"), QStringLiteral("quarantineHelpDone"),
                                           this);
    // open() returns at once and nobody waits for a result, so the sheet deletes itself when it is
    // closed.
    m_helpSheet->setAttribute(Qt::WA_DeleteOnClose);
    m_helpSheet->setWindowModality(Qt::WindowModal);
    m_helpSheet->open();
}

// --- refreshing -----------------------------------------------------------------------------

void QuarantineView::recomputeVisible(bool prune)
{
    // Noted first, because setRecords() can move the focus when the focused record has left.
    // keepViewWhereItIs() needs the old one to compare, and must run before refresh(), which would
    // otherwise scroll to the new focus. arrange() comes after setRecords() so that the request is
    // made from the new records.
    const std::optional<QUuid> focused = m_screen.selection().focused;
    m_screen.setRecords(m_state.quarantine(), prune);
    m_lastRecordCount = m_state.quarantine().size();
    keepViewWhereItIs(focused);
    arrange();
    refreshVisibleOrderProbe();
    refresh();
}

void QuarantineView::letGoSoon(const QUuid &id)
{
    // A set, so a restored record, which is announced by both signals, counts once.
    m_leftSoon.insert(id);
    if (!m_frameTick->isActive())
        m_frameTick->start();
}

void QuarantineView::showWhatMoved()
{
    // Departed records come first, as letting them go ends in a full refresh that also draws the
    // progress. Otherwise only the progress is drawn, and resetting its flag keeps a frame with no
    // news from drawing anything.
    if (!m_leftSoon.isEmpty())
        letLeftRecordsGo();
    else if (std::exchange(m_progressMoved, false))
        refreshProgress();
}

bool QuarantineView::eventFilter(QObject *watched, QEvent *event)
{
    // A frame about to be drawn never shows a row the store already said left.
    if (event->type() == QEvent::UpdateRequest && watched == window() && !m_leftSoon.isEmpty()) {
        // The waiting records are handled right here, so the timer is stopped and does not fire
        // again for the same batch.
        m_frameTick->stop();
        showWhatMoved();
    }
    // The event is passed on and not swallowed, so the window still paints, now without the
    // departed rows.
    return QWidget::eventFilter(watched, event);
}

void QuarantineView::letLeftRecordsGo()
{
    // The refresh at the end draws the current progress, so nothing is left for the next frame to
    // do.
    m_progressMoved = false;
    const std::optional<QUuid> focused = m_screen.selection().focused;
    // The waiting set is emptied as it is handed over, so a record reported from now on starts a
    // new batch.
    m_screen.recordsLeft(std::exchange(m_leftSoon, {}));
    keepViewWhereItIs(focused);
    refreshVisibleOrderProbe();
    refresh();
}

void QuarantineView::keepViewWhereItIs(const std::optional<QUuid> &focusedBefore)
{
    // A focus that falls back because its record left is no reason to scroll: the person is
    // looking at the rows, not at where the focus went.
    const std::optional<QUuid> focused = m_screen.selection().focused;
    // Marks the new focus as already scrolled to, which keeps refresh() still. If the focus was on
    // C, C left and the focus fell back to A, the view does not jump to A. If C is still listed
    // and the focus moved anyway, refresh() scrolls as usual.
    if (focused != focusedBefore && (!focusedBefore || m_model->rowOf(*focusedBefore) < 0))
        m_scrolledFocus = focused;
}

void QuarantineView::arrange()
{
    // The request is made here on the main thread and moved into the work, so the worker never
    // reads the model. The answer goes back through arrangementArrived().
    m_arranging->run([request = m_screen.arrangeRequest()] { return arrangeRecords(request); },
                     [this](Arrangement arrangement) { arrangementArrived(std::move(arrangement)); });
}

void QuarantineView::arrangementArrived(Arrangement arrangement)
{
    // Read before applyArrangement(), after which an arrangement has been shown and the answer
    // would no longer tell the first one apart. The order is checked early too, because the
    // arrangement is moved away.
    const bool first = !m_screen.hasArrangement();
    const bool ordered = arrangement.order.has_value();
    // A refused arrangement was asked for before the newest change. The model is unchanged, so
    // there is nothing to redraw.
    if (!m_screen.applyArrangement(std::move(arrangement)))
        return;
    // An arrangement can come without an order, and then the visible order has not changed.
    if (ordered)
        refreshVisibleOrderProbe();
    refresh();
    // The records page waited for the first arrangement, so showing the screen could not give
    // its view the keyboard.
    if (first && isVisible())
        focusRecords();
}

void QuarantineView::focusRecords()
{
    m_screen.ensureFocus();
    // Before the first arrangement the records page is hidden and its view is skipped here;
    // arrangementArrived() tries again once there are rows.
    if (keyView()->isVisible())
        keyView()->setFocus(Qt::OtherFocusReason);
}

// Redraws everything from the model and the store. The body goes before the scrolling, so the page
// of the current mode is already chosen when a record is brought into view. The selection and the
// detail pane follow once the focus is dealt with.
void QuarantineView::refresh()
{
    refreshHeader();
    refreshBody();
    // Whatever moved the focus (a click, a key, pruning, the first focus when shown), the
    // focused record is brought into view.
    if (m_screen.selection().focused != m_scrolledFocus)
        scrollToFocused();
    refreshSelectionViews();
    refreshDetail();
    refreshProbes();
}

void QuarantineView::refreshHeader()
{
    m_header->showState({.countLine = m_screen.countLine(),
                         .selectMode = m_screen.isSelectMode(),
                         .busy = bulkRunning(),
                         .anyVisible = !visibleIDs().isEmpty(),
                         .filter = m_screen.sourceFilter()});
    m_controls->showState(m_screen.sourceCounts(), m_screen.settings().sortKey(), m_screen.settings().sortAscending);
    chooseControlsVariant();
}

void QuarantineView::refreshProgress()
{
    const bool empty = m_state.quarantine().isEmpty();
    // Goes by the state last drawn and not by the run itself: the strip is visible only if
    // refreshBody() has shown it. The start and end of a run are left to a full refresh().
    if (m_shownBusy)
        m_progressStrip->setProgress(m_state.quarantineBulk());
    if (empty && m_shownBusy) {
        QuarantineBulkProgressStrip::setBarValue(
            *m_centredBar, static_cast<int>(QuarantineBulkProgressStrip::fraction(m_state.quarantineBulk()) * 1000));
        m_centredStatus->setText(m_state.quarantineBulk().statusText());
    }
}

void QuarantineView::refreshBody()
{
    const bool busy = bulkRunning();
    // Kept for the handler of bulk changes, which compares against it, and for refreshProgress(),
    // which is called further down and reads it.
    m_shownBusy = busy;
    // Whether the screen is empty is decided by the store's list, while the rows come from the
    // arrangement. An empty store shows the empty page, or the centred progress during a run; a
    // store with records shows the records page once they are arranged.
    const bool empty = m_state.quarantine().isEmpty();
    m_progressStrip->setVisible(busy);
    m_progressDivider->setVisible(busy);
    m_emptyPage->setVisible(empty && !busy);
    m_centredProgress->setVisible(empty && busy);
    // Records that are not arranged yet show nothing rather than a list that claims "No matches".
    m_recordsPage->setVisible(!empty && !m_screen.records().isEmpty());
    refreshProgress();

    const QSet<QUuid> &missing = m_state.missingQuarantineIDs();
    m_missingBanner->setVisible(!missing.isEmpty());
    m_missingDivider->setVisible(!missing.isEmpty());
    m_missingBanner->showMissing(missing.size(), busy);

    const bool anyVisible = !visibleIDs().isEmpty();
    m_modeArea->setVisible(anyVisible);
    refreshModePages();
    m_filteredEmptyHolder->setVisible(!anyVisible);
    const QuarantineSourceFilter filter = m_screen.sourceFilter();
    // The message depends only on the filter, so it is made anew only when the filter differs from
    // the one it was made for. Refreshes in between keep the same widget.
    if (!anyVisible && m_filteredEmptyFor != filter) {
        delete m_filteredEmpty;
        m_filteredEmpty = new ui::EmptyStateView(QStringLiteral("line.3.horizontal.decrease.circle"),
                                                 filteredEmptyTitle(filter), filteredEmptyMessage(filter), std::nullopt, {},
                                                 m_filteredEmptyHolder);
        ui::setAccessibilityIdentifier(m_filteredEmpty, QStringLiteral("emptyQuarantineFilter"));
        m_filteredEmptyHolder->layout()->addWidget(m_filteredEmpty);
        m_filteredEmptyFor = filter;
    }
    m_controls->setDisplayMode(displayMode());
}

void QuarantineView::refreshModePages()
{
    m_modeArea->showMode(displayMode(), focusWidget());
}

void QuarantineView::refreshSelectionViews()
{
    const QuarantineSelection &sel = m_screen.selection();
    const bool selectMode = m_screen.isSelectMode();
    // Select mode shows the bar even with nothing selected, so that it can be used to select all;
    // outside it, one selected record is enough.
    const bool barShown = selectMode || !sel.ids.isEmpty();
    m_bulkBar->setVisible(barShown);
    // The bar gets the number of hidden selected records as well, because its commands act on them
    // too: with 5 selected and 2 hidden by a search, all 5 are restored or deleted.
    m_bulkBar->update(m_screen.actingSelection().size(), m_screen.hiddenSelectedCount(), !visibleIDs().isEmpty(),
                      bulkRunning());
    const QSet<QUuid> &missing = m_state.missingQuarantineIDs();
    m_modeArea->setPresentation(sel, missing, selectMode);
}

void QuarantineView::refreshDetail()
{
    // Previous and Next go by the neighbours of the focus; with none focused the first record
    // counts as the current one, so Next is offered and Previous is not.
    const auto record = focusedRecord();
    const QuarantineSelection &sel = m_screen.selection();
    // The missing set is asked only when there is a record, so an empty focus is passed on as not
    // missing. With a single visible record neither neighbour exists, and both directions are off.
    m_modeArea->showFocused(displayMode(), record, record && m_state.missingQuarantineIDs().contains(record->id),
                            sel.neighbourIndex(-1, visibleIDs()).has_value(),
                            sel.neighbourIndex(1, visibleIDs()).has_value(), m_screen.settings().detailPaneWidth);
}

void QuarantineView::refreshVisibleOrderProbe()
{
    // Only automated runs read the order; joining 100,000 names for nobody held up the screen.
    if (!platform::isAutomatedRun())
        return;
    QStringList names;
    names.reserve(m_model->rowCount());
    for (int row = 0; row < m_model->rowCount(); ++row)
        names.append(m_model->record(row).fileName);
    // One file name to a line, in the order the rows are drawn.
    const QString order = names.join(QLatin1Char('\n'));
    m_visibleOrderProbe->setValue(order);
}

void QuarantineView::refreshProbes()
{
    m_sourceFilterProbe->setValue(rawValue(m_screen.sourceFilter()));
    // Counts the whole selection, including records that the search or filter hides.
    const QString count = QString::number(m_screen.selection().ids.size());
    m_selectionCountProbe->setValue(count);
    m_selectionCountProbe->setAccessibleName(count);
}

void QuarantineView::chooseControlsVariant()
{
    // The row spans the screen less the header's margins.
    m_controls->chooseVariant(width() - 48);
}

int QuarantineView::controlsVariant() const
{
    return m_controls->variant();
}

void QuarantineView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Update requests go to the top-level window, so eventFilter() can only see them there. The
    // window is checked at every show because the view can be put into another one; the old
    // window's filter is removed, so just one is watched.
    if (m_filteredWindow != window()) {
        if (m_filteredWindow)
            m_filteredWindow->removeEventFilter(this);
        m_filteredWindow = window();
        m_filteredWindow->installEventFilter(this);
    }
    focusRecords();
    // Files may have vanished while the screen was hidden. A changed result comes back through
    // missingQuarantineIDsChanged, which redraws the rows and sums.
    m_state.refreshMissingQuarantine();
    refresh();
}

void QuarantineView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The variant depends on the width alone here, so a resize needs no full refresh().
    chooseControlsVariant();
}

} // namespace vellomar::quarantine
