#pragma once

#include "core/scan/ScanIndex.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace vellomar::core {

// Reading and writing "scan-index.json". Kept apart from the index's bookkeeping because
// both sides are tuned for large libraries: reading builds entries without a JSON document,
// writing encodes straight into one buffer of the file's size.

// The entries of the file at `filePath`; none when the file is missing, unreadable or
// damaged (the index then starts empty).
[[nodiscard]] std::optional<ScanIndex::StoredEntries> readScanIndexFile(const QString &filePath);

// The compact JSON text of `entries`, as readScanIndexFile reads it back exactly.
[[nodiscard]] QByteArray encodeScanIndex(const ScanIndex::StoredEntries &entries);

} // namespace vellomar::core
