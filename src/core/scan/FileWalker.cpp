#include "core/scan/FileWalker.h"

#include "platform/FaultInjection.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vellomar::core {
namespace {

constexpr unsigned int kStatMask = STATX_TYPE | STATX_SIZE | STATX_INO | STATX_MTIME | STATX_CTIME | STATX_BTIME;
// Statuses one thread asks for in one go: enough to outweigh taking the job, few enough that
// a large folder is shared among all threads.
constexpr size_t kStatusesPerJob = 64;
// Helpers start no new folder while this many entries read ahead wait for the visit, so a
// fast listing never holds much of a large tree in memory.
constexpr size_t kMostEntriesAhead = 16384;

std::optional<QDateTime> toDate(const struct statx_timestamp &stamp)
{
    const qint64 msecs = static_cast<qint64>(stamp.tv_sec) * 1000 + stamp.tv_nsec / 1000000;
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
}

// True when `name` decodes to a text that encodes back to the same bytes: only then does the
// path the scan hands on name this file and no other.
bool roundTrips(const QByteArray &name, const QString &decoded)
{
    return QFile::encodeName(decoded) == name;
}

// What the walk needs of one entry, made ready by whichever thread reads its status so that
// the visit, which runs on one thread, has little left to do.
struct EntryStatus {
    bool known = false;
    bool nameRoundTrips = false;
    uint16_t mode = 0;
    platform::FileIdentity identity;
    QString name;
    std::optional<QDateTime> modifiedAt;
    std::optional<QDateTime> createdAt;
};

EntryStatus statusOf(int base, const char *name)
{
    EntryStatus status;
    struct statx info;
    if (::statx(base, name, AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT, kStatMask, &info) != 0)
        return status;
    status.known = true;
    status.mode = info.stx_mode;
    status.identity = platform::identityOfStatus(info);
    const QByteArray rawName = QByteArray::fromRawData(name, static_cast<qsizetype>(std::strlen(name)));
    // An ASCII name reads the same in every encoding a file name may have here, and
    // converting it as Latin-1 costs a fraction of the general decoder.
    if (std::all_of(rawName.cbegin(), rawName.cend(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        status.name = QString::fromLatin1(rawName);
        status.nameRoundTrips = true;
    } else {
        status.name = QFile::decodeName(rawName);
        status.nameRoundTrips = roundTrips(rawName, status.name);
    }
    if (info.stx_mask & STATX_MTIME)
        status.modifiedAt = toDate(info.stx_mtime);
    if (info.stx_mask & STATX_BTIME)
        status.createdAt = toDate(info.stx_btime);
    return status;
}

} // namespace

// One folder read for the walk: its non-hidden names in byte order and their statuses, filled
// by whichever threads take its jobs (first reading the names, then statuses in runs).
class FolderListing final : public std::enable_shared_from_this<FolderListing> {
public:
    enum class Stage { waiting, reading, statting, done };

    QByteArray path; // opened by this path: where the folder was first met
    platform::FileIdentity identity;
    bool followsLink = false;    // a root given as a symbolic link is followed
    std::vector<uint32_t> order; // entry positions from the root down; walk order sorts by them
    Stage stage = Stage::waiting;
    bool opened = false;
    int fd = -1;
    std::vector<char> text;        // the names, each ending in NUL
    std::vector<uint32_t> offsets; // where each name begins in `text`, names in byte order
    std::vector<EntryStatus> statuses;
    size_t nextStatus = 0; // first entry whose status no thread has taken
    size_t jobsRunning = 0;

    FolderListing() = default;
    ~FolderListing() { closeFolder(); }
    Q_DISABLE_COPY_MOVE(FolderListing)

    [[nodiscard]] size_t size() const { return offsets.size(); }
    [[nodiscard]] const char *name(size_t i) const { return text.data() + offsets[i]; }

    void closeFolder()
    {
        if (fd >= 0)
            ::close(std::exchange(fd, -1));
    }

    // Opens the folder, checks it is still the one its parent listed, and reads its names.
    void open()
    {
        // Reading a folder asks the fault seam as every listing does, so a test can make one
        // unreadable (a full descriptor table) without starving the whole process.
        if (platform::injectedFailure(platform::FileOperation::Read, QFile::decodeName(path)) != 0)
            return;
        fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followsLink ? 0 : O_NOFOLLOW));
        if (fd < 0)
            return;
        struct statx info;
        if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, STATX_INO, &info) != 0
            || !platform::identityOfStatus(info).isSameFile(identity)) {
            closeFolder();
            return;
        }
        // getdents64 straight into a large buffer: one system call per few hundred names.
        alignas(8) char buffer[32768];
        for (;;) {
            const ssize_t count = ::getdents64(fd, buffer, sizeof buffer);
            if (count <= 0)
                break; // an unreadable folder lists what was read so far, as readdir() does
            for (ssize_t at = 0; at < count;) {
                const auto *entry = reinterpret_cast<const struct dirent64 *>(buffer + at);
                at += entry->d_reclen;
                // Hidden entries are never listed, "." and ".." included.
                if (entry->d_name[0] == '.')
                    continue;
                offsets.push_back(static_cast<uint32_t>(text.size()));
                text.insert(text.end(), entry->d_name, entry->d_name + std::strlen(entry->d_name) + 1);
            }
        }
        const char *names = text.data();
        std::sort(offsets.begin(), offsets.end(),
                  [names](uint32_t a, uint32_t b) { return std::strcmp(names + a, names + b) < 0; });
    }

    // What the visit no longer needs once it has passed the folder.
    void release()
    {
        closeFolder();
        std::vector<char>().swap(text);
        std::vector<uint32_t>().swap(offsets);
        std::vector<EntryStatus>().swap(statuses);
        std::vector<uint32_t>().swap(order);
        path = QByteArray();
    }
};

namespace {

struct EarlierInWalk {
    bool operator()(const FolderListing *a, const FolderListing *b) const
    {
        return a->order != b->order ? a->order < b->order : a < b;
    }
};

} // namespace

// What the caller's thread and the helpers share. Every field is touched under `mutex`, but
// a job's own part of a listing (its names while reading, its run of statuses) is written
// without it: no other thread touches that part until the job is finished under the lock.
struct WalkState : std::enable_shared_from_this<WalkState> {
    std::mutex mutex;
    std::condition_variable changed;
    // Every folder met, by identity; a skipped folder maps to none. A folder is read once.
    std::unordered_map<platform::FileIdentity, std::shared_ptr<FolderListing>, platform::SameFileHash,
                       platform::SameFileEqual>
        folders;
    // Folders whose names nobody has started reading, and folders with statuses nobody has
    // taken yet; each the earliest in walk order first.
    std::set<FolderListing *, EarlierInWalk> unread;
    std::set<FolderListing *, EarlierInWalk> unstatted;
    size_t entriesAhead = 0; // read and not yet visited
    uint64_t walkNumber = 0; // helpers serve one walk and leave when it ends
    bool walking = false;
    // Helpers run while they find jobs and leave when they find none, so that threads of the
    // pool are free for other work (the index look-ups) whenever the listing is ahead.
    QThreadPool *pool = nullptr;
    int mostHelpers = 0;
    int helpersRunning = 0;

    struct Job {
        std::shared_ptr<FolderListing> folder;
        size_t first = 0;
        size_t end = 0;
        bool readNames = false;
    };

    // A job of `only` (the caller waiting for that folder) or, for a helper, of the earliest
    // folder that has one; a helper starts no new folder while too many entries wait for the
    // visit. Under the lock.
    std::optional<Job> takeJob(FolderListing *only)
    {
        FolderListing *folder = only;
        if (!folder) {
            const bool mayStart = entriesAhead < kMostEntriesAhead && !unread.empty();
            if (!unstatted.empty() && (!mayStart || EarlierInWalk{}(*unstatted.begin(), *unread.begin())))
                folder = *unstatted.begin();
            else if (mayStart)
                folder = *unread.begin();
            else
                return std::nullopt;
        }
        if (folder->stage == FolderListing::Stage::waiting) {
            folder->stage = FolderListing::Stage::reading;
            unread.erase(folder);
            return Job{folder->shared_from_this(), 0, 0, true};
        }
        if (folder->stage != FolderListing::Stage::statting || folder->nextStatus == folder->size())
            return std::nullopt;
        Job job{folder->shared_from_this(), folder->nextStatus,
                std::min(folder->size(), folder->nextStatus + kStatusesPerJob), false};
        folder->nextStatus = job.end;
        ++folder->jobsRunning;
        if (folder->nextStatus == folder->size())
            unstatted.erase(folder);
        return job;
    }

    // Starts one more helper when there is a job no running helper has taken. Under the lock.
    void startHelper()
    {
        const bool hasJob = !unstatted.empty() || (!unread.empty() && entriesAhead < kMostEntriesAhead);
        if (!walking || !pool || helpersRunning >= mostHelpers || !hasJob)
            return;
        ++helpersRunning;
        pool->start([state = shared_from_this(), number = walkNumber] { state->help(number); });
    }

    // Runs a job taken with takeJob(), the lock not held.
    void run(const Job &job)
    {
        FolderListing &folder = *job.folder;
        if (job.readNames) {
            folder.open();
            std::lock_guard lock(mutex);
            folder.opened = folder.fd >= 0;
            folder.statuses.resize(folder.size());
            entriesAhead += folder.size();
            if (folder.size() == 0) {
                folder.closeFolder();
                folder.stage = FolderListing::Stage::done;
            } else {
                folder.stage = FolderListing::Stage::statting;
                unstatted.insert(&folder);
                startHelper();
            }
            changed.notify_all();
            return;
        }
        for (size_t i = job.first; i < job.end; ++i)
            folder.statuses[i] = statusOf(folder.fd, folder.name(i));
        std::lock_guard lock(mutex);
        for (size_t i = job.first; i < job.end; ++i)
            if (folder.statuses[i].known && S_ISDIR(folder.statuses[i].mode))
                schedule(folder, i);
        if (--folder.jobsRunning == 0 && folder.nextStatus == folder.size()) {
            folder.closeFolder();
            folder.stage = FolderListing::Stage::done;
        }
        startHelper();
        changed.notify_all();
    }

    // Puts the folder at entry `i` of `parent` up for reading, unless it was met before. Under
    // the lock.
    void schedule(const FolderListing &parent, size_t i)
    {
        const platform::FileIdentity &identity = parent.statuses[i].identity;
        const char *name = parent.name(i);
        const size_t nameLength = std::strlen(name);
        // A path the kernel would refuse: the visit skips the entry too.
        if (static_cast<size_t>(parent.path.size()) + 1 + nameLength >= PATH_MAX || folders.count(identity))
            return;
        auto child = std::make_shared<FolderListing>();
        child->path = parent.path == "/" ? parent.path : parent.path + '/';
        child->path.append(name, static_cast<qsizetype>(nameLength));
        child->identity = identity;
        child->order = parent.order;
        child->order.push_back(static_cast<uint32_t>(i));
        unread.insert(child.get());
        folders.emplace(identity, std::move(child));
    }

    // Takes jobs while there are any for the walk `number`. Runs on a helper thread.
    void help(uint64_t number)
    {
        std::unique_lock lock(mutex);
        while (walking && walkNumber == number) {
            auto job = takeJob(nullptr);
            if (!job)
                break;
            startHelper(); // more may be waiting
            lock.unlock();
            run(*job);
            lock.lock();
        }
        --helpersRunning;
    }
};

FileWalker::FileWalker(QThreadPool *helpers, int width)
    : m_helpers(helpers), m_width(std::max(1, width)), m_state(std::make_shared<WalkState>())
{
}

FileWalker::~FileWalker()
{
    // Helpers still finishing a job hold the state; they leave at their next look.
    std::lock_guard lock(m_state->mutex);
    m_state->walking = false;
    m_state->changed.notify_all();
}

void FileWalker::skipFolder(const QString &path)
{
    struct statx info;
    if (::statx(AT_FDCWD, QFile::encodeName(path).constData(), AT_STATX_SYNC_AS_STAT, kStatMask, &info) == 0
        && S_ISDIR(info.stx_mode)) {
        const platform::FileIdentity identity = platform::identityOfStatus(info);
        m_listedFolders.insert(identity);
        std::lock_guard lock(m_state->mutex);
        m_state->folders.emplace(identity, nullptr);
    }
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
    const platform::FileIdentity identity = platform::identityOfStatus(info);
    if (!m_listedFolders.insert(identity).second)
        return true;
    auto listing = std::make_shared<FolderListing>();
    listing->path = folder;
    listing->identity = identity;
    listing->followsLink = true;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->folders[identity] = listing;
        m_state->unread.insert(listing.get());
        m_state->walking = true;
        ++m_state->walkNumber;
        m_state->pool = m_helpers;
        m_state->mostHelpers = m_helpers ? m_width - 1 : 0;
        m_state->startHelper();
    }
    const bool finished = visitFolder(listing, folder == "/" ? folder : folder + '/', visitor);
    std::lock_guard lock(m_state->mutex);
    m_state->walking = false;
    m_state->changed.notify_all();
    return finished;
}

bool FileWalker::visitFolder(const std::shared_ptr<FolderListing> &listing, const QByteArray &prefix,
                             const Visitor &visitor)
{
    WalkState &state = *m_state;
    {
        // Waits for the folder, doing its jobs meanwhile: helpers may be busy elsewhere or absent.
        std::unique_lock lock(state.mutex);
        while (listing->stage != FolderListing::Stage::done) {
            if (auto job = state.takeJob(listing.get())) {
                lock.unlock();
                state.run(*job);
                lock.lock();
            } else {
                state.changed.wait(lock);
            }
        }
    }
    if (!listing->opened) {
        ++m_unlistedFolders;
        return true;
    }
    // Entries visited since the helpers last heard: they may read further ahead by as many.
    size_t visited = 0;
    const auto reportVisited = [&state, &visited] {
        std::lock_guard lock(state.mutex);
        state.entriesAhead -= visited;
        visited = 0;
        state.startHelper();
    };
    WalkedEntry entry;
    entry.folder = QFile::decodeName(prefix);
    for (size_t i = 0; i < listing->size(); ++i) {
        ++visited;
        const char *name = listing->name(i);
        const qsizetype nameLength = static_cast<qsizetype>(std::strlen(name));
        // A path the kernel would refuse as too long could never be opened by what comes after
        // the listing (hashing, moving), whichever way the listing reached it.
        if (prefix.size() + nameLength >= PATH_MAX) {
            ++m_skippedNames;
            continue;
        }
        const EntryStatus &status = listing->statuses[i];
        if (!status.known)
            continue; // gone since its folder was read: nothing to count
        if (!status.nameRoundTrips) {
            ++m_skippedNames;
            continue;
        }
        entry.name = status.name;
        entry.isRegularFile = S_ISREG(status.mode);
        entry.byteSize = status.identity.byteSize;
        entry.identity = status.identity;
        entry.modifiedAt = status.modifiedAt;
        entry.createdAt = status.createdAt;
        if (!visitor(entry)) {
            reportVisited();
            return false;
        }
        if (S_ISDIR(status.mode) && m_listedFolders.insert(status.identity).second) {
            std::shared_ptr<FolderListing> child;
            {
                std::lock_guard lock(state.mutex);
                const auto found = state.folders.find(status.identity);
                if (found != state.folders.end())
                    child = found->second;
            }
            if (!child) {
                ++m_unlistedFolders;
                continue;
            }
            reportVisited();
            if (!visitFolder(child, prefix + QByteArrayView(name, nameLength) + '/', visitor))
                return false;
        }
    }
    reportVisited();
    std::lock_guard lock(state.mutex);
    listing->release();
    return true;
}

} // namespace vellomar::core
