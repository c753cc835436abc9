#pragma once

#include "core/scan/ScanIndex.h"

#include <QByteArray>
#include <QString>

#include <optional>

class QIODevice;

namespace vellomar::core {

// Reading and writing "scan-index.json". Kept apart from the index's bookkeeping because
// both sides are tuned for large libraries: reading builds entries without a JSON document,
// writing streams the encoded text to the file in pieces.

// The entries of the file at `filePath`; none when the file is missing, unreadable or
// damaged (the index then starts empty).
[[nodiscard]] std::optional<ScanIndex::StoredEntries> readScanIndexFile(const QString &filePath);

// Writes the compact JSON text of `entries` to `device` in pieces, as readScanIndexFile reads
// it back exactly; false when a write fails.
[[nodiscard]] bool writeScanIndex(const ScanIndex::StoredEntries &entries, QIODevice &device);

} // namespace vellomar::core
