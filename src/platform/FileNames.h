#pragma once

#include <QString>

#include <utility>

// Names Vellomar gives files it puts back or takes in: fitted to what Linux file systems take.
namespace vellomar::platform {

// The longest file name Linux file systems take, in bytes of UTF-8.
inline constexpr qsizetype kMaxNameBytes = 255;

// A file name split as a file manager sees it: the text after the last dot is the extension,
// unless that dot starts the name (".profile") or ends it. The extension has no dot.
[[nodiscard]] std::pair<QString, QString> splitExtension(const QString &name);

// `base` shortened (never inside a surrogate pair) so that base + tail fits `limit` bytes of
// UTF-8. The tail (a counter, the extension) carries the meaning and is kept.
[[nodiscard]] QString fittedName(const QString &base, const QString &tail, qsizetype limit = kMaxNameBytes);

// "<name>-restored-<n>.<ext>" for the file name `fileName`, fitted to the limit: the name a
// version takes beside its own when its own is taken.
[[nodiscard]] QString restoredName(const QString &fileName, qint64 n);

} // namespace vellomar::platform
