#pragma once

#include "core/QuarantineRecord.h"
#include "platform/Error.h"

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

namespace vellomar::core {

// The quarantine manifest: "manifest.json" in the store's home folder, a JSON array of
// records read whole and replaced atomically. It is the only account of what the Quarantine
// holds. Stateless functions, safe on any thread; serialising read-modify-write cycles is
// the job of the QuarantineStore worker.
namespace QuarantineManifest {

inline constexpr const char *kFileName = "manifest.json";

// A missing file is an empty list. A file that cannot be read or decoded (a record lacks a
// required key, has a value of the wrong type, or a `source` outside the known values) is an
// error, and the whole manifest counts as undecodable.
[[nodiscard]] platform::Result<QList<QuarantineRecord>> read(const QString &manifestPath);

// Encodes the whole list as compact JSON and replaces the file atomically: a reader sees
// either the old or the new manifest. A failed write leaves the old manifest whole.
[[nodiscard]] platform::Status write(const QList<QuarantineRecord> &records, const QString &manifestPath);

// One record object: the eight required keys and `source` always; optional keys only when
// present. Decoding reads a missing or null optional key as absent and a missing `source`
// as duplicates.
[[nodiscard]] nlohmann::json encode(const QuarantineRecord &record);
[[nodiscard]] platform::Result<QuarantineRecord> decode(const nlohmann::json &object);

} // namespace QuarantineManifest

// Display forms of a record for the Quarantine screen.
// `originalPath` on one line: the home folder shown as "~", and a long path (over 64
// characters, more than two components) cut to "…/" and its last two components.
[[nodiscard]] QString displayFolder(const QuarantineRecord &record);
// `storedFolderPath` with the home folder shown as "~"; none when absent or empty.
[[nodiscard]] std::optional<QString> displayPath(const QuarantineRecord &record);
// Whether the kept copy (`keeperPath`, not the quarantined file) still exists.
[[nodiscard]] bool fileExists(const QuarantineRecord &record);

// The path with the process's home folder prefix replaced by "~" (the home itself is "~").
[[nodiscard]] QString tildeAbbreviatedPath(const QString &path);

} // namespace vellomar::core
