#pragma once

#include "core/QuarantineRecord.h"
#include "core/quarantine/QuarantineBulk.h"
#include "quarantine/ArrowMove.h"
#include "quarantine/QuarantineBrowserModel.h"
#include "quarantine/QuarantineDisplaySettings.h"
#include "quarantine/QuarantineListModel.h"
#include "quarantine/QuarantineSelection.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>

namespace vellomar::quarantine {

// What the Quarantine screen shows and acts on, without a widget: the store's records filtered
// by source and search and sorted (the list model every record view draws), the selection and
// select mode, the display settings (stored as soon as one changes) and what each bulk command
// would touch. The screen feeds it the store and runs the plans it hands out; the model never
// touches a file. Main thread.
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

    // The records the view draws, in visible order.
    [[nodiscard]] QuarantineListModel &listModel() { return m_list; }
    [[nodiscard]] const QList<QUuid> &visibleIDs() const { return m_list.visibleIDs(); }
    [[nodiscard]] std::optional<core::QuarantineRecord> visibleRecord(const QUuid &id) const;
    // The focused record when visible, else the first visible one.
    [[nodiscard]] std::optional<core::QuarantineRecord> focusedRecord() const;

    // The store changed: filters and sorts again; the selection is pruned to what is visible
    // when `prune` (the screen asks for it when the number of records changed).
    void setRecords(const QList<core::QuarantineRecord> &records, bool prune);
    // The records whose file has vanished: their bytes stop counting.
    void setMissing(const QSet<QUuid> &missing);
    [[nodiscard]] const QList<core::QuarantineRecord> &records() const { return m_records; }
    [[nodiscard]] const QSet<QUuid> &missing() const { return m_missing; }

    // Filter and search: true when they changed (the list is filtered again and the selection
    // pruned).
    bool setSourceFilter(QuarantineSourceFilter filter);
    bool setSearchText(const QString &text);
    [[nodiscard]] QuarantineSourceFilter sourceFilter() const { return m_sourceFilter; }
    [[nodiscard]] const QString &searchText() const { return m_searchText; }

    // The display settings; each setter stores its value.
    [[nodiscard]] const QuarantineDisplaySettings &settings() const { return m_settings; }
    [[nodiscard]] QuarantineDisplayMode displayMode() const { return m_settings.displayMode(); }
    void setSortKey(QuarantineSortKey key);
    void toggleSortDirection();
    void setDisplayMode(QuarantineDisplayMode mode);
    void setDetailPaneWidth(double width);
    void setGalleryListWidth(double width);
    void setRibbonHeight(double height);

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
    // The selected records that are visible: what selection commands act on.
    [[nodiscard]] QSet<QUuid> actingSelection() const;

    // Facts of the whole store, made when the records or the missing set change.
    [[nodiscard]] int64_t presentBytes() const { return m_presentBytes; }
    [[nodiscard]] const SourceCounts &sourceCounts() const { return m_sourceCounts; }
    // The bytes of the records (all when none given) whose file is still there.
    [[nodiscard]] int64_t presentBytesOf(const std::optional<QSet<QUuid>> &ids) const;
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
    void refilter();
    void refreshFacts();
    void store(const QString &key) const;

    QuarantineDisplaySettings m_settings;
    QuarantineListModel m_list;
    QList<core::QuarantineRecord> m_records;
    QSet<QUuid> m_missing;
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
