#pragma once

#include "core/QuarantineRecord.h"
#include "quarantine/QuarantineBrowserModel.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>

namespace vellomar::quarantine {

// The visible records in order: indexes into the records, their identifiers, and each
// identifier's row as arranged; once records have left the arrangement, `rowNow` gives the
// row now of each row as arranged (-1: gone).
struct VisibleOrder {
    QList<qsizetype> rows;
    QList<QUuid> ids;
    QHash<QUuid, int> rowByID;
    QList<int> rowNow;
};

// What the Quarantine list is arranged from: the store's records (shared, not copied), the
// files found missing and the screen's choices, numbered so that only the newest request's
// answer is shown.
struct ArrangeRequest {
    quint64 generation = 0;
    QList<core::QuarantineRecord> records;
    QSet<QUuid> missing;
    // Records the store said left that its list still holds: never shown. They are counted
    // while its list holds them, as the rest of the application counts them.
    QSet<QUuid> left;
    QString searchText;
    QuarantineSourceFilter filter = QuarantineSourceFilter::all;
    QuarantineSortKey sortKey = QuarantineSortKey::dateAdded;
    bool ascending = false;
    // What changed: the order (records, filter, search or sort) and the sums (records or
    // missing files); what did not is not made again.
    bool withOrder = true;
    bool withSums = true;
};

// The whole store's sums: the bytes of the files still there and the records of each source.
struct StoreSums {
    int64_t presentBytes = 0;
    SourceCounts sourceCounts;
};

// The answer to a request: the records it was made from, and their visible order and the
// store's sums when asked.
struct Arrangement {
    quint64 generation = 0;
    QList<core::QuarantineRecord> records;
    std::optional<VisibleOrder> order;
    std::optional<StoreSums> sums;
};

// Filters, sorts and sums. It reads only the request, so it runs on any thread: with 100,000
// records it takes tens of milliseconds, which the screen's main thread cannot spare.
[[nodiscard]] Arrangement arrangeRecords(const ArrangeRequest &request);

// The whole store's sums, in one pass over the records.
[[nodiscard]] StoreSums storeSums(const QList<core::QuarantineRecord> &records, const QSet<QUuid> &missing);

// The bytes of the records (all when none are given) whose file is still there.
[[nodiscard]] int64_t presentBytesOf(const QList<core::QuarantineRecord> &records, const QSet<QUuid> &missing,
                                     const std::optional<QSet<QUuid>> &ids = std::nullopt);

} // namespace vellomar::quarantine
