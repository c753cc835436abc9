#include "quarantine/QuarantineScreenModel.h"

#include "platform/ByteCountText.h"
#include "quarantine/ScreenWorker.h"

#include <QHash>
#include <QThreadPool>

#include <algorithm>

namespace vellomar::quarantine {
namespace {

// Where each record of `before` is in `after` (-1: it left). The store removes records, replaces
// them in place and adds new ones at the end, so one walk in step usually tells: when every
// record of `after` was met on the way, none of those it took for gone can still be there.
// Only when it cannot tell are the identifiers looked up.
QList<qsizetype> positionsNow(const QList<core::QuarantineRecord> &before, const QList<core::QuarantineRecord> &after)
{
    QList<qsizetype> positions(before.size(), -1);
    qsizetype next = 0;
    for (qsizetype i = 0; i < before.size(); ++i)
        if (next < after.size() && after.at(next).id == before.at(i).id)
            positions[i] = next++;
    if (next == after.size())
        return positions;
    QHash<QUuid, qsizetype> byID;
    byID.reserve(after.size());
    for (qsizetype i = 0; i < after.size(); ++i)
        byID.insert(after.at(i).id, i);
    for (qsizetype i = 0; i < before.size(); ++i)
        positions[i] = byID.value(before.at(i).id, -1);
    return positions;
}

// Holds the record lists a change may let go of and drops them on the screen's worker when it
// goes: freeing 100,000 records takes milliseconds, and once the change is made no one on the
// main thread reads them. A list still in use only loses a reference there.
class LetGoElsewhere {
public:
    explicit LetGoElsewhere(QList<QList<core::QuarantineRecord>> lists) : m_lists(std::move(lists)) {}
    ~LetGoElsewhere()
    {
        screenWorker()->start([lists = std::move(m_lists)]() mutable { lists.clear(); });
    }
    Q_DISABLE_COPY_MOVE(LetGoElsewhere)

private:
    QList<QList<core::QuarantineRecord>> m_lists;
};

} // namespace

QuarantineScreenModel::QuarantineScreenModel(QuarantineDisplaySettings settings)
    : m_settings(std::move(settings)), m_storedPaneSizes(m_settings)
{
}

std::optional<core::QuarantineRecord> QuarantineScreenModel::visibleRecord(const QUuid &id) const
{
    const int row = m_list.rowOf(id);
    if (row < 0)
        return std::nullopt;
    return m_list.record(row);
}

std::optional<core::QuarantineRecord> QuarantineScreenModel::focusedRecord() const
{
    if (m_sel.focused)
        if (auto record = visibleRecord(*m_sel.focused))
            return record;
    if (m_list.rowCount() == 0)
        return std::nullopt;
    return m_list.record(0);
}

// --- what is shown --------------------------------------------------------------------------

void QuarantineScreenModel::setRecords(const QList<core::QuarantineRecord> &records, bool prune)
{
    const LetGoElsewhere before({m_records, m_shownRecords, m_list.records()});
    m_records = records;
    if (!m_left.isEmpty()) {
        // Only those the store's list still holds need keeping out.
        QSet<QUuid> stillHeld;
        for (const core::QuarantineRecord &record : std::as_const(m_records))
            if (m_left.contains(record.id))
                stillHeld.insert(record.id);
        m_left = std::move(stillHeld);
    }
    m_sumsStale = true;
    orderChanged(prune);
    if (m_hasArrangement)
        showWhatLeft();
}

void QuarantineScreenModel::showWhatLeft()
{
    // A record that left is never shown or acted on again, even for the moment its new
    // arrangement takes: the arrangement shown keeps its order without those records, and
    // every row shows the store's record as it is now (a moved file at its new place).
    // The rows index the list's records, which an arrangement of the sums alone leaves as they were.
    const QList<core::QuarantineRecord> &before = m_list.records();
    const QList<qsizetype> positions = positionsNow(before, m_records);
    const VisibleOrder &shown = m_list.order();
    VisibleOrder order;
    order.rows.reserve(shown.rows.size());
    // The row each row shown goes to (-1: it left).
    QList<int> rowNow(shown.rows.size(), -1);
    for (qsizetype row = 0; row < shown.rows.size(); ++row) {
        const qsizetype position = positions.at(shown.rows.at(row));
        if (position < 0)
            continue;
        rowNow[row] = static_cast<int>(order.rows.size());
        order.rows.append(position);
    }
    order.rowByID = shown.rowByID;
    if (order.rows.size() == shown.rows.size()) {
        // The same rows in the same places: only the records they show changed.
        order.ids = shown.ids;
        order.rowNow = shown.rowNow;
    } else {
        order.ids.reserve(order.rows.size());
        for (const qsizetype position : std::as_const(order.rows))
            order.ids.append(m_records.at(position).id);
        // The identifiers keep their rows as arranged; what follows maps those to rows now,
        // which spares a new table of 100,000 identifiers for each change.
        if (shown.rowNow.isEmpty()) {
            order.rowNow = std::move(rowNow);
        } else {
            order.rowNow = shown.rowNow;
            for (int &row : order.rowNow)
                row = row < 0 ? -1 : rowNow.at(row);
        }
    }
    QSet<QUuid> left;
    for (qsizetype i = 0; i < positions.size(); ++i)
        if (positions.at(i) < 0)
            left.insert(before.at(i).id);
    m_list.setOrder(m_records, std::move(order));
    m_shownRecords = m_records;
    m_sel.prune(visibleIDs(), [&left](const QUuid &id) { return !left.contains(id); });
    // The sums are quick next to the order; made here, the worker need not make them again.
    const StoreSums sums = storeSums(m_records, m_missing);
    m_presentBytes = sums.presentBytes;
    m_sourceCounts = sums.sourceCounts;
    m_sumsStale = false;
}

void QuarantineScreenModel::recordsLeft(const QSet<QUuid> &ids)
{
    // The counts and bytes stay those of the store's list, as everything else that counts the
    // Quarantine's records does (the sidebar's badge among them); they follow when it is published.
    QSet<QUuid> gone;
    QList<int> rows;
    QSet<QUuid> unseen;
    for (const QUuid &id : ids) {
        if (m_left.contains(id))
            continue;
        const int row = m_list.rowOf(id);
        if (row < 0) {
            unseen.insert(id);
            continue;
        }
        rows.append(row);
        gone.insert(id);
    }
    // A selected record the filter hides: looked for among all the records, once.
    if (!unseen.isEmpty())
        for (const core::QuarantineRecord &record : std::as_const(m_records))
            if (unseen.contains(record.id))
                gone.insert(record.id);
    if (gone.isEmpty())
        return;
    m_left += gone;
    // The rows go; the order of the others needs no new arrangement.
    m_list.removeRows(std::move(rows));
    m_sel.prune(visibleIDs(), [&gone](const QUuid &id) { return !gone.contains(id); });
}

bool QuarantineScreenModel::isListed(const QUuid &id) const
{
    if (m_left.contains(id))
        return false;
    return std::any_of(m_records.cbegin(), m_records.cend(),
                       [&id](const core::QuarantineRecord &record) { return record.id == id; });
}

void QuarantineScreenModel::dropLeft(Arrangement &arrangement) const
{
    // Records the store reported gone after the request was made: not shown. The sums count
    // the store's list as it was published.
    if (arrangement.order) {
        VisibleOrder &order = *arrangement.order;
        QList<int> rowNow(order.rows.size(), -1);
        qsizetype kept = 0;
        for (qsizetype row = 0; row < order.rows.size(); ++row)
            if (!m_left.contains(order.ids.at(row)))
                rowNow[row] = static_cast<int>(kept++);
        if (kept != order.rows.size()) {
            VisibleOrder shown;
            shown.rows.reserve(kept);
            shown.ids.reserve(kept);
            for (qsizetype row = 0; row < order.rows.size(); ++row) {
                if (rowNow.at(row) < 0)
                    continue;
                shown.rows.append(order.rows.at(row));
                shown.ids.append(order.ids.at(row));
            }
            shown.rowByID = std::move(order.rowByID);
            shown.rowNow = std::move(rowNow);
            order = std::move(shown);
        }
    }
}

void QuarantineScreenModel::setMissing(const QSet<QUuid> &missing)
{
    m_missing = missing;
    ++m_generation;
    m_sumsStale = true;
}

void QuarantineScreenModel::orderChanged(bool prune)
{
    ++m_generation;
    m_orderStale = true;
    m_pruneWhenArranged = m_pruneWhenArranged || prune;
}

ArrangeRequest QuarantineScreenModel::arrangeRequest() const
{
    return {.generation = m_generation,
            .records = m_records,
            .missing = m_missing,
            .left = m_left,
            .searchText = m_searchText,
            .filter = m_sourceFilter,
            .sortKey = m_settings.sortKey(),
            .ascending = m_settings.sortAscending,
            // An answer without an order keeps the one shown, which is right only while no
            // change waits for a new one; the same goes for the sums.
            .withOrder = m_orderStale || !m_hasArrangement,
            .withSums = m_sumsStale || !m_hasArrangement};
}

bool QuarantineScreenModel::applyArrangement(Arrangement arrangement)
{
    if (arrangement.generation != m_generation)
        return false;
    if (!m_left.isEmpty())
        dropLeft(arrangement);
    const LetGoElsewhere before({m_shownRecords, m_list.records()});
    m_shownRecords = arrangement.records;
    if (arrangement.order) {
        m_list.setOrder(arrangement.records, std::move(*arrangement.order));
        if (m_pruneWhenArranged)
            m_sel.prune(visibleIDs(), [this](const QUuid &id) { return m_list.rowOf(id) >= 0; });
        m_pruneWhenArranged = false;
        m_orderStale = false;
    }
    if (arrangement.sums) {
        m_presentBytes = arrangement.sums->presentBytes;
        m_sourceCounts = arrangement.sums->sourceCounts;
        m_sumsStale = false;
    }
    m_hasArrangement = true;
    return true;
}

bool QuarantineScreenModel::setSourceFilter(QuarantineSourceFilter filter)
{
    if (filter == m_sourceFilter)
        return false;
    m_sourceFilter = filter;
    orderChanged(true);
    return true;
}

bool QuarantineScreenModel::setSearchText(const QString &text)
{
    if (text == m_searchText)
        return false;
    m_searchText = text;
    orderChanged(true);
    return true;
}

// --- settings -------------------------------------------------------------------------------

void QuarantineScreenModel::store(const QString &key) const
{
    // Written on the preferences' worker: a sort or a pane's new size shows at once, and the
    // window never waits for the preferences file's sync.
    m_settings.storeSoon(key, [failed = std::weak_ptr(m_storeFailed)](const platform::Error &error) {
        if (const auto told = failed.lock(); told && *told)
            (*told)(QStringLiteral("The Quarantine screen's layout could not be saved: %1").arg(error.message));
    });
}

void QuarantineScreenModel::setSortKey(QuarantineSortKey key)
{
    m_settings.sortKeyRaw = rawValue(key);
    store(QStringLiteral("quarantineSortKey"));
    orderChanged(false);
}

void QuarantineScreenModel::toggleSortDirection()
{
    m_settings.sortAscending = !m_settings.sortAscending;
    store(QStringLiteral("quarantineSortAscending"));
    orderChanged(false);
}

void QuarantineScreenModel::setDisplayMode(QuarantineDisplayMode mode)
{
    m_settings.displayModeRaw = rawValue(mode);
    store(QStringLiteral("quarantineDisplayMode"));
}

void QuarantineScreenModel::setDetailPaneWidth(double width)
{
    m_settings.detailPaneWidth = width;
}

void QuarantineScreenModel::setGalleryListWidth(double width)
{
    m_settings.galleryListWidth = width;
}

void QuarantineScreenModel::setRibbonHeight(double height)
{
    m_settings.ribbonHeight = height;
}

void QuarantineScreenModel::keepPaneSizes()
{
    if (m_settings.detailPaneWidth != m_storedPaneSizes.detailPaneWidth)
        store(QStringLiteral("quarantineDetailWidth"));
    if (m_settings.galleryListWidth != m_storedPaneSizes.galleryListWidth)
        store(QStringLiteral("quarantineGalleryListWidth"));
    if (m_settings.ribbonHeight != m_storedPaneSizes.ribbonHeight)
        store(QStringLiteral("quarantineRibbonHeight"));
    m_storedPaneSizes = m_settings;
}

// --- selection ------------------------------------------------------------------------------

void QuarantineScreenModel::click(const QUuid &id, Qt::KeyboardModifiers modifiers)
{
    if (modifiers.testFlag(Qt::ShiftModifier))
        m_sel.extend(id, visibleIDs());
    else if (modifiers.testFlag(Qt::ControlModifier) || modifiers.testFlag(Qt::MetaModifier))
        m_sel.toggle(id);
    else
        m_sel.selectOnly(id);
}

void QuarantineScreenModel::toggle(const QUuid &id)
{
    m_sel.toggle(id);
}

void QuarantineScreenModel::move(ArrowMove move, bool extend, int rowStep)
{
    const int delta = arrowDelta(move, rowStep);
    if (extend)
        m_sel.extendFocus(delta, visibleIDs());
    else
        m_sel.moveFocus(delta, visibleIDs());
}

void QuarantineScreenModel::stepFocus(int delta)
{
    m_sel.moveFocus(delta, visibleIDs());
}

bool QuarantineScreenModel::selectAllVisible()
{
    if (visibleIDs().isEmpty())
        return false;
    m_isSelectMode = true;
    m_sel.selectAll(visibleIDs());
    return true;
}

void QuarantineScreenModel::clearSelection()
{
    m_sel.clear();
}

void QuarantineScreenModel::setSelectMode(bool on)
{
    m_isSelectMode = on;
    if (!on)
        m_sel.clear();
}

void QuarantineScreenModel::ensureFocus()
{
    m_sel.ensureFocus(visibleIDs());
}

void QuarantineScreenModel::bandStarted(bool additive)
{
    m_bandActive = true;
    m_bandBase = additive ? m_sel.ids : QSet<QUuid>();
}

bool QuarantineScreenModel::bandHits(const QSet<QUuid> &hits)
{
    if (!m_bandActive)
        return false;
    // Records of the base stay selected wherever the band goes; the others follow it.
    m_sel.ids = m_bandBase | hits;
    return true;
}

void QuarantineScreenModel::bandEnded()
{
    m_bandActive = false;
    // A later Shift-click or Shift-arrow adds its range to what the band selected.
    m_sel.rebase(visibleIDs());
}

qsizetype QuarantineScreenModel::hiddenSelectedCount() const
{
    return std::count_if(m_sel.ids.cbegin(), m_sel.ids.cend(), [this](const QUuid &id) { return m_list.rowOf(id) < 0; });
}

QList<core::QuarantineRecord> QuarantineScreenModel::recordsWithIDs(const QSet<QUuid> &ids) const
{
    QList<core::QuarantineRecord> chosen;
    if (ids.isEmpty())
        return chosen;
    for (const core::QuarantineRecord &record : m_shownRecords)
        if (ids.contains(record.id) && !m_left.contains(record.id))
            chosen.append(record);
    return chosen;
}

// --- facts ----------------------------------------------------------------------------------

int64_t QuarantineScreenModel::presentBytesOf(const QSet<QUuid> &ids) const
{
    return quarantine::presentBytesOf(m_shownRecords, m_missing, ids);
}

QString QuarantineScreenModel::countLine() const
{
    return QStringLiteral("%1 of %2 \u00B7 %3")
        .arg(visibleIDs().size())
        .arg(m_sourceCounts.all)
        .arg(platform::formatByteCount(m_presentBytes));
}

// --- bulk commands --------------------------------------------------------------------------

std::optional<QuarantineScreenModel::BulkPlan> QuarantineScreenModel::restoreSelectedPlan() const
{
    const QSet<QUuid> ids = actingSelection();
    if (ids.isEmpty())
        return std::nullopt;
    return BulkPlan{BulkKind::restoring, ids, presentBytesOf(ids), false, false};
}

std::optional<QuarantineScreenModel::BulkPlan> QuarantineScreenModel::deleteSelectedPlan() const
{
    const QSet<QUuid> ids = actingSelection();
    if (ids.isEmpty())
        return std::nullopt;
    return BulkPlan{BulkKind::deleting, ids, presentBytesOf(ids), false, false};
}

QuarantineScreenModel::BulkPlan QuarantineScreenModel::restoreVisiblePlan() const
{
    const QSet<QUuid> ids(visibleIDs().cbegin(), visibleIDs().cend());
    return BulkPlan{BulkKind::restoring, ids, presentBytesOf(ids), true, false};
}

std::optional<QuarantineScreenModel::BulkPlan> QuarantineScreenModel::emptyVisiblePlan() const
{
    // Not trimmed: a search of spaces counts as a search, so only what is shown goes. Either
    // way only the records the rows show: one that has just arrived and waits for its
    // arrangement was never seen, so it is never deleted unasked.
    const bool everything = m_sourceFilter == QuarantineSourceFilter::all && m_searchText.isEmpty();
    const QSet<QUuid> listed(visibleIDs().cbegin(), visibleIDs().cend());
    if (listed.isEmpty())
        return std::nullopt;
    return BulkPlan{BulkKind::deleting, listed, presentBytesOf(listed), true, everything};
}

void QuarantineScreenModel::bulkEnded(bool leaveSelectMode)
{
    m_sel.clear();
    if (leaveSelectMode)
        m_isSelectMode = false;
}

} // namespace vellomar::quarantine
