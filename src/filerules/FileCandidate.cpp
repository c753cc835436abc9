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

namespace {

// The lower-cased name, or none when the name is no candidate's: hidden, ignored, a partial
// download. Tested first: it costs nothing, and a skipped name needs no statx.
std::optional<QString> candidateLowerName(const QString &name)
{
    const QString lower = name.toLower();
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')) || core::isIgnoredLowerFileName(lower)
        || isIgnoredLowerName(lower))
        return std::nullopt;
    return lower;
}

FileCandidate candidateOf(const QString &path, const QString &name, const QString &lower, const QByteArray &nativePath,
                          const platform::FileStatus &status)
{
    FileCandidate candidate;
    candidate.path = path;
    candidate.fileName = name;
    candidate.fileExtension = extensionOf(lower);
    candidate.kind = core::classify(lower);
    candidate.byteSize = status.byteSize;
    candidate.createdAt = status.createdAt;
    candidate.modifiedAt = status.modifiedAt;
    // Linux keeps no separate "date added": the birth time is when the file arrived here.
    candidate.addedAt = status.createdAt;
    if (auto tags = platform::readTags(nativePath); tags.ok())
        candidate.tags = std::move(tags).value();
    return candidate;
}

} // namespace

std::optional<FileCandidate> FileCandidate::make(const QString &path, const QString &name)
{
    const std::optional<QString> lower = candidateLowerName(name);
    if (!lower)
        return std::nullopt;
    const QByteArray nativePath = QFile::encodeName(path);
    const auto status = platform::fileStatus(nativePath);
    // Only regular files (links to them followed): a FIFO, socket or device would block or
    // never end when a rule hashes or copies it.
    if (!status || !status->isRegularFile)
        return std::nullopt;
    return candidateOf(path, name, *lower, nativePath, *status);
}

std::optional<FileCandidate> FileCandidate::make(const platform::ListedEntry &entry)
{
    if (entry.isRegularFile()) {
        const std::optional<QString> lower = candidateLowerName(entry.name);
        if (!lower)
            return std::nullopt;
        // The listing looked at the file itself: its size and times are this candidate's.
        const platform::FileStatus status{false, true, entry.byteSize, entry.createdAt, entry.modifiedAt};
        FileCandidate candidate = candidateOf(entry.path, entry.name, *lower, QFile::encodeName(entry.path), status);
        candidate.identity = entry.identity;
        return candidate;
    }
    if (!entry.isSymbolicLink())
        return std::nullopt;
    auto candidate = make(entry.path, entry.name);
    // What a plan acts on is the link itself.
    if (candidate && entry.identity.known())
        candidate->identity = entry.identity;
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
