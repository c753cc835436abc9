#include "filerules/FileCandidate.h"

#include "filerules/RuleMatching.h"
#include "platform/FileIdentity.h"
#include "platform/FileOps.h"
#include "platform/FileStatus.h"
#include "platform/FileTags.h"

#include <QFile>
#include <QStringEncoder>

namespace vellomar::filerules {
namespace {

QString lastComponent(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

} // namespace

std::optional<FileCandidate> FileCandidate::make(const QString &path)
{
    return make(path, lastComponent(path));
}

namespace {

// The lower-cased extension (empty when the name has none), or none when the name is no
// candidate's: hidden, ignored, a partial download. Tested first: it costs nothing, and a
// skipped name needs no statx. Only the extension is lowered, not the whole name: lowering
// goes character by character and never makes a dot, so the lowered name's extension is the
// lowered extension, and the ignored names are compared lowered by core.
std::optional<QString> candidateExtension(const QString &name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')) || core::isIgnoredFileName(name))
        return std::nullopt;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return QString();
    const QStringView given = QStringView(name).mid(dot + 1);
    // The files of a folder share a few extensions: one copy of each, already lower case,
    // is handed to all of them instead of a new string per file. A few are kept per thread.
    constexpr qsizetype kKept = 16;
    thread_local QList<QString> known;
    for (const QString &extension : std::as_const(known))
        if (extension == given)
            return extension;
    QString extension = given.toString().toLower();
    if (isPartialDownloadLowerExtension(extension))
        return std::nullopt;
    if (extension == given && known.size() < kKept)
        known.append(extension);
    return extension;
}

FileCandidate candidateOf(const QString &path, const QString &name, QString extension, const QByteArray &nativePath,
                          const platform::FileStatus &status)
{
    FileCandidate candidate;
    candidate.path = path;
    candidate.fileName = name;
    candidate.kind = core::classify(name);
    candidate.fileExtension = std::move(extension);
    candidate.byteSize = status.byteSize;
    candidate.createdAt = status.createdAt;
    candidate.modifiedAt = status.modifiedAt;
    // Linux keeps no separate "date added": the birth time is when the file arrived here.
    candidate.addedAt = status.createdAt;
    if (auto tags = platform::readTags(nativePath); tags.ok())
        candidate.tags = std::move(tags).value();
    return candidate;
}

// `use` with `path` in the file system's encoding (the system's, as QFile::encodeName
// gives it), encoded into a buffer on the stack: every listed file's tags are read by path,
// and a new array for each is a real share of planning. A path too long for the buffer is
// encoded the usual way.
template <typename Use>
auto withNativePath(const QString &path, Use use)
{
    constexpr qsizetype kRoom = 1024;
    QStringEncoder encoder(QStringEncoder::System, QStringEncoder::Flag::Stateless);
    if (encoder.requiredSpace(path.size()) >= kRoom)
        return use(QFile::encodeName(path));
    char buffer[kRoom];
    char *const end = encoder.appendToBuffer(buffer, path);
    *end = '\0'; // the bytes are handed to the system as a C string
    return use(QByteArray::fromRawData(buffer, end - buffer));
}

} // namespace

std::optional<FileCandidate> FileCandidate::make(const QString &path, const QString &name)
{
    std::optional<QString> extension = candidateExtension(name);
    if (!extension)
        return std::nullopt;
    const QByteArray nativePath = QFile::encodeName(path);
    const auto status = platform::fileStatus(nativePath);
    // Only regular files (links to them followed): a FIFO, socket or device would block or
    // never end when a rule hashes or copies it.
    if (!status || !status->isRegularFile)
        return std::nullopt;
    return candidateOf(path, name, std::move(*extension), nativePath, *status);
}

std::optional<FileCandidate> FileCandidate::make(const platform::ListedEntry &entry)
{
    if (entry.isRegularFile()) {
        std::optional<QString> extension = candidateExtension(entry.name);
        if (!extension)
            return std::nullopt;
        // The listing looked at the file itself: its size and times are this candidate's.
        const platform::FileStatus status{false, true, entry.byteSize, entry.createdAt, entry.modifiedAt};
        std::optional<FileCandidate> candidate = withNativePath(entry.path, [&](const QByteArray &nativePath) {
            return candidateOf(entry.path, entry.name, std::move(*extension), nativePath, status);
        });
        candidate->identity = entry.identity;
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
    // Nor by another path to the same file (a watched folder that is a link to, or a mount of,
    // a scanned one): a file is never the duplicate of itself.
    const auto candidate = platform::followedFileIdentity(candidatePath);
    const auto keeper = platform::followedFileIdentity(it.value());
    if (candidate && keeper && candidate->isSameFile(*keeper))
        return std::nullopt;
    return it.value();
}

} // namespace vellomar::filerules
