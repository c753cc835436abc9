#pragma once

#include <QString>

namespace vellomar::compress {

// A path's folder, its last component, that component without its extension, and the
// extension (after the last dot, empty when there is none or the name starts with it).
struct FileNameParts {
    QString folder;
    QString name;
    QString base;
    QString extension;
};
[[nodiscard]] FileNameParts splitFileName(const QString &path);

// `folder` + "/" + `name`.
[[nodiscard]] QString joinPath(const QString &folder, const QString &name);

// "<base>.<extension>", or the base alone when the extension is empty.
[[nodiscard]] QString nameWithExtension(const QString &base, const QString &extension);

} // namespace vellomar::compress
