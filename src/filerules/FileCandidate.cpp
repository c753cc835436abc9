#include "filerules/FileCandidate.h"

#include "filerules/RuleMatching.h"
#include "platform/FileOps.h"
#include "platform/FileStatus.h"
#include "platform/FileTags.h"

#include <QFile>

namespace vellomar::filerules {
namespace {

QString lastComponent(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

// The extension of an already lower-cased name.
QString extensionOf(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot <= 0 ? QString() : fileName.mid(dot + 1);
}

} // namespace

std::optional<FileCandidate> FileCandidate::make(const QString &path)
{
    return make(path, lastComponent(path));
}

std::optional<FileCandidate> FileCandidate::make(const QString &path, const QString &name)
{
    // The name tests come first: they cost nothing, and a skipped name needs no statx. The
    // name is lower-cased once for all of them, since this runs for every listed file.
    const QString lower = name.toLower();
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')) || core::isIgnoredLowerFileName(lower)
        || isIgnoredLowerName(lower))
        return std::nullopt;
    const QByteArray nativePath = QFile::encodeName(path);
    const auto status = platform::fileStatus(nativePath);
    // Only regular files (links to them followed): a FIFO, socket or device would block or
    // never end when a rule hashes or copies it.
    if (!status || !status->isRegularFile)
        return std::nullopt;
    FileCandidate candidate;
    candidate.path = path;
    candidate.fileName = name;
    candidate.fileExtension = extensionOf(lower);
    candidate.kind = core::classify(lower);
    candidate.byteSize = status->byteSize;
    candidate.createdAt = status->createdAt;
    candidate.modifiedAt = status->modifiedAt;
    // Linux keeps no separate "date added": the birth time is when the file arrived here.
    candidate.addedAt = status->createdAt;
    if (auto tags = platform::readTags(nativePath); tags.ok())
        candidate.tags = std::move(tags).value();
    return candidate;
}

FileDuplicateContext FileDuplicateContext::make(const QList<core::MediaItem> &library,
                                                const std::optional<QString> &leaveOut, int maxNearDistance)
{
    FileDuplicateContext context;
    context.maxNearDistance = maxNearDistance;
    const std::optional<QString> skipped = leaveOut ? std::optional(platform::standardizedPath(*leaveOut)) : std::nullopt;
    for (const core::MediaItem &item : library) {
        const QString path = platform::standardizedPath(item.path);
        if (skipped && path == *skipped)
            continue;
        if (item.contentHash && !item.contentHash->isEmpty() && !context.exactKeeperByHash.contains(*item.contentHash))
            context.exactKeeperByHash.insert(*item.contentHash, path);
        if (item.kind == core::MediaKind::photo && item.perceptualHash)
            context.nearHashes.append({*item.perceptualHash, path, item.pictureTone});
    }
    return context;
}

std::optional<QString> FileDuplicateContext::lookup(const QString &contentHash, const QString &candidatePath) const
{
    const auto it = exactKeeperByHash.constFind(contentHash);
    if (it == exactKeeperByHash.constEnd())
        return std::nullopt;
    if (platform::standardizedPath(candidatePath) == it.value())
        return std::nullopt;
    return it.value();
}

} // namespace vellomar::filerules
