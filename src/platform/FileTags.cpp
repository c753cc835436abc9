/*
 * Keeps a file's tags as one comma-separated UTF-8 value in an extended attribute. Reading tries a
 * stack buffer first and turns to a heap buffer only when the value is too long for it. Writing
 * checks the tags, asks the fault seam, then replaces or removes the whole attribute.
 */
#include "platform/FileTags.h"

#include "platform/FaultInjection.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/xattr.h>

namespace vellomar::platform {
namespace {

constexpr const char *kTagsAttribute = "user.xdg.tags";

Error tagError(int code, const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    if (code == ENOTSUP)
        return Error{code, QStringLiteral("Could not change the tags of “%1”: its file system cannot hold tags").arg(name)};
    return Error::fromErrno(code, QStringLiteral("Could not change the tags of “%1”").arg(name));
}

} // namespace

Result<QStringList> readTags(const QString &path)
{
    return readTags(QFile::encodeName(path));
}

Result<QStringList> readTags(const QByteArray &nativePath)
{
    const QByteArray &name = nativePath;
    const auto failure = [&] {
        return Error::fromErrno(errno, QStringLiteral("Could not read the tags of “%1”")
                                           .arg(QFileInfo(QFile::decodeName(nativePath)).fileName()));
    };
    // Most files have no tags or a few short ones: one call into a stack buffer answers them.
    char small[256];
    // A value of 256 bytes still fits; 257 fails with ERANGE and goes to the loop below.
    ssize_t size = ::getxattr(name.constData(), kTagsAttribute, small, sizeof small);
    QByteArray value;
    if (size >= 0) {
        value = QByteArray(small, size);
    } else {
        // A file system without user attributes simply has no tags.
        if (errno == ENODATA || errno == ENOTSUP)
            return QStringList{};
        if (errno != ERANGE)
            return failure();
        // Longer than the buffer: ask the size, then read (again if it grew in between).
        do {
            const ssize_t needed = ::getxattr(name.constData(), kTagsAttribute, nullptr, 0);
            // The attribute may have been removed since the first call, which again means no tags.
            if (needed < 0)
                return (errno == ENODATA) ? Result<QStringList>(QStringList{}) : Result<QStringList>(failure());
            value.resize(needed);
            // If another process grew the value from 300 to 400 bytes after the size was asked,
            // this fails with ERANGE and the loop asks again.
            size = ::getxattr(name.constData(), kTagsAttribute, value.data(), static_cast<size_t>(value.size()));
        } while (size < 0 && errno == ERANGE);
        if (size < 0)
            return failure();
        // The value may also have shrunk: with 300 bytes allocated and 280 read, the last 20 are
        // not part of it.
        value.truncate(size);
    }
    return QString::fromUtf8(value).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

Status writeTags(const QString &path, const QStringList &tags)
{
    for (const QString &tag : tags)
        if (tag.contains(QLatin1Char(',')))
            return Error{EINVAL, QStringLiteral("The tag “%1” cannot be stored: tag names cannot contain a comma").arg(tag)};
    // Asked before the attribute is touched, so an injected failure leaves the old tags in place.
    if (const int fault = injectedFailure(FileOperation::SetAttributes, path))
        return tagError(fault, path);
    const QByteArray name = QFile::encodeName(path);
    if (tags.isEmpty()) {
        // ENODATA counts as success: a file without the attribute is already in the wanted state.
        if (::removexattr(name.constData(), kTagsAttribute) != 0 && errno != ENODATA)
            return tagError(errno, path);
        return {};
    }
    const QByteArray value = tags.join(QLatin1Char(',')).toUtf8();
    // Flags of 0 create the attribute or replace an existing one.
    if (::setxattr(name.constData(), kTagsAttribute, value.constData(), static_cast<size_t>(value.size()), 0) != 0)
        return tagError(errno, path);
    return {};
}

} // namespace vellomar::platform
