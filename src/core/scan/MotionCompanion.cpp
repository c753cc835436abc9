/*
 * Finds the movie that belongs to a still, by two routes. find() looks beside the still, accepts a
 * sidecar by name and another movie only on equal content identifiers, then lets inspect() probe
 * it. locate() reads no identifier: it tries candidateURLs() on disk, then the quarantine records
 * by file name, then by original path. No state is kept between calls.
 */
#include "core/scan/MotionCompanion.h"

#include "core/MediaKind.h"
#include "media/ContentIdentifier.h"
#include "media/VideoProbe.h"
#include "platform/FileIdentity.h"
#include "platform/FileOps.h"

#include <QFileInfo>

#include <cmath>

namespace vellomar::core {
namespace {

struct PathParts {
    QString folder; // without the trailing slash
    QString name;
    QString base;
};

// "/a/IMG_1.HEIC" gives folder "/a", name "IMG_1.HEIC" and base "IMG_1". A file directly under the
// root gets an empty folder, which join() turns back into a leading slash; a path without a slash
// gets ".".
PathParts partsOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    PathParts parts;
    parts.folder = slash >= 0 ? path.left(slash) : QStringLiteral(".");
    parts.name = path.mid(slash + 1);
    const qsizetype dot = parts.name.lastIndexOf(QLatin1Char('.'));
    // A dot at position 0 starts a hidden name, so ".photo" keeps its whole name as base instead
    // of an empty one.
    parts.base = dot > 0 ? parts.name.left(dot) : parts.name;
    return parts;
}

QString join(const QString &folder, const QString &name)
{
    if (folder.endsWith(QLatin1Char('/')))
        return QString(folder + name);
    return QString(folder + QLatin1Char('/') + name);
}

} // namespace

std::optional<MotionCompanion> MotionCompanion::find(const QString &stillPath)
{
    const PathParts still = partsOf(stillPath);
    for (const QLatin1String suffix : {QLatin1String(".qt"), QLatin1String(".QT")}) {
        const QString sidecar = join(still.folder, still.name + suffix);
        if (platform::fileExists(sidecar))
            return inspect(sidecar, false);
    }
    // Read only once no sidecar was found, so the identifier costs nothing when the name already
    // decides. Without one, a same-named movie cannot be proven and is not offered.
    const auto identifier = stillContentIdentifier(stillPath);
    if (!identifier)
        return std::nullopt;
    for (const QLatin1String extension :
         {QLatin1String(".mov"), QLatin1String(".MOV"), QLatin1String(".mp4"), QLatin1String(".MP4")}) {
        const QString movie = join(still.folder, still.base + extension);
        // A movie without an identifier gives an empty optional, which never equals the still's,
        // so the next extension is tried.
        if (platform::fileExists(movie) && movieContentIdentifier(movie) == identifier)
            return inspect(movie, true);
    }
    return std::nullopt;
}

QStringList MotionCompanion::candidateURLs(const QString &stillPath, const std::optional<QString> &originalPath)
{
    const PathParts still = partsOf(stillPath);
    QStringList candidates{
        join(still.folder, still.name + QStringLiteral(".qt")),
        join(still.folder, still.base + QStringLiteral(".mov")),
        join(still.folder, still.base + QStringLiteral(".MOV")),
        join(still.folder, still.base + QStringLiteral(".mp4")),
    };
    if (originalPath) {
        const PathParts original = partsOf(*originalPath);
        candidates << *originalPath + QStringLiteral(".qt")
                   << join(original.folder, original.name + QStringLiteral(".qt"))
                   << join(original.folder, original.base + QStringLiteral(".mov"))
                   << join(original.folder, original.base + QStringLiteral(".MOV"));
    }
    return candidates;
}

std::optional<QString> MotionCompanion::locate(const QString &stillPath, const std::optional<QString> &originalPath,
                                               const QList<QuarantineRecord> &records)
{
    for (const QString &candidate : candidateURLs(stillPath, originalPath))
        if (platform::fileExists(candidate))
            return candidate;

    const PathParts still = partsOf(stillPath);
    const QStringList quarantinedNames{still.name + QStringLiteral(".qt"), still.base + QStringLiteral(".mov"),
                                       still.base + QStringLiteral(".MOV"), still.name + QStringLiteral(".mov")};
    // Every name looked for ends in ".qt" or ".mov": checking the end first keeps a Quarantine of
    // 100,000 photos from costing four full comparisons a record each time a photo is shown.
    const auto endsAsMovie = [](const QString &name) {
        return name.endsWith(QLatin1String(".qt"), Qt::CaseInsensitive)
            || name.endsWith(QLatin1String(".mov"), Qt::CaseInsensitive);
    };
    // The records form the outer loop, so the first matching record wins, whatever the order of
    // the names. Its path is returned without checking that the file exists.
    for (const QuarantineRecord &record : records) {
        if (!endsAsMovie(record.fileName))
            continue;
        for (const QString &name : quarantinedNames)
            if (record.fileName.compare(name, Qt::CaseInsensitive) == 0)
                return record.quarantinePath;
    }

    // Reached only when no record matched by file name, as after the still was renamed: an
    // original "/p/IMG_1.HEIC" matches a record whose original path was "/p/IMG_1.HEIC.qt",
    // ignoring case.
    if (originalPath) {
        const QString sidecar = *originalPath + QStringLiteral(".qt");
        for (const QuarantineRecord &record : records)
            if (record.originalPath.endsWith(QLatin1String(".qt"), Qt::CaseInsensitive)
                && record.originalPath.compare(sidecar, Qt::CaseInsensitive) == 0)
                return record.quarantinePath;
    }
    return std::nullopt;
}

MotionCompanion MotionCompanion::inspect(const QString &moviePath, bool confirmed)
{
    MotionCompanion companion;
    companion.path = moviePath;
    companion.confirmedByIdentifier = confirmed;
    // When the probe fails the companion is still returned, with path and flag set, no audio and
    // no duration.
    if (const auto probe = media::probeVideo(moviePath)) {
        companion.hasAudio = probe->hasAudio;
        if (probe->durationSeconds && std::isfinite(*probe->durationSeconds) && *probe->durationSeconds > 0)
            companion.seconds = probe->durationSeconds;
    }
    return companion;
}

std::optional<QString> MotionCompanion::stillContentIdentifier(const QString &stillPath)
{
    // The namespace is needed: unqualified, the name would find this member and call itself
    // without end.
    return media::stillContentIdentifier(stillPath);
}

std::optional<QString> MotionCompanion::movieContentIdentifier(const QString &moviePath)
{
    return media::movieContentIdentifier(moviePath);
}

std::optional<int64_t> fileByteSize(const QString &path)
{
    const auto identity = platform::followedFileIdentity(path);
    if (!identity)
        return std::nullopt;
    return identity->byteSize;
}

} // namespace vellomar::core
