#include "platform/FileTree.h"

#include "platform/FaultInjection.h"
#include "platform/FileEffects.h"
#include "platform/FolderItems.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vellomar::platform {
namespace {

using detail::FolderItem;

// Folders kept open at once. Deeper ones are closed on the way down and opened again through
// ".." on the way up (checked to be the same folder), so depth never meets the descriptor limit.
constexpr size_t kOpenFolders = 48;

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The walk proper: an explicit stack of open folders, each with the entries it has left.
// Subclasses decide what an entry means (counting, visiting, removing).
class Walker {
public:
    explicit Walker(const TreeWalkOptions &options, bool asksReadSeam)
        : m_options(options), m_visits(options.visits ? options.visits : &m_ownVisits), m_asksReadSeam(asksReadSeam)
    {
    }
    virtual ~Walker()
    {
        for (const Frame &frame : m_stack)
            if (frame.fd >= 0)
                ::close(frame.fd);
    }
    Q_DISABLE_COPY_MOVE(Walker)

    // Walks the folder open as `rootFd` (taken over), whose path is `rootPath`. False when it
    // ended early: stopped (see stopped()), or a subclass gave up.
    bool run(int rootFd, const QString &rootPath)
    {
        m_path = rootPath;
        const std::optional<FileIdentity> root = fileIdentity(rootFd);
        if (!root || !m_visits->firstVisit(*root)) {
            ::close(rootFd);
            return true;
        }
        if (!push(rootFd, QByteArray(), m_path.size()))
            return !m_gaveUp;
        while (!m_stack.empty()) {
            Frame &top = m_stack.back();
            if (top.next == top.items.size()) {
                if (!pop())
                    return false;
                continue;
            }
            if (m_options.stop && m_options.stop()) {
                m_stopped = true;
                return false;
            }
            const FolderItem &item = top.items[top.next++];
            const TreeStep step = entry(item, top.fd, m_path, int(m_stack.size()));
            if (step == TreeStep::stop) {
                m_stopped = true;
                return false;
            }
            if (step == TreeStep::skip || item.type != EntryType::directory
                || !m_visits->firstVisit(item.identity))
                continue;
            if (!enter(item) && m_gaveUp)
                return false;
        }
        return true;
    }

    // Whether the walk ended because the stop test or the visitor asked.
    [[nodiscard]] bool stopped() const { return m_stopped; }

protected:
    // An entry of the folder open as `folderFd`, whose path is `folderPath`; depth 1 for the
    // root's own entries.
    virtual TreeStep entry(const FolderItem &item, int folderFd, const QString &folderPath, int depth) = 0;
    // A folder's contents are done; it is `name` in `parentFd`, its path `path`. False gives up.
    virtual bool leave(int /*parentFd*/, const QByteArray & /*name*/, const QString & /*path*/) { return true; }
    // A folder could not be opened or read. False gives up the walk; true passes it over.
    virtual bool unreadable(const QString & /*path*/, int /*error*/) { return true; }

private:
    struct Frame {
        int fd = -1; // -1 while closed to spare descriptors
        FileIdentity identity;
        QByteArray name; // in its parent
        qsizetype parentPathLength = 0;
        std::vector<FolderItem> items;
        size_t next = 0;
    };

    bool enter(const FolderItem &item)
    {
        const qsizetype parentLength = m_path.size();
        if (!m_path.endsWith(QLatin1Char('/')))
            m_path += QLatin1Char('/');
        m_path += QFile::decodeName(item.name);
        const int fd = ::openat(m_stack.back().fd, item.name.constData(), kFolderFlags);
        int error = fd < 0 ? errno : 0;
        // Swapped for something else since it was looked at: not the folder that was listed.
        if (!error) {
            const std::optional<FileIdentity> opened = fileIdentity(fd);
            if (!opened || !opened->isSameFile(item.identity))
                error = ESTALE;
        }
        if (error) {
            if (fd >= 0)
                ::close(fd);
            giveUpUnless(unreadable(m_path, error));
            m_path.truncate(parentLength);
            return false;
        }
        return push(fd, item.name, parentLength);
    }

    // Reads the folder open as `fd` and makes it the top of the stack; m_path is its path.
    bool push(int fd, const QByteArray &name, qsizetype parentPathLength)
    {
        Frame frame;
        frame.fd = fd;
        frame.name = name;
        frame.parentPathLength = parentPathLength;
        const std::optional<FileIdentity> identity = fileIdentity(fd);
        int error = identity ? 0 : EIO;
        frame.identity = identity.value_or(FileIdentity{});
        if (!error && m_asksReadSeam)
            error = injectedFailure(FileOperation::Read, m_path);
        if (!error)
            error = detail::readFolderAt(fd, m_options.skipHidden, detail::ItemDates::skip, frame.items);
        if (error) {
            ::close(fd);
            giveUpUnless(unreadable(m_path, error));
            m_path.truncate(parentPathLength);
            return false;
        }
        m_stack.push_back(std::move(frame));
        if (m_stack.size() > kOpenFolders) {
            Frame &far = m_stack[m_stack.size() - 1 - kOpenFolders];
            ::close(far.fd);
            far.fd = -1;
        }
        return true;
    }

    // Leaves the top folder for its parent, opening the parent again when it was closed.
    bool pop()
    {
        Frame child = std::move(m_stack.back());
        m_stack.pop_back();
        bool carryOn = true;
        if (!m_stack.empty()) {
            Frame &parent = m_stack.back();
            if (parent.fd < 0)
                parent.fd = reopenParent(child.fd, parent);
            if (parent.fd < 0)
                carryOn = false; // moved away while walked: its place cannot be found again
            else
                carryOn = leave(parent.fd, child.name, m_path);
        }
        ::close(child.fd);
        m_path.truncate(child.parentPathLength);
        m_gaveUp = !carryOn;
        return carryOn;
    }

    static int reopenParent(int childFd, const Frame &parent)
    {
        const int fd = ::openat(childFd, "..", kFolderFlags);
        if (fd < 0)
            return -1;
        if (const std::optional<FileIdentity> opened = fileIdentity(fd); opened && opened->isSameFile(parent.identity))
            return fd;
        ::close(fd);
        return -1;
    }

    void giveUpUnless(bool carryOn) { m_gaveUp = !carryOn; }

    const TreeWalkOptions &m_options;
    FolderVisits m_ownVisits;
    FolderVisits *m_visits;
    bool m_asksReadSeam;
    bool m_gaveUp = false;
    bool m_stopped = false;
    std::vector<Frame> m_stack;
    QString m_path; // the path of the top folder
};

class Visiting final : public Walker {
public:
    Visiting(const TreeWalkOptions &options, const std::function<TreeStep(const TreeEntry &)> &visit)
        : Walker(options, true), m_visit(visit)
    {
    }

private:
    TreeStep entry(const FolderItem &item, int, const QString &folderPath, int depth) override
    {
        const QString name = QFile::decodeName(item.name);
        return m_visit(
            TreeEntry{name, item.type, item.byteSize, depth, &folderPath, decodesExactly(item.name, name), item.identity});
    }

    const std::function<TreeStep(const TreeEntry &)> &m_visit;
};

class Measuring final : public Walker {
public:
    explicit Measuring(const TreeWalkOptions &options) : Walker(options, true) {}
    int64_t total = 0;

private:
    TreeStep entry(const FolderItem &item, int, const QString &, int) override
    {
        total += item.byteSize;
        return TreeStep::next;
    }
};

Error removeError(int error, const QString &path)
{
    return Error::fromErrno(error, QStringLiteral("Could not remove %1").arg(path));
}

const TreeWalkOptions kRemovalOptions{};

// Removes each entry once the walk has passed it: files at once, folders when left.
class Removing final : public Walker {
public:
    Removing() : Walker(kRemovalOptions, false) {}
    std::optional<Error> failure;

private:
    TreeStep entry(const FolderItem &item, int folderFd, const QString &folderPath, int) override
    {
        const QString path = childPath(folderPath, QFile::decodeName(item.name));
        if (item.type == EntryType::directory) {
            // Emptying a mounted folder would delete what lives elsewhere.
            if (item.isMountRoot)
                return fail(EBUSY, path);
            return TreeStep::next;
        }
        if (const int fault = injectedFailure(FileOperation::Remove, path))
            return fail(fault, path);
        if (::unlinkat(folderFd, item.name.constData(), 0) != 0)
            return fail(errno, path);
        return TreeStep::next;
    }

    bool leave(int parentFd, const QByteArray &name, const QString &path) override
    {
        int error = injectedFailure(FileOperation::Remove, path);
        if (!error && ::unlinkat(parentFd, name.constData(), AT_REMOVEDIR) != 0)
            error = errno;
        if (error)
            failure = removeError(error, path);
        return !error;
    }

    bool unreadable(const QString &path, int error) override
    {
        failure = removeError(error, path);
        return false;
    }

    TreeStep fail(int error, const QString &path)
    {
        failure = removeError(error, path);
        return TreeStep::stop;
    }
};

std::pair<QByteArray, QByteArray> splitPath(const QString &path)
{
    const QByteArray encoded = QFile::encodeName(path);
    const qsizetype slash = encoded.lastIndexOf('/');
    if (slash < 0)
        return {QByteArray("."), encoded};
    return {slash == 0 ? QByteArray("/") : encoded.left(slash), encoded.mid(slash + 1)};
}

// Opens the folder `path` for a walk, following a link given as `path` only when asked.
int openRoot(const QString &path, bool followLink)
{
    return ::open(QFile::encodeName(path).constData(), followLink ? kFolderFlags & ~O_NOFOLLOW : kFolderFlags);
}

// Removes `name` of the folder open as `folderFd`, a folder with everything below it.
Status removeEntryAt(int folderFd, const QByteArray &name, const QString &path)
{
    if (name.isEmpty() || name == "." || name == ".." || name.contains('/'))
        return removeError(EINVAL, path);
    FolderItem item;
    if (const int error = detail::lookAt(folderFd, name, false, item))
        return removeError(error, path);
    if (item.type == EntryType::directory) {
        if (item.isMountRoot)
            return removeError(EBUSY, path);
        const int fd = ::openat(folderFd, name.constData(), kFolderFlags);
        if (fd < 0)
            return removeError(errno, path);
        Removing walker;
        if (!walker.run(fd, path))
            return walker.failure.value_or(removeError(ESTALE, path));
    }
    if (const int fault = injectedFailure(FileOperation::Remove, path))
        return removeError(fault, path);
    if (::unlinkat(folderFd, name.constData(), item.type == EntryType::directory ? AT_REMOVEDIR : 0) != 0)
        return removeError(errno, path);
    return {};
}

} // namespace

bool FolderVisits::firstVisit(const FileIdentity &folder)
{
    const QMutexLocker lock(&m_mutex);
    return m_seen.insert(folder).second;
}

bool walkTree(const QString &root, const TreeWalkOptions &options, const std::function<TreeStep(const TreeEntry &)> &visit)
{
    const int fd = openRoot(root, options.followRootLink);
    if (fd < 0)
        return true;
    Visiting walker(options, visit);
    (void)walker.run(fd, root);
    return !walker.stopped();
}

std::optional<int64_t> measureTree(const QString &path, const TreeWalkOptions &options)
{
    // Most paths measured are folders: opened at once, looked at only when that fails.
    const int fd = openRoot(path, options.followRootLink);
    if (fd < 0) {
        struct stat info {};
        const QByteArray encoded = QFile::encodeName(path);
        const int looked = options.followRootLink ? ::stat(encoded.constData(), &info) : ::lstat(encoded.constData(), &info);
        return looked == 0 && S_ISREG(info.st_mode) ? int64_t(info.st_size) : 0;
    }
    Measuring walker(options);
    (void)walker.run(fd, path);
    if (walker.stopped())
        return std::nullopt;
    return walker.total;
}

int64_t treeByteSize(const QString &path)
{
    return measureTree(path, {}).value_or(0);
}

Status removeTree(const QString &path)
{
    if (Status absolute = refuseRelativeRemoval(path); !absolute)
        return absolute;
    const auto [parent, name] = splitPath(path);
    const int parentFd = ::open(parent.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0)
        return removeError(errno, path);
    Status removed = removeEntryAt(parentFd, name, path);
    ::close(parentFd);
    return removed;
}

Status removeTreeAt(int folderFd, const QString &name, const QString &path)
{
    return removeEntryAt(folderFd, QFile::encodeName(name), path);
}

bool isRealDirectory(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace vellomar::platform
