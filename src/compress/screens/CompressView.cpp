/*
 * Builds the Compress page once and afterwards only updates it from the engine's state. User
 * actions go straight to the engine, whose signals lead back to refresh(), which rewrites texts,
 * visibility and enabled states. Redrawing the rows is the costly part, so refreshRows() is gated
 * by a changed flag and the last running state, and a single-shot timer gathers the batches that
 * arrive while folders are searched. The search line has its own refreshAdding(). A run starts in
 * runPressed(), directly or after a confirmation box.
 */
#include "compress/screens/CompressView.h"

#include "ui/AlertTitle.h"
#include "compress/CompressionController.h"
#include "compress/screens/CompressDropZone.h"
#include "compress/screens/CompressQueueList.h"
#include "compress/screens/CompressSettingsCard.h"
#include "compress/screens/CompressTexts.h"
#include "compress/screens/SecondaryText.h"
#include "state/AppState.h"
#include "ui/CompressionPolicyPicker.h"
#include "ui/Divider.h"
#include "ui/ElidedLabel.h"
#include "ui/RoundedPanel.h"
#include "ui/SectionHelpSheet.h"
#include "ui/Theme.h"

#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vellomar::compress::screens {
namespace {

// A card: padded 16, on the panel background with a 1-point outline, corner radius 16.
ui::RoundedPanel *makeCard(const QString &identifier, int spacing, QWidget *parent, QVBoxLayout *&content)
{
    auto *card = new ui::RoundedPanel(16, parent);
    card->setObjectName(identifier);
    // The card owns this layout; callers only borrow it through `content` to add their rows.
    content = new QVBoxLayout(card);
    content->setContentsMargins(16, 16, 16, 16);
    content->setSpacing(spacing);
    return card;
}

} // namespace

// The widgets are made before the engine's signals are connected, and refresh() runs near the end,
// because it writes through the widget pointers without null checks. A widget that refresh()
// touches must therefore be built above the connections.
CompressView::CompressView(app::AppState &state, CompressionController &engine, QWidget *parent)
    : QWidget(parent), m_state(state), m_engine(engine)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Always shown: a bar that comes and goes would change the width the wrapped texts were
    // measured for.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Only the part above the divider scrolls and takes the spare height. The bottom bar stays
    // outside the scroll area, so its buttons and progress remain on screen however long the queue
    // is.
    outer->addWidget(scroll, 1);
    outer->addWidget(ui::makeDivider(this));
    outer->addWidget(buildBottomBar());

    auto *column = new QWidget(scroll);
    auto *sections = new QVBoxLayout(column);
    sections->setContentsMargins(24, 24, 24, 24);
    sections->setSpacing(20);

    auto *header = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    auto *title = new QLabel(QStringLiteral("Compress"), column);
    title->setFont(ui::textStyleFont(ui::TextStyle::largeTitle, QFont::Bold));
    titles->addWidget(title);
    titles->addWidget(makeSecondaryText(QStringLiteral("Make photos and video smaller, or strip a photo back to just the "
                                                 "picture — without deleting anything you cannot get back."), ui::TextStyle::body, column));
    header->addLayout(titles, 1);
    header->addWidget(new ui::SectionHelpButton(QStringLiteral("compressHelpButton"), [this] { showHelp(); }, column),
                      0, Qt::AlignTop);
    sections->addLayout(header);

    // The zone reports one path at a time, while add() takes a list, so each path is wrapped in a
    // list of its own.
    m_dropZone = new CompressDropZone([this](const QString &path) { m_engine.add({path}); }, column);
    connect(m_dropZone->chooseButton(), &QPushButton::clicked, this, [this] { m_engine.chooseFiles(); });
    sections->addWidget(m_dropZone);
    m_queueCard = buildQueueCard(column);
    sections->addWidget(m_queueCard);
    m_settingsCard = new CompressSettingsCard(m_engine, column);
    sections->addWidget(m_settingsCard);
    sections->addWidget(buildOriginalsCard(column));
    // Takes the height left over in a tall window, so the cards keep to the top instead of being
    // spread apart.
    sections->addStretch();
    scroll->setWidget(column);

    new ui::UITestProbe(QStringLiteral("compressView"), this);
    // Automated runs read the queue's file names, in order, from this invisible element.
    m_queueNames = new ui::UITestProbe(QStringLiteral("compressQueueNames"), this);
    // Of a fixed size, a new text does not lay the screen out again (it changes with every
    // batch of rows a dropped folder brings).
    m_queueNames->setFixedSize(1, 1);

    // Everything shown is the engine's: each of its published properties refreshes the screen
    // once (its catch-all changed() and AppState, which forwards it, would do so again).
    connect(&m_engine, &CompressionController::settingsChanged, this, &CompressView::refresh);
    // While a dropped folder's rows stream in, the counts, the names and the list are redrawn
    // a few times a second rather than for every batch (each redraw lays the screen out).
    m_rowsTimer.setSingleShot(true);
    m_rowsTimer.setInterval(200);
    connect(&m_rowsTimer, &QTimer::timeout, this, &CompressView::refresh);
    connect(&m_engine, &CompressionController::outcomesChanged, this, [this] {
        // Set even when the redraw is put off, so that whichever refresh() comes first, the
        // timer's or another signal's, redraws the rows. A later one finds the flag cleared and
        // skips them.
        m_rowsChanged = true;
        // The first batch into an empty queue finds the card still hidden and is drawn at once,
        // which makes the card appear; the following ones wait for the timer.
        if (m_engine.isAdding() && m_queueCard->isVisible()) {
            // Started but not restarted: with a batch every 50 ms, a restarted timer would not
            // fire until the search paused, while this one fires 200 ms after the first waiting
            // batch and shows the gathered ones together.
            if (!m_rowsTimer.isActive())
                m_rowsTimer.start();
            return;
        }
        refresh();
    });
    connect(&m_engine, &CompressionController::addingChanged, this, [this] {
        refreshAdding();
        // A search that ends with rows still waiting shows them now rather than up to 200 ms
        // later. Stopping the timer first spares a second redraw.
        if (!m_engine.isAdding() && m_rowsTimer.isActive()) {
            m_rowsTimer.stop();
            refresh();
        }
    });
    // isRunning is part of the progress, so refreshRows() notices a run that begins or ends by
    // itself, without the rows being marked as changed.
    connect(&m_engine, &CompressionController::progressChanged, this, &CompressView::refresh);
    connect(&m_engine, &CompressionController::lastSummaryChanged, this, &CompressView::refresh);
    // This first call passes the gate in refreshRows() in any case: m_rowsChanged starts true, and
    // m_rowsRunning holds no value yet, which equals neither true nor false.
    refresh();
    refreshAdding();
}

// Built even while the queue is empty: refresh() only shows or hides the card, so the list and its
// connections last as long as the page.
QWidget *CompressView::buildQueueCard(QWidget *parent)
{
    QVBoxLayout *content = nullptr;
    auto *card = makeCard(QStringLiteral("compressQueue"), 10, parent, content);
    auto *headerRow = new QHBoxLayout;
    m_queueHeadline = new QLabel(card);
    m_queueHeadline->setObjectName(QStringLiteral("compressQueueHeadline"));
    m_queueHeadline->setFont(ui::textStyleFont(ui::TextStyle::headline));
    m_queueBreakdown = makeSecondaryText({}, ui::TextStyle::caption, card);
    m_queueBreakdown->setObjectName(QStringLiteral("compressQueueBreakdown"));
    m_queueBreakdown->setWordWrap(false);
    m_clear = new QPushButton(QStringLiteral("Clear"), card);
    m_clear->setObjectName(QStringLiteral("compressClearButton"));
    m_clear->setFlat(true);
    connect(m_clear, &QPushButton::clicked, this, [this] { m_engine.clear(); });
    headerRow->addWidget(m_queueHeadline);
    headerRow->addWidget(m_queueBreakdown);
    headerRow->addStretch();
    headerRow->addWidget(m_clear);
    content->addLayout(headerRow);

    auto *list = new ui::RoundedPanel(12, card);
    list->setFillColor(ui::color::windowBackground());
    auto *rows = new QVBoxLayout(list);
    // One pixel on each side keeps the rows from covering the panel's outline.
    rows->setContentsMargins(1, 1, 1, 1);
    rows->setSpacing(0);
    // The outcomes are handed over here only; later calls from refreshRows() pass just the running
    // state.
    m_list = new CompressQueueList(m_engine.outcomes(), list);
    // Rows are named by id, not by position, so a removal still means the right file when rows
    // have shifted since the list was drawn.
    connect(m_list, &CompressQueueList::removeRequested, this, [this](const QUuid &id) { m_engine.remove(id); });
    rows->addWidget(m_list);
    content->addWidget(list);
    return card;
}

QWidget *CompressView::buildOriginalsCard(QWidget *parent)
{
    QVBoxLayout *content = nullptr;
    auto *card = makeCard(QStringLiteral("compressOriginalsSection"), 12, parent, content);
    card->setAccessibleName(QStringLiteral("What happens to the original"));
    auto *title = new QLabel(QStringLiteral("What happens to the original"), card);
    title->setFont(ui::textStyleFont(ui::TextStyle::headline));
    content->addWidget(title);
    content->addWidget(makeSecondaryText(QStringLiteral("Compressing writes a new, smaller file. The original is a separate "
                                                  "decision, and it is the one that decides whether you actually get "
                                                  "space back."), ui::TextStyle::caption, card));
    // Starts on the current policy. refresh() updates the explanation in the bottom bar but not
    // the picker, so the binding below is what ties the picker to the engine.
    m_policyPicker = new ui::CompressionPolicyPicker(m_engine.settings().originalPolicy, card);
    ui::bindPolicyPicker(m_policyPicker, m_engine);
    content->addWidget(m_policyPicker);
    content->addWidget(makeSecondaryText(QStringLiteral("This choice is remembered, and can also be set in Settings."), ui::TextStyle::caption2, card, 0.6));
    return card;
}

QWidget *CompressView::buildBottomBar()
{
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("compressBottomBar"));
    // A plain widget paints its palette's Window colour only with auto-fill on; without it the
    // panel colour set below would not show.
    bar->setAutoFillBackground(true);
    QPalette palette = bar->palette();
    palette.setColor(QPalette::Window, ui::color::panelBackground());
    bar->setPalette(palette);
    auto *stack = new QVBoxLayout(bar);
    stack->setContentsMargins(24, 12, 24, 12);
    stack->setSpacing(10);

    m_progressBar = new QProgressBar(bar);
    m_progressBar->setObjectName(QStringLiteral("compressProgressBar"));
    // Counted in thousandths so that the bar moves finely. refresh() multiplies the fraction by
    // the same 1000, and the two must change together.
    m_progressBar->setRange(0, 1000);
    m_progressBar->setTextVisible(false);
    stack->addWidget(m_progressBar);
    // The name and the status text share a parent widget so that refresh() can hide both with one
    // call, which a bare layout does not offer.
    m_progressRow = new QWidget(bar);
    auto *progressRow = new QHBoxLayout(m_progressRow);
    progressRow->setContentsMargins(0, 0, 0, 0);
    m_currentName = new ui::ElidedLabel(m_progressRow);
    m_currentName->setFont(ui::textStyleFont(ui::TextStyle::caption));
    ui::applySecondaryColor(m_currentName);
    m_progressText = makeSecondaryText({}, ui::TextStyle::caption, m_progressRow);
    m_progressText->setObjectName(QStringLiteral("compressProgressText"));
    m_progressText->setWordWrap(false);
    progressRow->addWidget(m_currentName, 1);
    progressRow->addWidget(m_progressText);
    stack->addWidget(m_progressRow);

    // While dropped folders are searched: what is searched, the rows found so far, and Stop.
    m_addingRow = new QWidget(bar);
    m_addingRow->setObjectName(QStringLiteral("compressAddingRow"));
    auto *addingRow = new QHBoxLayout(m_addingRow);
    addingRow->setContentsMargins(0, 0, 0, 0);
    addingRow->setSpacing(10);
    m_addingText = new ui::ElidedLabel(m_addingRow);
    m_addingText->setObjectName(QStringLiteral("compressAddingText"));
    m_addingText->setFont(ui::textStyleFont(ui::TextStyle::caption));
    ui::applySecondaryColor(m_addingText);
    auto *stopAdding = new QPushButton(QStringLiteral("Stop"), m_addingRow);
    stopAdding->setObjectName(QStringLiteral("compressStopAddingButton"));
    stopAdding->setAccessibleName(QStringLiteral("Stop adding files"));
    connect(stopAdding, &QPushButton::clicked, this, [this] { m_engine.stopAdding(); });
    addingRow->addWidget(m_addingText, 1);
    addingRow->addWidget(stopAdding);

    m_summary = makeSecondaryText({}, ui::TextStyle::callout, bar);
    m_summary->setObjectName(QStringLiteral("compressSummary"));
    stack->addWidget(m_summary);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    m_run = new QPushButton(bar);
    m_run->setObjectName(QStringLiteral("compressRunButton"));
    m_run->setDefault(true);
    // A style sheet replaces the native drawing, so the disabled state needs a rule of its own;
    // without it a button that cannot be pressed would keep the accent colour.
    m_run->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 6px; "
                                        "padding: 5px 14px; } QPushButton:disabled { background: %2; color: %3; }")
                             .arg(ui::cssColor(ui::color::appAccent()), ui::cssColor(ui::color::subtleFill()),
                                  ui::cssColor(ui::color::secondary())));
    connect(m_run, &QPushButton::clicked, this, &CompressView::runPressed);
    m_stop = new QPushButton(QStringLiteral("Stop"), bar);
    m_stop->setObjectName(QStringLiteral("compressCancelButton"));
    // Two buttons read "Stop": this one calls cancel() for the run, the one in the search row
    // calls stopAdding().
    connect(m_stop, &QPushButton::clicked, this, [this] { m_engine.cancel(); });
    m_policyExplanation = new QLabel(bar);
    m_policyExplanation->setObjectName(QStringLiteral("compressPolicyExplanation"));
    m_policyExplanation->setFont(ui::textStyleFont(ui::TextStyle::caption));
    m_policyExplanation->setWordWrap(true);
    // Up to 420 wide; a narrow window takes it narrower rather than pushing the buttons out.
    m_policyExplanation->setMaximumWidth(420);
    m_policyExplanation->setMinimumWidth(0);
    m_policyExplanation->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Room for two lines and 2 pixels to spare: a line spacing of 15 gives 32 pixels. A longer
    // explanation is cut off rather than making the bar taller.
    m_policyExplanation->setMaximumHeight(2 * QFontMetrics(m_policyExplanation->font()).lineSpacing() + 2);
    m_policyExplanation->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    buttons->addWidget(m_run);
    buttons->addWidget(m_stop);
    // The search's line sits in the buttons' row, after them: a line of its own above them
    // would come and go with each dropped folder, and its Stop would leave the page's end (or
    // the summary) under the pointer that pressed it.
    buttons->addWidget(m_addingRow, 100);
    // The focus chain follows the order of creation, and stopAdding was made before the run
    // buttons. This moves it to where it stands in the row.
    setTabOrder(m_stop, stopAdding);
    buttons->addStretch(1);
    // Outweighs the stretch, so the text takes its full 420 before the gap grows.
    buttons->addWidget(m_policyExplanation, 1000);
    stack->addLayout(buttons);
    return bar;
}

// Reads everything anew from the engine, so it does not matter which signal called it or how
// often. Only the rows are skipped when nothing about them changed.
void CompressView::refresh()
{
    const CompressionSettings &settings = m_engine.settings();
    const CompressionProgress &progress = m_engine.progress();
    const bool running = progress.isRunning;
    const auto &outcomes = m_engine.outcomes();

    m_queueCard->setVisible(!outcomes.isEmpty());
    m_queueHeadline->setText(queueHeadline(int(outcomes.size()), m_engine.totalBytes()));
    m_queueBreakdown->setText(queueBreakdown(m_engine.photoCount(), m_engine.videoCount()));
    m_clear->setEnabled(!running);
    m_dropZone->chooseButton()->setEnabled(!running);
    refreshRows(running);

    m_progressBar->setVisible(running);
    m_progressRow->setVisible(running);
    m_stop->setVisible(running);
    // Truncated, not rounded: 0.4567 gives 456 and 0.9999 gives 999, so the bar is not shown full
    // before the fraction reaches 1.
    m_progressBar->setValue(int(runFraction(progress) * 1000));
    m_currentName->setFullText(progress.currentName);
    m_progressText->setText(progress.statusText());
    const auto &summary = m_engine.lastSummary();
    // Without a summary the label is hidden and takes no room in the bar.
    m_summary->setVisible(summary.has_value());
    m_summary->setText(summary.value_or(QString()));

    m_run->setText(runLabel(m_engine.runnableCount(), settings.photoTreatment));
    // Uses the same count as the label above, so a button that names files to run is disabled only
    // during a run.
    m_run->setEnabled(m_engine.runnableCount() >= 1 && !running);
    m_policyExplanation->setText(ui::CompressionPolicyPicker::explanation(settings.originalPolicy));
    m_policyExplanation->setStyleSheet(QStringLiteral("color: %1;").arg(
        ui::cssColor(ui::CompressionPolicyPicker::explanationColor(settings.originalPolicy))));
}

// Brings the list and the automation names up to date, but only when the rows changed or a run
// began or ended. A change of settings therefore costs nothing here, even with a long queue.
void CompressView::refreshRows(bool running)
{
    if (!m_rowsChanged && m_rowsRunning == running)
        return;
    m_rowsChanged = false;
    m_rowsRunning = running;
    const auto &outcomes = m_engine.outcomes();
    // Each change of the rows arrives here by itself: a batch appended at the end (the rows
    // before it stay as they were), statuses changed, or rows removed.
    const bool grown = outcomes.size() >= m_namedIDs.size()
        && (m_namedIDs.isEmpty()
            || (outcomes.first().candidate.id == m_namedIDs.first()
                && outcomes.at(m_namedIDs.size() - 1).candidate.id == m_namedIDs.last()));
    // Say a, b, c are named. With d appended, the first and third ids still match, so only d is
    // added below. With b removed, two rows are fewer than three and the names start over. A
    // status change keeps size and ids, so the names stay untouched.
    if (!grown) {
        m_namedIDs.clear();
        m_names.clear();
    }
    if (outcomes.size() != m_namedIDs.size()) {
        // The element holds the names too: let go of them there first, so the long text grows
        // in place rather than being copied for every batch.
        m_queueNames->setValue(QString());
        // Starts at the first row not yet named: 0 after a reset, otherwise the old count. The
        // newline goes before each name but the first, so none is left after the last.
        for (qsizetype index = m_namedIDs.size(); index < outcomes.size(); ++index) {
            if (index > 0)
                m_names.append(QLatin1Char('\n'));
            m_names.append(outcomes.at(index).candidate.fileName());
            m_namedIDs.append(outcomes.at(index).candidate.id);
        }
        m_queueNames->setValue(m_names);
    } else if (!grown) {
        // Reached when the queue was emptied: both sizes are 0 after the reset, so the loop is
        // skipped and the element is given the empty text.
        m_queueNames->setValue(m_names);
    }
    // Called even when no name changed, because a new status or running state reaches the list
    // from here.
    m_list->refresh(running);
}

// Kept apart from refresh() so that the search line can follow each addingChanged while the queue
// waits for its timer.
void CompressView::refreshAdding()
{
    const AddingProgress &adding = m_engine.adding();
    m_addingRow->setVisible(adding.isAdding);
    if (!adding.isAdding)
        return;
    // fileName() is empty for a path that ends in a slash. "/media/card" is shown as "card", while
    // "/" would leave the quotes empty, so the whole path is shown instead.
    const QString name = QFileInfo(adding.searched).fileName();
    m_addingText->setFullText(QStringLiteral("Looking for photos and video in “%1”… %2 added")
                                  .arg(name.isEmpty() ? adding.searched : name)
                                  .arg(adding.added));
}

// The policy is read at the moment of the press, so the question matches the setting in force.
// Policies other than permanent deletion run at once.
void CompressView::runPressed()
{
    if (m_engine.settings().originalPolicy == CompressionOriginalPolicy::deletePermanently) {
        confirmPermanentDelete();
        return;
    }
    m_engine.run();
}

// Asked on every press while originals are to be deleted for good; only "Delete originals" runs.
void CompressView::confirmPermanentDelete()
{
    // Another press while the question is open must not stack a second box on it.
    if (m_confirmation && m_confirmation->isVisible())
        return;
    // An answered box is only hidden, as it is not set to delete itself on closing, so it lives
    // until the next press replaces it. If the window is destroyed first, the box goes with it and
    // the QPointer turns null.
    if (m_confirmation)
        m_confirmation->deleteLater();
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Delete originals permanently?"),
                                QStringLiteral("Delete originals permanently?"), QMessageBox::NoButton, window());
    box->setObjectName(QStringLiteral("compressDeleteConfirmation"));
    box->setInformativeText(QStringLiteral("Each original is deleted as soon as its smaller version is written. "
                                           "Nothing goes to Quarantine or the Trash, so there is no copy to restore."));
    auto *remove = box->addButton(QStringLiteral("Delete originals"), QMessageBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("compressDeleteOriginalsButton"));
    auto *cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("compressDeleteCancelButton"));
    // Enter and Escape both lead to Cancel, so a reflex key press deletes nothing.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    box->setWindowModality(Qt::WindowModal);
    // open() returns at once and the answer arrives here later. Comparing with the button itself
    // means that Cancel or closing the box starts no run.
    connect(box, &QMessageBox::buttonClicked, this, [this, remove](QAbstractButton *button) {
        if (button == remove)
            m_engine.run();
    });
    m_confirmation = box;
    ui::keepTitleWhole(*box);
    box->open();
}

void CompressView::showHelp()
{
    // Allows one sheet at a time. A closed sheet deletes itself and the QPointer turns null, so
    // the next press makes a new one; without WA_DeleteOnClose the pointer would stay set and help
    // would open only once.
    if (m_helpSheet)
        return;
    m_helpSheet = new ui::SectionHelpSheet(QStringLiteral("How Compress works"), compressHelpTopics(),
                                           QStringLiteral("compressHelpSheet"), QStringLiteral("compressHelpDone"),
                                           window());
    m_helpSheet->setAttribute(Qt::WA_DeleteOnClose);
    m_helpSheet->open();
}

} // namespace vellomar::compress::screens
