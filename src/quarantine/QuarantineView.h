#pragma once

#include "core/QuarantineRecord.h"
#include "core/quarantine/QuarantineBulk.h"
#include "quarantine/ArrowMove.h"
#include "quarantine/QuarantineBrowserModel.h"
#include "quarantine/QuarantineDisplaySettings.h"
#include "quarantine/QuarantineRecordActions.h"
#include "quarantine/QuarantineScreenModel.h"
#include "quarantine/QuarantineSelection.h"
#include "quarantine/RecordArrangement.h"
#include "ui/SectionHelpTopic.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QUuid>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

class QFrame;
class QLabel;
class QProgressBar;
class QThreadPool;
class QTimer;

namespace vellomar::app {
class AppState;
}

namespace vellomar::ui {
class EmptyStateView;
class SectionHelpSheet;
class UITestProbe;
} // namespace vellomar::ui

namespace vellomar::quarantine {

class QuarantineBulkBar;
class QuarantineBulkProgressStrip;
class QuarantineControlsRow;
class QuarantineHeader;
class FilmstripRibbon;
class FilmstripStage;
class GalleryRecordList;
class IconsGridView;
class QuarantineDetailPane;
class QuarantineListModel;
class QuarantineListView;
class QuarantineMissingBanner;
class QuarantineModeArea;
class NewestAnswer;

// The screen of the Quarantine section ("quarantineView"): every quarantined file, filtered
// by source and search, sorted, shown in the chosen display mode next to the focused
// record's detail pane, with the header's bulk restore and empty, the selection bar, the
// banner of files that vanished and the progress of a running bulk operation.
//
// The parts: QuarantineScreenModel holds what is shown, selected and acted on (no widgets);
// QuarantineHeader with its QuarantineControlsRow and QuarantineModeArea are the widgets; the
// screen wires them together, asks before deletions and runs the bulk commands.
//
// It never touches a file: every operation is an AppState action that reports its outcome
// through what AppState publishes (lastError for failures). Every permanent deletion, of one
// record or many, is confirmed first, and bulk actions on a selection act only on the
// selected records that are visible. The six display settings are read when the screen is
// built and stored as soon as a control changes them; search, filter, selection and select
// mode start afresh. `state` must outlive the screen. Main thread.
class QuarantineView final : public QWidget {
    Q_OBJECT
public:
    // Asked before any permanent delete, with what would be erased; true goes ahead.
    using DeletionConfirmation = QuarantineRecordActions::DeletionConfirmation;

    // A photo's Live clip is looked for on `lookups`, apart from the screen's own worker so it
    // never waits behind an arrangement; with none given (tests), on a pool of the screen's own.
    explicit QuarantineView(app::AppState &state, QWidget *parent = nullptr, QThreadPool *lookups = nullptr);
    ~QuarantineView() override;

    [[nodiscard]] static const QList<ui::SectionHelpTopic> &helpTopics();

    // Derived values.
    [[nodiscard]] const QList<QUuid> &visibleIDs() const;
    // Whether a change (of the records, the missing files, filter, search or sort) still waits
    // for its arrangement: until it arrives, the list is the one before it, less the records that left.
    [[nodiscard]] bool isArranging() const { return m_screen.isArranging(); }
    [[nodiscard]] std::optional<core::QuarantineRecord> focusedRecord() const;
    [[nodiscard]] int64_t presentBytes() const;
    [[nodiscard]] QuarantineDisplayMode displayMode() const { return m_screen.displayMode(); }
    [[nodiscard]] const QuarantineDisplaySettings &displaySettings() const { return m_screen.settings(); }
    [[nodiscard]] const QuarantineSelection &selection() const { return m_screen.selection(); }
    [[nodiscard]] bool isSelectMode() const { return m_screen.isSelectMode(); }
    [[nodiscard]] QuarantineSourceFilter sourceFilter() const { return m_screen.sourceFilter(); }
    // The controls row variant in use: 0 (widest, labelled sort) to 2 (narrowest).
    [[nodiscard]] int controlsVariant() const;
    // The detail column's width for an area `available` wide.
    [[nodiscard]] static double effectiveDetailWidth(double stored, double available);
    [[nodiscard]] int detailWidth() const;

    // Handlers the display modes, the keyboard and the bar share.
    void selectAllVisible();
    void handleItemClick(const QUuid &id, Qt::KeyboardModifiers modifiers);
    void toggleSelection(const QUuid &id);
    // An arrow key: one record left and right, one row of the icons grid up and down; Shift
    // extends the range.
    void handleMoveCommand(ArrowMove move, bool extend);
    // The records an up or down move covers: the icons grid's columns in icons mode, else 1.
    [[nodiscard]] int arrowStep() const;
    // The columns of the icons grid as last laid out (1 before it ever was).
    [[nodiscard]] int iconColumns() const;
    // A click on empty space of the icons grid: nothing selected, the focus stays.
    void clearSelectionKeepingFocus();
    // The filmstrip's Previous and Next.
    void stepFocus(int delta);
    void setSelectMode(bool on);
    void setSourceFilter(QuarantineSourceFilter filter);
    void setSearchText(const QString &text);

    // The bulk actions of the bar and the header; they return at once.
    void restoreSelected();
    void deleteSelected();
    void moveSelected();
    void openSelectedFiles();
    void restoreVisible();
    void emptyVisible();

    // Replaces the question box (none given: the box again).
    void setDeletionConfirmation(DeletionConfirmation confirmation) { m_confirmDeletion = std::move(confirmation); }
    [[nodiscard]] bool isHelpShown() const;
    void showHelp();

    [[nodiscard]] QuarantineModeArea *modeArea() const { return m_modeArea; }
    [[nodiscard]] QuarantineListView *listView() const;
    [[nodiscard]] QuarantineDetailPane *detailPane() const;
    [[nodiscard]] IconsGridView *iconsGrid() const;
    [[nodiscard]] GalleryRecordList *galleryList() const;
    [[nodiscard]] QuarantineDetailPane *galleryDetail() const;
    [[nodiscard]] FilmstripStage *filmstripStage() const;
    [[nodiscard]] FilmstripRibbon *filmstripRibbon() const;
    // The gallery list's width as laid out now.
    [[nodiscard]] int galleryListWidth() const;
    [[nodiscard]] QuarantineBulkBar *bulkBar() const { return m_bulkBar; }
    [[nodiscard]] const QuarantineRecordActions &recordActions() const { return m_actions; }

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildEmptyPage();
    void buildCentredProgress();
    void buildRecordsPage();
    [[nodiscard]] QWidget *buildHeader();
    [[nodiscard]] QWidget *buildModeArea();
    // Wires a record view's clicks, keys, menus and rubber band to the screen's handlers.
    template <typename View>
    void connectRecordView(View *view);
    // The view of the current mode that takes the arrow keys.
    [[nodiscard]] QWidget *keyView() const;
    void marqueeStarted(bool additive);
    void marqueeHitsChanged(const QSet<QUuid> &hits);
    void marqueeEnded();
    void refreshModePages();
    void buildProbes();

    // The store's records changed: those that left go at once, the rest are arranged again;
    // the selection is pruned when `prune` (the number of records changed).
    void recomputeVisible(bool prune);
    // Asks for the records to be arranged again on the screen's worker; the screen shows the
    // previous arrangement until the newest one arrives.
    void arrange();
    // A record the store said left goes from the rows by the next frame.
    void letGoSoon(const QUuid &id);
    // Once a frame while a bulk run goes: the rows that left, else the progress.
    void showWhatMoved();
    // The records the store said left since the last turn of the event loop leave the rows.
    void letLeftRecordsGo();
    // After records left: a focus that fell back from one of them is not scrolled to.
    void keepViewWhereItIs(const std::optional<QUuid> &focusedBefore);
    // Only the bulk run's progress moved.
    void refreshProgress();
    void arrangementArrived(Arrangement arrangement);
    // The arrow keys go to the current mode's view, once it shows.
    void focusRecords();
    void refresh();
    void refreshHeader();
    void refreshBody();
    void refreshSelectionViews();
    void refreshDetail();
    void refreshProbes();
    void refreshVisibleOrderProbe();
    void chooseControlsVariant();
    void selectionChanged(bool scroll);
    // Scrolls the current mode's view, by as little as needed, to the focused record.
    void scrollToFocused();

    [[nodiscard]] bool bulkRunning() const;
    [[nodiscard]] bool confirmDeletion(const QSet<QUuid> &ids);
    // Runs a bulk command's plan (one bulk run, or one emptying of the whole store); afterwards
    // the selection is emptied (and select mode left when the plan says so).
    void runBulk(const QuarantineScreenModel::BulkPlan &plan);
    void showContextMenu(const QUuid &id, const QPoint &globalPosition);
    void runRowPart(const QUuid &id, int part, const QPoint &globalPosition);

    app::AppState &m_state;
    QuarantineRecordActions m_actions;
    QuarantineScreenModel m_screen;
    QThreadPool *m_lookups = nullptr;
    NewestAnswer *m_arranging = nullptr;
    // The focus the view was last scrolled to: a focus that differs is scrolled to.
    std::optional<QUuid> m_scrolledFocus;
    DeletionConfirmation m_confirmDeletion;
    QPointer<ui::SectionHelpSheet> m_helpSheet;
    qsizetype m_lastRecordCount = -1;
    // Records the store said left, waiting for the next turn of the event loop.
    QSet<QUuid> m_leftSoon;
    // Whether the screen shows a bulk run as running, and whether its progress moved since.
    bool m_shownBusy = false;
    bool m_progressMoved = false;
    // Due once a frame while records leave or a bulk run's progress moves.
    static constexpr int kFrameMs = 16;
    QTimer *m_frameTick = nullptr;
    // The window whose frames are watched, so none shows a row that left.
    QPointer<QWidget> m_filteredWindow;

    QuarantineListModel *m_model = nullptr;
    QuarantineBulkProgressStrip *m_progressStrip = nullptr;
    QFrame *m_progressDivider = nullptr;
    QWidget *m_emptyPage = nullptr;
    QWidget *m_centredProgress = nullptr;
    QProgressBar *m_centredBar = nullptr;
    QLabel *m_centredStatus = nullptr;
    QWidget *m_recordsPage = nullptr;

    QuarantineHeader *m_header = nullptr;
    QuarantineControlsRow *m_controls = nullptr;

    QuarantineMissingBanner *m_missingBanner = nullptr;
    QFrame *m_missingDivider = nullptr;
    QuarantineBulkBar *m_bulkBar = nullptr;

    QuarantineModeArea *m_modeArea = nullptr;
    QWidget *m_filteredEmptyHolder = nullptr;
    ui::EmptyStateView *m_filteredEmpty = nullptr;
    std::optional<QuarantineSourceFilter> m_filteredEmptyFor;

    ui::UITestProbe *m_visibleOrderProbe = nullptr;
    ui::UITestProbe *m_sourceFilterProbe = nullptr;
    ui::UITestProbe *m_selectionCountProbe = nullptr;
};

} // namespace vellomar::quarantine
