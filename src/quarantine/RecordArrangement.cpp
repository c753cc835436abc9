/*
 * Turns a snapshot of the records into the rows to show and the store's totals. Filtering yields
 * indexes into the request's list; those of records that left are dropped and the rest sorted, so
 * the records themselves stay in place. Results are returned by value and no state is kept between
 * calls.
 */
#include "quarantine/RecordArrangement.h"

namespace vellomar::quarantine {

Arrangement arrangeRecords(const ArrangeRequest &request)
{
    Arrangement arrangement;
    arrangement.generation = request.generation;
    arrangement.records = request.records;
    // A part not asked for stays unset, which tells it apart from an order with no rows or sums of
    // zero.
    if (request.withOrder) {
        VisibleOrder order;
        order.rows = filterQuarantineRecords(request.records, request.searchText, request.filter);
        // This must come before the rows are numbered: if record 1 left, indexes 0, 1, 2, 3 become
        // 0, 2, 3, and the identifiers get rows 0 to 2 without a gap.
        if (!request.left.isEmpty())
            order.rows.removeIf([&](qsizetype at) { return request.left.contains(request.records.at(at).id); });
        sortQuarantineRecords(request.records, order.rows, request.sortKey, request.ascending);
        order.ids.reserve(order.rows.size());
        order.rowByID.reserve(order.rows.size());
        for (qsizetype row = 0; row < order.rows.size(); ++row) {
            const QUuid &id = request.records.at(order.rows.at(row)).id;
            order.ids.append(id);
            order.rowByID.insert(id, static_cast<int>(row));
        }
        arrangement.order = std::move(order);
    }
    if (request.withSums)
        arrangement.sums = storeSums(request.records, request.missing);
    return arrangement;
}

StoreSums storeSums(const QList<core::QuarantineRecord> &records, const QSet<QUuid> &missing)
{
    // One walk: each pass over 100,000 records reads megabytes.
    StoreSums sums;
    for (const core::QuarantineRecord &record : records) {
        ++sums.sourceCounts.all;
        // A missing file adds no bytes but still counts for its source. The test for an empty set
        // spares a hash lookup per record.
        if (missing.isEmpty() || !missing.contains(record.id))
            sums.presentBytes += record.byteSize;
        switch (record.source) {
        case core::QuarantineSource::duplicates: ++sums.sourceCounts.duplicates; break;
        case core::QuarantineSource::rules: ++sums.sourceCounts.rules; break;
        case core::QuarantineSource::compressed: ++sums.sourceCounts.compressed; break;
        }
    }
    return sums;
}

// No `ids` means every record, whereas an empty set gives 0. Identifiers that match no record add
// nothing.
int64_t presentBytesOf(const QList<core::QuarantineRecord> &records, const QSet<QUuid> &missing,
                       const std::optional<QSet<QUuid>> &ids)
{
    int64_t total = 0;
    for (const core::QuarantineRecord &record : records)
        if ((!ids || ids->contains(record.id)) && !missing.contains(record.id))
            total += record.byteSize;
    return total;
}

} // namespace vellomar::quarantine
