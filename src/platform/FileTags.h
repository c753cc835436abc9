#pragma once

#include "platform/Error.h"

#include <QString>
#include <QStringList>

// Tags on files, kept as the Linux file managers keep them: the extended attribute
// "user.xdg.tags" holding the names separated by commas. Thread-safe; blocks the caller.
namespace vellomar::platform {

// The file's tags in stored order (empty names dropped); empty when it has none or its file
// system keeps no user attributes. Fails when the attribute cannot be read (the file is gone,
// no access). Symbolic links are followed.
[[nodiscard]] Result<QStringList> readTags(const QString &path);
// The same for a path already in the file system's encoding (QFile::encodeName).
[[nodiscard]] Result<QStringList> readTags(const QByteArray &nativePath);

// Replaces the file's tags; an empty list removes the attribute. A tag that holds "," cannot
// be stored (it would read back as two) and fails with EINVAL before anything is written; a
// file system without user attributes fails with ENOTSUP and a message that says so.
// Asks the fault seam SetAttributes(path).
[[nodiscard]] Status writeTags(const QString &path, const QStringList &tags);

} // namespace vellomar::platform
