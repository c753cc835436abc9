#pragma once

#include "core/QuarantineRecord.h"
#include "core/quarantine/QuarantineBulk.h"
#include "quarantine/ArrowMove.h"
#include "quarantine/QuarantineBrowserModel.h"
#include "quarantine/QuarantineDisplaySettings.h"
#include "quarantine/QuarantineListModel.h"
#include "quarantine/QuarantineSelection.h"
#include "quarantine/RecordArrangement.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace vellomar::quarantine {

// What the Quarantine screen shows and acts on, without a widget: the store's records filtered
// by source and search and sorted (the list model every record view draws), the selection and
// select mode, the display settings (stored as soon as one changes) and what each bulk command
// would touch. The screen feeds it the store and runs the plans it hands out; the model never
// touches a file. Main thread.
//
// Filtering, sorting and summing 100,000 records is too long for the main thread, so a change
// of the records, the missing files, the filter, the search or the sort only asks for a new
// arrangement: the screen makes it elsewhere from arrangeRequest() and hands it back to
// applyArrangement(). Until then the order shown is the previous arrangement's, less the records
// that left the store, so the plans act on what the person sees.
class QuarantineScreenModel {
public:
    using BulkKind = core::QuarantineBulkProgress::Kind;

    // What a bulk command would do: the records, the bytes still on disk among them (for the
    // question before a deletion), whether select mode ends afterwards and whether it empties
    // the whole store (one emptying of everything rather than a bulk run).
    struct BulkPlan {
        BulkKind kind = BulkKind::restoring;
        QSet<QUuid> ids;
        int64_t presentBytes = 0;
        bool leaveSelectMode = false;
        bool wholeStore = false;
    };

    explicit QuarantineScreenModel(QuarantineDisplaySettings settings);
    // Told, with what and why, when a display setting could not be stored.
    // Told on the main thread, while this model lives, when a setting could not be stored.
    void setOnStoreFailed(std::function<void(const QString &message)> failed)
    {
        m_storeFailed = std::make_shared<std::function<void(const QString &message)>>(std::move(failed));
    }

    // The records the view draws, in visible order.
    [[nodiscard]] QuarantineListModel &listModel() { return m_list; }
    [[nodiscard]] const QList<QUuid> &visibleIDs() const { return m_list.visibleIDs(); }
    [[nodiscard]] std::optional<core::QuarantineRecord> visibleRecord(const QUuid &id) const;
    // The focused record when visible, else the first visible one.
    [[nodiscard]] std::optional<core::QuarantineRecord> focusedRecord() const;

    // The store changed: records that left it go from the list, the sums and the selection at
    // once, and the rows show the records as they are now; then the list is arranged again, and
    // once it is, the selection is pruned to what is visible when `prune` (the screen asks for
    // it when the number of records changed).
    void setRecords(const QList<core::QuarantineRecord> &records, bool prune);
    // The store said these records left (their files went back or were deleted), ahead of its
    // list: their rows go now (the others stay where they are), as does their place in the
    // selection, and no later list or arrangement brings them back. The counts and bytes stay
    // the store's list's until it is published without them.
    void recordsLeft(const QSet<QUuid> &ids);
    // Whether the record is in the Quarantine as far as the screen knows: in the store's list
    // and not reported gone.
    [[nodiscard]] bool isListed(const QUuid &id) const;
    // The records whose file has vanished: their bytes stop counting once arranged.
    void setMissing(const QSet<QUuid> &missing);
    // The records of the arrangement shown.
    [[nodiscard]] const QList<core::QuarantineRecord> &records() const { return m_shownRecords; }
    [[nodiscard]] const QSet<QUuid> &missing() const { return m_missing; }

    // What the next arrangement is made from, numbered with the newest change.
    [[nodiscard]] ArrangeRequest arrangeRequest() const;
    // Shows an arrangement: false, and nothing changes, when a change came after its request.
    bool applyArrangement(Arrangement arrangement);
    // Whether a change waits for its arrangement.
    [[nodiscard]] bool isArranging() const { return m_orderStale || m_sumsStale; }
    // Whether any arrangement was shown yet (before the first, nothing is known to show).
    [[nodiscard]] bool hasArrangement() const { return m_hasArrangement; }

    // Filter and search: true when they changed (the list is arranged again and the selection
    // pruned).
    bool setSourceFilter(QuarantineSourceFilter filter);
    bool setSearchText(const QString &text);
    [[nodiscard]] QuarantineSourceFilter sourceFilter() const { return m_sourceFilter; }
    [[nodiscard]] const QString &searchText() const { return m_searchText; }

    // The display settings; each setter stores its value, except the pane sizes, which a drag
    // changes many times a second: they are stored by keepPaneSizes once the drag ends.
    [[nodiscard]] const QuarantineDisplaySettings &settings() const { return m_settings; }
    [[nodiscard]] QuarantineDisplayMode displayMode() const { return m_settings.displayMode(); }
    void setSortKey(QuarantineSortKey key);
    void toggleSortDirection();
    void setDisplayMode(QuarantineDisplayMode mode);
    void setDetailPaneWidth(double width);
    void setGalleryListWidth(double width);
    void setRibbonHeight(double height);
    // Stores the pane sizes that changed since they were last stored.
    void keepPaneSizes();

    // Selection.
    [[nodiscard]] const QuarantineSelection &selection() const { return m_sel; }
    [[nodiscard]] bool isSelectMode() const { return m_isSelectMode; }
    // A click: Shift extends the range, Ctrl (or Meta) toggles, else only this record.
    void click(const QUuid &id, Qt::KeyboardModifiers modifiers);
    void toggle(const QUuid &id);
    // An arrow key; up and down go `rowStep` records. Shift extends the range.
    void move(ArrowMove move, bool extend, int rowStep);
    void stepFocus(int delta);
    // Everything visible, in select mode; false (nothing changes) when nothing is visible.
    bool selectAllVisible();
    // Nothing selected; the focus stays.
    void clearSelection();
    void setSelectMode(bool on);
    void ensureFocus();
    // The rubber band: started (`additive` keeps what was selected), the records it touches
    // (false when no band runs), ended (what it selected becomes the range base).
    void bandStarted(bool additive);
    bool bandHits(const QSet<QUuid> &hits);
    void bandEnded();
    // The selected records, visible or not: what selection commands act on. Records that left
    // the store have already left the selection.
    [[nodiscard]] const QSet<QUuid> &actingSelection() const { return m_sel.ids; }
    // How many of them the search or the source filter hides.
    [[nodiscard]] qsizetype hiddenSelectedCount() const;
    // The store's records among `ids`, in the store's order.
    [[nodiscard]] QList<core::QuarantineRecord> recordsWithIDs(const QSet<QUuid> &ids) const;

    // Facts of the whole store, made when the records or the missing set change.
    [[nodiscard]] int64_t presentBytes() const { return m_presentBytes; }
    [[nodiscard]] const SourceCounts &sourceCounts() const { return m_sourceCounts; }
    // The bytes of the records of `ids` whose file is still there.
    [[nodiscard]] int64_t presentBytesOf(const QSet<QUuid> &ids) const;
    // "3 of 5 · 12 KB".
    [[nodiscard]] QString countLine() const;

    // The bulk commands: none when there is nothing to act on.
    [[nodiscard]] std::optional<BulkPlan> restoreSelectedPlan() const;
    [[nodiscard]] std::optional<BulkPlan> deleteSelectedPlan() const;
    [[nodiscard]] BulkPlan restoreVisiblePlan() const;
    // Everything when neither a filter nor a search narrows the list (a search of spaces
    // counts as a search), else exactly the visible records.
    [[nodiscard]] std::optional<BulkPlan> emptyVisiblePlan() const;
    // A bulk command ended: nothing stays selected, and select mode ends when the plan said so.
    void bulkEnded(bool leaveSelectMode);

private:
    // A change that needs a new order (`prune`: and the selection pruned to it).
    void orderChanged(bool prune);
    // The arrangement shown, less the records that are no longer in the store, over the
    // store's records as they are now.
    void showWhatLeft();
    void store(const QString &key) const;

    QuarantineDisplaySettings m_settings;
    // The pane sizes as last stored, so letting go of one resizer writes only its own size.
    QuarantineDisplaySettings m_storedPaneSizes;
    // Shared with the settings' writes under way, which hold it weakly.
    std::shared_ptr<std::function<void(const QString &message)>> m_storeFailed;
    QuarantineListModel m_list;
    // Takes the records that left out of an arrangement about to be shown.
    void dropLeft(Arrangement &arrangement) const;

    // The store's records as last given, and those of the arrangement shown.
    QList<core::QuarantineRecord> m_records;
    // Records the store reported gone that its list still held when last given.
    QSet<QUuid> m_left;
    QList<core::QuarantineRecord> m_shownRecords;
    QSet<QUuid> m_missing;
    // Raised by every change, so an arrangement asked for before one is never shown.
    quint64 m_generation = 0;
    bool m_orderStale = false;
    bool m_sumsStale = false;
    bool m_pruneWhenArranged = false;
    bool m_hasArrangement = false;
    QString m_searchText;
    QuarantineSourceFilter m_sourceFilter = QuarantineSourceFilter::all;
    QuarantineSelection m_sel;
    bool m_isSelectMode = false;
    // The selection when the rubber band started (empty unless it is additive).
    QSet<QUuid> m_bandBase;
    bool m_bandActive = false;
    int64_t m_presentBytes = 0;
    SourceCounts m_sourceCounts;
};

} // namespace vellomar::quarantine
