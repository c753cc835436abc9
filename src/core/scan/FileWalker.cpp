#include "core/scan/FileWalker.h"


#include <QFile>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <cerrno>
#include <utility>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <sys/resource.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vellomar::core {
namespace {

constexpr unsigned int kStatMask = STATX_TYPE | STATX_SIZE | STATX_INO | STATX_MTIME | STATX_CTIME | STATX_BTIME;
// Descriptors left for everything else the process does while a walk holds folders open.
constexpr int kReservedDescriptors = 32;
constexpr int kMostHeldFolders = 256;

std::optional<QDateTime> toDate(const struct statx_timestamp &stamp)
{
    const qint64 msecs = static_cast<qint64>(stamp.tv_sec) * 1000 + stamp.tv_nsec / 1000000;
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
}


// How many more descriptors the process may open now.
int freeDescriptors()
{
    struct rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return kMostHeldFolders * 2 + kReservedDescriptors;
    int open = 0;
    if (DIR *fds = ::opendir("/proc/self/fd")) {
        while (const struct dirent *entry = ::readdir(fds))
            open += entry->d_name[0] != '.';
        ::closedir(fds);
    }
    return static_cast<int>(std::min<rlim_t>(limit.rlim_cur, INT_MAX)) - open;
}

// True when `name` decodes to a text that encodes back to the same bytes: only then does the
// path the scan hands on name this file and no other.
bool roundTrips(const QByteArray &name, const QString &decoded)
{
    for (const char c : name)
        if (static_cast<unsigned char>(c) >= 0x80)
            return QFile::encodeName(decoded) == name;
    return true;
}

// Closes a descriptor when the folder's listing ends, however it ends.
struct FolderHandle {
    int fd = -1;
    explicit FolderHandle(int descriptor) : fd(descriptor) {}
    void close() { ::close(std::exchange(fd, -1)); }
    ~FolderHandle()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Q_DISABLE_COPY_MOVE(FolderHandle)
};

// The non-hidden names of one folder, sorted in byte order. Names live in one buffer so that
// a folder of thousands of files costs two allocations rather than one per name.
} // namespace

class SortedNames final {
public:
    explicit SortedNames(int fd)
    {
        // getdents64 straight into a large buffer: one system call per few hundred names.
        alignas(8) char buffer[32768];
        for (;;) {
            const long count = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
            if (count <= 0)
                break; // an unreadable folder lists what was read so far, as readdir() does
            for (long offset = 0; offset < count;) {
                const auto *entry = reinterpret_cast<const struct dirent64 *>(buffer + offset);
                offset += entry->d_reclen;
                // Hidden entries are never listed, "." and ".." included.
                if (entry->d_name[0] == '.')
                    continue;
                m_offsets.push_back(m_text.size());
                m_text.insert(m_text.end(), entry->d_name, entry->d_name + std::strlen(entry->d_name) + 1);
            }
        }
        const char *text = m_text.data();
        std::sort(m_offsets.begin(), m_offsets.end(),
                  [text](size_t a, size_t b) { return std::strcmp(text + a, text + b) < 0; });
    }

    [[nodiscard]] size_t size() const { return m_offsets.size(); }
    [[nodiscard]] const char *at(size_t i) const { return m_text.data() + m_offsets[i]; }

private:
    std::vector<char> m_text;
    std::vector<size_t> m_offsets;
};

namespace {

} // namespace

// What the walk needs of one entry's status.
struct EntryStatus {
    bool known = false;
    uint16_t mode = 0;
    uint32_t mask = 0;
    int64_t size = 0;
    platform::FileIdentity identity;
    struct statx_timestamp modified {};
    struct statx_timestamp created {};
};

namespace {

EntryStatus statusOf(int base, const char *name)
{
    EntryStatus status;
    struct statx info;
    if (::statx(base, name, AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT, kStatMask, &info) != 0)
        return status;
    status.known = true;
    status.mode = info.stx_mode;
    status.mask = info.stx_mask;
    status.size = static_cast<int64_t>(info.stx_size);
    status.identity = platform::identityOfStatus(info);
    status.modified = info.stx_mtime;
    status.created = info.stx_btime;
    return status;
}

// Folders at least this large have their entries' status asked in parallel, in blocks of
// kStatusBlock so a huge folder holds little at a time.
constexpr size_t kParallelStatusFrom = 128;
constexpr size_t kStatusBlock = 4096;
constexpr size_t kStatusesPerTask = 64;

} // namespace

FileWalker::FileWalker(QThreadPool *helpers, int width) : m_helpers(helpers), m_width(std::max(1, width)) {}

void FileWalker::skipFolder(const QString &path)
{
    struct statx info;
    if (::statx(AT_FDCWD, QFile::encodeName(path).constData(), AT_STATX_SYNC_AS_STAT, kStatMask, &info) == 0
        && S_ISDIR(info.stx_mode))
        m_listedFolders.insert(platform::identityOfStatus(info));
}

bool FileWalker::walk(const QString &root, const Visitor &visitor)
{
    QByteArray folder = QFile::encodeName(root);
    while (folder.size() > 1 && folder.endsWith('/'))
        folder.chop(1);
    if (folder.isEmpty())
        return true;
    struct statx info;
    if (::statx(AT_FDCWD, folder.constData(), AT_STATX_SYNC_AS_STAT, kStatMask, &info) != 0 || !S_ISDIR(info.stx_mode))
        return true;
    if (!m_listedFolders.insert(platform::identityOfStatus(info)).second)
        return true;
    m_maxHeldFolders = std::clamp((freeDescriptors() - kReservedDescriptors) / 2, 0, kMostHeldFolders);
    int fd = -1;
    if (m_maxHeldFolders > 0) {
        fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0 && errno != EMFILE && errno != ENFILE) {
            ++m_unlistedFolders;
            return true;
        }
    }
    return walkFolder(fd, folder, visitor);
}

bool FileWalker::walkFolder(int fd, const QByteArray &folder, const Visitor &visitor)
{
    const QByteArray prefix = folder == "/" ? folder : folder + '/';
    // A folder is normally held open while it is listed, so each entry is looked up relative
    // to it and the kernel does not walk the whole path per file. Beyond the folders the walk
    // may hold (a very deep tree), a folder is listed through its full path instead, holding
    // its descriptor only while its names are read.
    const bool byPath = fd < 0;
    FolderHandle handle(byPath ? ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : fd);
    if (handle.fd < 0) {
        ++m_unlistedFolders;
        return true;
    }
    const SortedNames names(handle.fd);
    const int base = byPath ? AT_FDCWD : handle.fd;
    if (byPath)
        handle.close(); // held by nothing below, so deep trees cannot run out of descriptors
    else
        ++m_heldFolders;
    struct HeldCount {
        int &held;
        bool counted;
        ~HeldCount()
        {
            if (counted)
                --held;
        }
    } heldCount{m_heldFolders, !byPath};
    const QString decodedPrefix = QFile::decodeName(prefix);
    // The status of each entry costs one system call, most of a listing's time; in a large
    // folder they are asked on the helper threads ahead of the visit, which still runs here in
    // name order.
    const bool parallel = m_helpers && m_width > 1 && !byPath && names.size() >= kParallelStatusFrom;
    std::vector<EntryStatus> statuses;
    size_t blockStart = 0;
    WalkedEntry entry;
    QByteArray path;
    for (size_t i = 0; i < names.size(); ++i) {
        const char *name = names.at(i);
        const qsizetype nameLength = static_cast<qsizetype>(std::strlen(name));
        const QByteArray rawName = QByteArray::fromRawData(name, nameLength);
        if (parallel && (i == 0 || i - blockStart == statuses.size())) {
            blockStart = i;
            statuses.assign(std::min(kStatusBlock, names.size() - i), EntryStatus{});
            statusesInParallel(base, prefix.size(), names, blockStart, statuses);
        }
        // A path the kernel would refuse as too long could never be opened by what comes after
        // the listing (hashing, moving), whichever way the listing reached it.
        if (prefix.size() + nameLength >= PATH_MAX) {
            ++m_skippedNames;
            continue;
        }
        if (byPath)
            path = prefix + rawName;
        const EntryStatus status = parallel ? statuses[i - blockStart] : statusOf(base, byPath ? path.constData() : name);
        if (!status.known)
            continue; // gone since its folder was read: nothing to count
        entry.name = QFile::decodeName(rawName);
        if (!roundTrips(rawName, entry.name)) {
            ++m_skippedNames;
            continue;
        }
        entry.path = decodedPrefix + entry.name;
        entry.isRegularFile = S_ISREG(status.mode);
        entry.byteSize = status.size;
        entry.identity = status.identity;
        entry.modifiedAt = (status.mask & STATX_MTIME) ? toDate(status.modified) : std::nullopt;
        entry.createdAt = (status.mask & STATX_BTIME) ? toDate(status.created) : std::nullopt;
        if (!visitor(entry))
            return false;
        if (S_ISDIR(status.mode) && m_listedFolders.insert(entry.identity).second) {
            int child = -1;
            if (!byPath && m_heldFolders < m_maxHeldFolders) {
                child = ::openat(base, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                if (child < 0 && errno != EMFILE && errno != ENFILE) {
                    ++m_unlistedFolders;
                    continue;
                }
            }
            if (!walkFolder(child, prefix + rawName, visitor))
                return false;
        }
    }
    return true;
}

void FileWalker::statusesInParallel(int base, qsizetype prefixLength, const SortedNames &names, size_t first,
                                    std::vector<EntryStatus> &statuses) const
{
    const auto fill = [&, base, prefixLength, first](size_t from, size_t to) {
        for (size_t k = from; k < to; ++k) {
            const char *name = names.at(first + k);
            if (prefixLength + static_cast<qsizetype>(std::strlen(name)) < PATH_MAX)
                statuses[k] = statusOf(base, name);
        }
    };
    const size_t count = statuses.size();
    const size_t tasks = std::min<size_t>(static_cast<size_t>(m_width),
                                          (count + kStatusesPerTask - 1) / kStatusesPerTask);
    const size_t step = (count + tasks - 1) / tasks;
    std::mutex mutex;
    std::condition_variable done;
    size_t pending = 0;
    for (size_t from = step; from < count; from += step) {
        {
            std::lock_guard lock(mutex);
            ++pending;
        }
        m_helpers->start([&, from] {
            fill(from, std::min(count, from + step));
            std::lock_guard lock(mutex);
            if (--pending == 0)
                done.notify_one();
        });
    }
    fill(0, std::min(count, step));
    // The tasks use this frame, so it is not left before all of them have ended.
    std::unique_lock lock(mutex);
    done.wait(lock, [&] { return pending == 0; });
}

} // namespace vellomar::core
