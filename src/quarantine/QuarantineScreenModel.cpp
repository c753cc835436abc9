#include "quarantine/QuarantineScreenModel.h"

#include "platform/ByteCountText.h"

namespace vellomar::quarantine {

QuarantineScreenModel::QuarantineScreenModel(QuarantineDisplaySettings settings)
    : m_settings(std::move(settings))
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
    m_records = records;
    refilter();
    refreshFacts();
    if (prune)
        m_sel.prune(visibleIDs());
}

void QuarantineScreenModel::setMissing(const QSet<QUuid> &missing)
{
    m_missing = missing;
    refreshFacts();
}

void QuarantineScreenModel::refilter()
{
    QList<qsizetype> rows = filterQuarantineRecords(m_records, m_searchText, m_sourceFilter);
    sortQuarantineRecords(m_records, rows, m_settings.sortKey(), m_settings.sortAscending);
    m_list.setRecords(m_records, rows);
}

void QuarantineScreenModel::refreshFacts()
{
    // Whole-list sums are made when the records or the missing set change, not on every click.
    m_presentBytes = presentBytesOf(std::nullopt);
    m_sourceCounts = quarantine::sourceCounts(m_records);
}

bool QuarantineScreenModel::setSourceFilter(QuarantineSourceFilter filter)
{
    if (filter == m_sourceFilter)
        return false;
    m_sourceFilter = filter;
    refilter();
    m_sel.prune(visibleIDs());
    return true;
}

bool QuarantineScreenModel::setSearchText(const QString &text)
{
    if (text == m_searchText)
        return false;
    m_searchText = text;
    refilter();
    m_sel.prune(visibleIDs());
    return true;
}

// --- settings -------------------------------------------------------------------------------

void QuarantineScreenModel::store(const QString &key) const
{
    m_settings.store(key);
}

void QuarantineScreenModel::setSortKey(QuarantineSortKey key)
{
    m_settings.sortKeyRaw = rawValue(key);
    store(QStringLiteral("quarantineSortKey"));
    refilter();
}

void QuarantineScreenModel::toggleSortDirection()
{
    m_settings.sortAscending = !m_settings.sortAscending;
    store(QStringLiteral("quarantineSortAscending"));
    refilter();
}

void QuarantineScreenModel::setDisplayMode(QuarantineDisplayMode mode)
{
    m_settings.displayModeRaw = rawValue(mode);
    store(QStringLiteral("quarantineDisplayMode"));
}

void QuarantineScreenModel::setDetailPaneWidth(double width)
{
    m_settings.detailPaneWidth = width;
    store(QStringLiteral("quarantineDetailWidth"));
}

void QuarantineScreenModel::setGalleryListWidth(double width)
{
    m_settings.galleryListWidth = width;
    store(QStringLiteral("quarantineGalleryListWidth"));
}

void QuarantineScreenModel::setRibbonHeight(double height)
{
    m_settings.ribbonHeight = height;
    store(QStringLiteral("quarantineRibbonHeight"));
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

QSet<QUuid> QuarantineScreenModel::actingSelection() const
{
    QSet<QUuid> acting;
    for (const QUuid &id : m_sel.ids)
        if (m_list.rowOf(id) >= 0)
            acting.insert(id);
    return acting;
}

// --- facts ----------------------------------------------------------------------------------

int64_t QuarantineScreenModel::presentBytesOf(const std::optional<QSet<QUuid>> &ids) const
{
    int64_t total = 0;
    for (const core::QuarantineRecord &record : m_records)
        if ((!ids || ids->contains(record.id)) && !m_missing.contains(record.id))
            total += record.byteSize;
    return total;
}

QString QuarantineScreenModel::countLine() const
{
    return QStringLiteral("%1 of %2 \u00B7 %3")
        .arg(visibleIDs().size())
        .arg(m_records.size())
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
    // Not trimmed: a search of spaces counts as a search, so only what is shown goes.
    const bool everything = m_sourceFilter == QuarantineSourceFilter::all && m_searchText.isEmpty();
    QSet<QUuid> listed;
    if (everything) {
        for (const core::QuarantineRecord &record : m_records)
            listed.insert(record.id);
    } else {
        listed = QSet<QUuid>(visibleIDs().cbegin(), visibleIDs().cend());
    }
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
