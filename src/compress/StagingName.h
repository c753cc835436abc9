#pragma once

#include <QString>

#include <optional>

namespace vellomar::compress {

// The hidden name a smaller version has while it waits beside its original to take the
// original's place: ".<base>.compressed-<tag>.<extension>" (no ".<extension>" when it has
// none), where base is the original's name without its extension, the tag eight lower-case
// hexadecimal digits and the extension the new file's own. Hidden, so scans, rules and file
// managers leave it alone for the moment it exists.
[[nodiscard]] QString stagingName(const QString &originalBase, const QString &tag, const QString &extension);

// A fresh tag, so two stagings of one original never share a name.
[[nodiscard]] QString newStagingTag();

// The extension of the staged file named `name`, when `name` is exactly what stagingName
// makes for an original whose base is `originalBase`; none for any other name. A record read
// at start-up names a file to rename or remove: only a name of this form is Vellomar's own.
[[nodiscard]] std::optional<QString> stagedExtension(const QString &name, const QString &originalBase);

// The extension of `name` when it is a visible name a result takes beside its original, whose
// base is `originalBase`, while the original is disposed of: "<base>[-compressed|-still][-n]"
// with the new file's extension (FileNames' uniqueURL forms). None for any other name.
[[nodiscard]] std::optional<QString> placedExtension(const QString &name, const QString &originalBase);

} // namespace vellomar::compress
