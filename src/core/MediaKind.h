#pragma once

#include <QSet>
#include <QString>

#include <array>
#include <optional>

namespace vellomar::core {

// What a file is, decided from its name alone. Stored and shown by its raw value.
enum class MediaKind { photo, video, audio, document, code, other };

inline constexpr std::array<MediaKind, 6> kAllMediaKinds = {
    MediaKind::photo, MediaKind::video, MediaKind::audio, MediaKind::document, MediaKind::code, MediaKind::other};

[[nodiscard]] QString rawValue(MediaKind kind);
// The kind's plural name as lists and rule phrases show it: "Photos", "Videos", "Audio",
// "Documents", "Code", "Other".
[[nodiscard]] QString pluralTitle(MediaKind kind);
// The kind whose raw value equals `text` exactly (case-sensitive), or none.
[[nodiscard]] std::optional<MediaKind> mediaKindFromRawValue(const QString &text);

// Lower-case extensions without the dot.
[[nodiscard]] const QSet<QString> &photoExtensions();
[[nodiscard]] const QSet<QString> &videoExtensions();
[[nodiscard]] const QSet<QString> &audioExtensions();
[[nodiscard]] const QSet<QString> &documentExtensions();
[[nodiscard]] const QSet<QString> &codeExtensions();

// Lower-cased file names every scan and the rules skip (".ds_store", "icon\r", …).
[[nodiscard]] const QSet<QString> &ignoredFileNames();
[[nodiscard]] bool isIgnoredFileName(const QString &fileName);
// The same for a file name that is already lower-cased.
[[nodiscard]] bool isIgnoredLowerFileName(const QString &lowerName);

// Classifies a path by its last component; never touches the file.
[[nodiscard]] MediaKind classify(const QString &path);

// The motion clip of a Live Photo kept beside its still: "x.heic.qt", "x.jpg.qt", …
[[nodiscard]] bool isSidecarName(const QString &path);

} // namespace vellomar::core
