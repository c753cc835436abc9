#pragma once

#include "core/scan/ScanIndex.h"

#include <QByteArray>
#include <QString>
#include <QThreadPool>

#include <cstdint>
#include <functional>
#include <optional>

class QIODevice;

namespace vellomar::core {

// Reading and writing "scan-index.json". Kept apart from the index's bookkeeping because
// both sides are tuned for large libraries: reading builds entries without a JSON document,
// writing streams the encoded text to the file in pieces.

struct ScanIndexFileContent {
    // None when the file is missing, unreadable or damaged (the index then starts empty), and
    // when it was left unread as unchanged.
    std::optional<ScanIndex::StoredEntries> entries;
    // The version opened, when it could be.
    std::optional<platform::FileIdentity> stamp;
    // The file opened is the version `unlessStamp` names, and was not read.
    bool unchanged = false;
};

// The entries of the file at `filePath`, read unless the file opened is still the version
// `unlessStamp` names. `beforeReading` (when given) runs once the file is known to be read,
// before any of it is, or when it cannot be opened.
[[nodiscard]] ScanIndexFileContent readScanIndexFile(const QString &filePath,
                                                     const std::optional<platform::FileIdentity> &unlessStamp = std::nullopt,
                                                     const std::function<void()> &beforeReading = {});

// The current version of the file at `filePath`; none when it cannot be looked at.
[[nodiscard]] std::optional<platform::FileIdentity> scanIndexFileStamp(const QString &filePath);

// Writes the compact JSON text of `entries` to `device` in pieces, as readScanIndexFile reads
// it back; false when a write fails. `lossless` (when given) tells whether it reads back
// exactly: text that is not valid UTF-16 is written with replacement characters. With a pool
// and a width above one, runs of entries are encoded on up to `width` of its threads at once
// (a few runs ahead of the writing, so memory stays small), the text the same.
[[nodiscard]] bool writeScanIndex(const ScanIndex::StoredEntries &entries, QIODevice &device,
                                  bool *lossless = nullptr, QThreadPool *pool = nullptr, int width = 1);

} // namespace vellomar::core
