#include "platform/FileListing.h"

#include "platform/FaultInjection.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vellomar::platform {
namespace {

struct RawEntry {
    QByteArray name;
    EntryType type = EntryType::other;
};

EntryType typeFromMode(mode_t mode)
{
    if (S_ISREG(mode))
        return EntryType::regularFile;
    if (S_ISDIR(mode))
        return EntryType::directory;
    if (S_ISLNK(mode))
        return EntryType::symbolicLink;
    return EntryType::other;
}

// readdir's d_type spares a stat per entry; file systems that do not fill it get an lstat.
EntryType typeOf(int folderFd, const dirent &entry)
{
    switch (entry.d_type) {
    case DT_REG:
        return EntryType::regularFile;
    case DT_DIR:
        return EntryType::directory;
    case DT_LNK:
        return EntryType::symbolicLink;
    case DT_UNKNOWN: {
        struct stat info {};
        if (::fstatat(folderFd, entry.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            return EntryType::other;
        return typeFromMode(info.st_mode);
    }
    default:
        return EntryType::other;
    }
}

// Returns 0 and the sorted entries, or the errno that stopped the listing.
int readFolder(const QString &folder, bool skipHidden, std::vector<RawEntry> &entries)
{
    if (const int fault = injectedFailure(FileOperation::Open, folder))
        return fault;
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    DIR *stream = ::fdopendir(fd);
    if (!stream) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    int error = 0;
    for (;;) {
        errno = 0;
        const dirent *entry = ::readdir(stream);
        if (!entry) {
            error = errno;
            break;
        }
        const char *name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        if (skipHidden && name[0] == '.')
            continue;
        entries.push_back({QByteArray(name), typeOf(::dirfd(stream), *entry)});
    }
    ::closedir(stream);
    std::sort(entries.begin(), entries.end(), [](const RawEntry &a, const RawEntry &b) { return a.name < b.name; });
    return error;
}

// Whether the decoded name encodes back to the bytes on disk; ASCII always does.
bool decodesExactly(const QByteArray &raw, const QString &name)
{
    for (const char c : raw)
        if (static_cast<unsigned char>(c) >= 0x80)
            return QFile::encodeName(name) == raw;
    return true;
}

ListedEntry listed(const QString &folder, const RawEntry &raw)
{
    const QString name = QFile::decodeName(raw.name);
    return ListedEntry{childPath(folder, name), name, raw.type, decodesExactly(raw.name, name)};
}

bool walk(const QString &folder, bool skipHidden, const std::function<bool(const ListedEntry &)> &visit)
{
    std::vector<RawEntry> entries;
    if (readFolder(folder, skipHidden, entries) != 0)
        return true; // an unreadable folder is passed over
    for (const RawEntry &raw : entries) {
        const ListedEntry entry = listed(folder, raw);
        if (!visit(entry))
            return false;
        // A folder whose name does not decode exactly cannot be opened by its decoded path.
        if (entry.type == EntryType::directory && entry.nameIsExact && !walk(entry.path, skipHidden, visit))
            return false;
    }
    return true;
}

} // namespace

QString childPath(const QString &folder, const QString &name)
{
    if (folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

Result<QList<ListedEntry>> listFolder(const QString &folder, bool skipHidden)
{
    std::vector<RawEntry> entries;
    if (const int error = readFolder(folder, skipHidden, entries))
        return Error::fromErrno(error, QStringLiteral("Could not list “%1”").arg(QFileInfo(folder).fileName()));
    QList<ListedEntry> result;
    result.reserve(static_cast<qsizetype>(entries.size()));
    for (const RawEntry &raw : entries)
        result.append(listed(folder, raw));
    return result;
}

void walkFolderTree(const QString &folder, bool skipHidden, const std::function<bool(const ListedEntry &)> &visit)
{
    (void)walk(folder, skipHidden, visit);
}

} // namespace vellomar::platform
