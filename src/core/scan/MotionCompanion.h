#pragma once

#include "core/MediaKind.h"
#include "core/QuarantineRecord.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace vellomar::core {

// The motion clip of a Live Photo still: either a sidecar named after the still's full name
// plus ".qt" (IMG_0001.HEIC.qt), or a movie with the still's base name (IMG_0001.MOV) whose
// content identifier equals the still's.
//
// All functions are stateless and may run on any thread; find() and inspect() open files and
// may block, locate() only asks whether files exist. Unreadable files give "nothing", never a
// failure.
struct MotionCompanion {
    QString path;                     // the movie
    bool confirmedByIdentifier = false; // proven by equal content identifiers, not by name
    bool hasAudio = false;
    std::optional<double> seconds;    // absent when not positive or not finite

    friend bool operator==(const MotionCompanion &, const MotionCompanion &) = default;

    // The still's companion: a ".qt"/".QT" sidecar as is, else a same-named .mov, .MOV, .mp4
    // or .MP4 whose content identifier equals the still's.
    [[nodiscard]] static std::optional<MotionCompanion> find(const QString &stillPath);

    // The path of a companion by name alone (no identifier is read): the first existing
    // candidate, else a quarantined movie named after the still, else one whose original
    // path was `originalPath` + ".qt". Pass no original path and no records without
    // quarantine context.
    [[nodiscard]] static std::optional<QString> locate(const QString &stillPath,
                                                      const std::optional<QString> &originalPath,
                                                      const QList<QuarantineRecord> &records);

    // The movie's audio and duration, with `confirmed` as given.
    [[nodiscard]] static MotionCompanion inspect(const QString &moviePath, bool confirmed);

    [[nodiscard]] static std::optional<QString> stillContentIdentifier(const QString &stillPath);
    [[nodiscard]] static std::optional<QString> movieContentIdentifier(const QString &moviePath);

    // Whether the name is a still's sidecar clip ("x.heic.qt", "x.JPG.QT"…).
    [[nodiscard]] static bool isSidecarName(const QString &path) { return core::isSidecarName(path); }

    // The movie paths locate() tries, in order.
    [[nodiscard]] static QStringList candidateURLs(const QString &stillPath,
                                                   const std::optional<QString> &originalPath);
};

// The file's size in bytes, or none when it cannot be read.
[[nodiscard]] std::optional<int64_t> fileByteSize(const QString &path);

} // namespace vellomar::core
