/*
 * Measures where disk space goes below a set of roots and reduces the result to a short, sorted
 * list of rows. analyzeDiskRoots sends each root into Walk::measure, which either sizes an entry
 * whole or opens it through measureFolder and recurses, collecting rows on the way up. Near the
 * top of a tree, folders can be split into Tasks on a thread pool; each Task fills its own Walk,
 * and the parent joins the rows in listing order. One WalkShared carries limits, total, visited
 * folders and progress across the threads. A cancel travels as the WalkCancelled exception, and
 * selectDiskHogs cleans the rows up only after the last root.
 */
#include "utilities/DiskAnalysis.h"

#include "core/files/FolderChoosers.h"
#include "platform/AppPaths.h"
#include "platform/FileOps.h"
#include "platform/FileStatus.h"
#include "platform/FileTree.h"
#include "platform/HomeLayout.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QRunnable>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <future>
#include <memory>
#include <vector>


namespace vellomar::utilities {
namespace {

// True only for paths strictly below the folder. The slash test keeps siblings apart:
// /home/u/Musical starts with /home/u/Music but has "a" where the slash must be. The folder must
// carry no trailing slash, which is why paths go through cleaned() first.
bool isUnder(const QString &path, const QString &folder)
{
    return path.startsWith(folder) && path.size() > folder.size() && path.at(folder.size()) == QLatin1Char('/');
}

bool isAtOrUnder(const QString &path, const QString &folder) { return path == folder || isUnder(path, folder); }

QString cleaned(const QString &path) { return QDir::cleanPath(path); }

// The six home folders of the default roots that are present, in order, with the names they
// stand for. A standard folder set to the home itself is absent (HomeLayout).
QList<std::pair<QString, QString>> homeFolders()
{
    using Folder = platform::HomeLayout::Folder;
    const std::pair<Folder, QString> all[] = {
        {Folder::desktop, QStringLiteral("desktop")}, {Folder::documents, QStringLiteral("documents")},
        {Folder::downloads, QStringLiteral("downloads")}, {Folder::movies, QStringLiteral("movies")},
        {Folder::music, QStringLiteral("music")}, {Folder::pictures, QStringLiteral("pictures")},
    };
    QList<std::pair<QString, QString>> folders;
    // A folder without a path is left out, so callers may get fewer than six pairs and must go by
    // the name, not by the position.
    for (const auto &[which, name] : all)
        if (const auto path = platform::HomeLayout::folder(which))
            folders.append({cleaned(*path), name});
    return folders;
}

QString homeFolder() { return cleaned(platform::HomeLayout::home()); }

QStringList libraryStandIns()
{
    return {cleaned(platform::applicationSupportDirectory()), cleaned(platform::cacheDirectory()),
            homeFolder() + QStringLiteral("/Library")};
}

// The folder a path names, links resolved, for comparing roots; the path itself when it
// cannot be resolved.
QString resolved(const QString &path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? path : canonical;
}

// Thrown inside the walk when its stop test answers true; caught at the top.
struct WalkCancelled {};

// An entry as the walk meets it: a root looked at through a link, anything below as itself.
struct Item {
    QString name;
    platform::EntryType type = platform::EntryType::other;
    int64_t byteSize = 0;
};

// The count covers direct entries of every type, while the bytes reach down to every depth, so the
// two numbers describe different sets.
struct FolderSize {
    int64_t bytes = 0;      // the regular files at every depth, hidden ones included
    int visibleEntries = 0; // direct entries whose name does not begin with "."
};

// What every part of one walk shares, across helper threads: the limits, the folders already
// counted (so a bind mount is counted once), the running total and the progress, which is
// handed on one report at a time.
struct WalkShared {
    // analyzeDiskRoots fills the first four members by position, so their order must stay in step
    // with that call. The two references must outlive the walk, which holds because the walk ends
    // before analyzeDiskRoots returns.
    int64_t minBytes = 0;
    const DiskPlaces &places;
    const CancelTest &isCancelled;
    QThreadPool *helpers = nullptr;
    platform::FolderVisits visits;
    std::atomic<int64_t> total{0};
    QMutex progressMutex;
    // Replaced before each root without taking progressMutex. That works because measureOnHelpers
    // waits for all its tasks before it returns or throws, so no helper is still reporting when
    // the next root begins.
    std::function<void(const QString &, double)> report; // (name, local fraction)

    // Unwinds the whole recursion on the current thread. On a helper thread Task::run catches the
    // exception and turns it into a flag.
    void check() const
    {
        if (isCancelled())
            throw WalkCancelled{};
    }
    int64_t add(int64_t bytes) { return total.fetch_add(bytes) + bytes; }
    void progress(const QString &name, double fraction)
    {
        const QMutexLocker lock(&progressMutex);
        if (report)
            report(name, fraction);
    }
    // Every listing and sizing gets the same stop test and the same visited-folder record, so each
    // folder walked anywhere in the run is checked against all the others. The record is passed by
    // address and belongs to this object.
    platform::TreeWalkOptions options(bool skipHidden, bool followRootLink)
    {
        return {.skipHidden = skipHidden, .followRootLink = followRootLink, .stop = isCancelled, .visits = &visits};
    }
};

// Folders this shallow have their sub-folders measured on helper threads; deeper ones are
// walked in place, where a task would cost more than it saves.
constexpr int kParallelDepth = 4;

class Task;

// One part of a walk: the rows it found, in the order a walk of one thread finds them. It
// goes no deeper than kDiskMaxDepth itself; below that the shared tree walker sizes whole.
class Walk {
public:
    explicit Walk(WalkShared &shared) : m_shared(shared) {}

    QList<DiskHog> rows;

    // Measures `item` at `path` (a root: followed when a link) and returns its size.
    int64_t measure(const Item &item, const QString &path, int depth)
    {
        m_shared.check();
        const QString &fileName = item.name;
        // Skipped entries add nothing to the total or the rows. The name tests stop the walk at a
        // container folder met from above; the path tests catch a root that already lies inside
        // one.
        if (item.type == platform::EntryType::symbolicLink || fileName == QLatin1String("Containers")
            || fileName == QLatin1String("Group Containers") || path.contains(QLatin1String("/Library/Containers/"))
            || path.contains(QLatin1String("/Library/Group Containers/")))
            return 0;
        // A file given directly as a root (depth 0) counts towards the total but gets no row.
        // Below a root, a file of exactly minBytes does get one.
        if (item.type != platform::EntryType::directory) {
            m_shared.add(item.byteSize);
            if (item.byteSize >= m_shared.minBytes && depth > 0)
                append(path, item.byteSize, 0, DiskHogReason::largeFile);
            return item.byteSize;
        }
        // The fraction reflects depth, not work done: a folder at depth 2 gives 3/6 = 0.5, and
        // depth 5 would give 1.0 but is held at 0.99. It can therefore fall again when the walk
        // climbs back up.
        const double fraction = std::min(double(depth + 1) / double(kDiskMaxDepth + 1), 0.99);
        const bool photosLibrary = fileName.endsWith(QLatin1String(".photoslibrary"));
        // This comes before the media test so that a Photos library gets its own reason. The
        // suffixes are case-sensitive here; a name such as Old.PhotosLibrary falls through to the
        // lower-cased test below and is reported as a media folder.
        if (photosLibrary || fileName.endsWith(QLatin1String(".app")) || fileName.endsWith(QLatin1String(".framework"))) {
            const int64_t size = bytesBelow(path, depth == 0);
            m_shared.add(size);
            if (size >= m_shared.minBytes)
                append(path, size, 0, photosLibrary ? DiskHogReason::photosLibrary : DiskHogReason::bundle);
            m_shared.progress(fileName, fraction);
            return size;
        }
        const QString lowerName = fileName.toLower();
        // Matches by name at any depth, or by exact path for a home media folder with a localised
        // name. The match ends the descent, so nothing inside such a folder gets a row of its own.
        if (mediaFolderNames().contains(lowerName) || lowerName.endsWith(QLatin1String(".photoslibrary"))
            || m_shared.places.mediaFolders.contains(path)) {
            // Uses sizeWhole instead of bytesBelow because this row also shows how many visible
            // entries the folder has.
            const FolderSize size = sizeWhole(path, depth == 0);
            m_shared.add(size.bytes);
            if (size.bytes >= m_shared.minBytes)
                append(path, size.bytes, size.visibleEntries, DiskHogReason::mediaFolder);
            m_shared.progress(fileName, fraction);
            return size.bytes;
        }
        return measureFolder(path, depth, fraction);
    }

private:
    // The bytes below a folder, counted by the walker alone: no entry is handed out.
    int64_t bytesBelow(const QString &path, bool followLink)
    {
        // Hidden entries are included. No value means the walker was stopped, so it becomes a
        // cancel and never a size of 0.
        const std::optional<int64_t> bytes = platform::measureTree(path, m_shared.options(false, followLink));
        if (!bytes)
            throw WalkCancelled{};
        return *bytes;
    }

    FolderSize sizeWhole(const QString &path, bool followLink)
    {
        FolderSize size;
        const bool finished = platform::walkTree(path, m_shared.options(false, followLink),
                                                 [&size](const platform::TreeEntry &entry) {
                                                     // Depth 1 is a direct entry of the folder being
                                                     // sized; deeper entries add only their bytes.
                                                     if (entry.depth == 1 && !entry.name.startsWith(QLatin1Char('.')))
                                                         ++size.visibleEntries;
                                                     size.bytes += entry.byteSize;
                                                     return platform::TreeStep::next;
                                                 });
        if (!finished)
            throw WalkCancelled{};
        return size;
    }

    // The visible entries of a folder; none when it cannot be read or was counted already.
    QList<Item> visibleChildren(const QString &path, bool followLink)
    {
        QList<Item> children;
        const bool finished = platform::walkTree(path, m_shared.options(true, followLink),
                                                 [&children](const platform::TreeEntry &entry) {
                                                     children.append({entry.name, entry.type, entry.byteSize});
                                                     // Answering skip keeps the walker out of
                                                     // sub-folders: only the listing is wanted here, and
                                                     // measure decides later how each child is treated.
                                                     return platform::TreeStep::skip;
                                                 });
        if (!finished)
            throw WalkCancelled{};
        return children;
    }

    // Opens a folder and adds up its children. Hidden entries are not listed, so their bytes are
    // missing from this sum, whereas folders sized whole include them. The sum is not added to the
    // shared total, because the children have already added themselves and would count twice.
    int64_t measureFolder(const QString &path, int depth, double fraction)
    {
        const QList<Item> entries = visibleChildren(path, depth == 0);
        // Rows from this index on were found below this folder; earlier ones belong to siblings or
        // earlier roots. A roll-up uses the mark to take back only its own children's rows.
        const qsizetype mark = rows.size();
        QList<int64_t> childSizes;
        childSizes.reserve(entries.size());
        int64_t sum = 0;
        // Must be called once per entry, in listing order, and only on the thread that owns this
        // Walk: it changes childSizes and sum without a lock. Both the serial and the helper
        // branch feed it.
        const auto take = [&](const QString &entryName, int64_t size) {
            childSizes.append(size);
            sum += size;
            m_shared.progress(entryName, fraction);
        };
        // Folders at depth 0 to 3 qualify. With a single entry there is nothing to run side by
        // side, so it is measured in place.
        if (m_shared.helpers && depth < kParallelDepth && entries.size() > 1) {
            measureOnHelpers(path, depth, entries, take);
        } else {
            for (const Item &entry : entries) {
                m_shared.check();
                const QString childPath = path + QLatin1Char('/') + entry.name;
                // Children of a folder at depth 4 are still measured normally at depth 5; children
                // of a folder at depth 5 are sized whole, which bounds the recursion.
                take(entry.name, depth < kDiskMaxDepth ? measure(entry, childPath, depth + 1)
                                                       : measureAtDepthLimit(entry, childPath));
            }
        }
        const std::optional<QString> reason = rollupReason(childSizes, sum);
        // One row replaces all those found below this folder. If the sum is under minBytes,
        // nothing is replaced.
        if (reason && sum >= m_shared.minBytes) {
            rows.remove(mark, rows.size() - mark);
            // Also drops rows from before the mark that name this folder or something in it, which
            // can happen when the caller passes overlapping roots.
            rows.removeIf([&path](const DiskHog &row) { return isAtOrUnder(row.path, path); });
            append(path, sum, int(entries.size()), *reason);
        }
        return sum;
    }

    // Measures the entries on the helper threads and takes their results in listing order, so
    // the rows come out as one thread would find them.
    template <typename Take>
    void measureOnHelpers(const QString &path, int depth, const QList<Item> &entries, const Take &take);

    // Names are not examined at this depth, so an application bundle found here is reported with
    // the depth-limit reason, not as a bundle.
    int64_t measureAtDepthLimit(const Item &item, const QString &path)
    {
        if (item.type == platform::EntryType::symbolicLink)
            return 0;
        if (item.type == platform::EntryType::directory) {
            const int64_t size = bytesBelow(path, false);
            m_shared.add(size);
            if (size >= m_shared.minBytes)
                append(path, size, 0, DiskHogReason::depthLimit);
            return size;
        }
        m_shared.add(item.byteSize);
        if (item.byteSize >= m_shared.minBytes)
            append(path, item.byteSize, 0, DiskHogReason::largeFile);
        return item.byteSize;
    }

    void append(const QString &path, int64_t size, int childCount, const QString &reason)
    {
        rows.append({path, size, childCount, reason, diskHogCategory(path, m_shared.places)});
    }

    WalkShared &m_shared;
};

// One entry measured on a helper thread, into rows of its own.
class Task final : public QRunnable {
public:
    Task(WalkShared &shared, Item item, QString path, int depth)
        : walk(shared), m_item(std::move(item)), m_path(std::move(path)), m_depth(depth)
    {
        // The pool must not delete the task: the unique_ptr in measureOnHelpers owns it and reads
        // its size and rows after run() has ended.
        setAutoDelete(false);
    }
    void run() override
    {
        try {
            size = walk.measure(m_item, m_path, m_depth);
        } catch (const WalkCancelled &) {
            // The exception must not leave run(), since on a pool thread the waiting parent could
            // not catch it. The parent reads this flag after wait() and throws again on its own
            // thread.
            cancelled = true;
        }
        // Signalled after a cancel as well; otherwise the parent would wait forever. Size, rows
        // and flag are written before it, so they are complete once wait() returns.
        m_done.set_value();
    }
    void wait() { m_finished.wait(); }

    Walk walk;
    int64_t size = 0;
    bool cancelled = false;

private:
    Item m_item;
    QString m_path;
    int m_depth;
    std::promise<void> m_done;
    // Declared after m_done because members are initialised in order and the future is taken from
    // the finished promise.
    std::future<void> m_finished = m_done.get_future();
};

// A task not yet started is run by the thread that waits for it, so no thread waits on work
// that no thread will do. Only folders become tasks: a file's size came with the listing, so
// it is taken in place, in its turn.
template <typename Take>
void Walk::measureOnHelpers(const QString &path, int depth, const QList<Item> &entries, const Take &take)
{
    m_shared.check();
    // One slot per entry, left null for anything that is not a folder, so an index means the same
    // entry in both lists.
    std::vector<std::unique_ptr<Task>> tasks(size_t(entries.size()));
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const Item &entry = entries.at(i);
        if (entry.type != platform::EntryType::directory)
            continue;
        tasks[size_t(i)] = std::make_unique<Task>(m_shared, entry, path + QLatin1Char('/') + entry.name, depth + 1);
        m_shared.helpers->start(tasks[size_t(i)].get());
    }
    bool cancelled = false;
    for (const auto &task : tasks) {
        if (!task)
            continue;
        // When tryTake succeeds, the task was still queued and now runs on this thread. When it
        // fails, a pool thread has it or has finished it, and wait() covers both. This lets tasks
        // start tasks of their own even in a pool with one thread.
        if (m_shared.helpers->tryTake(task.get()))
            task->run();
        task->wait();
        // The loop goes on after a cancel because the remaining tasks still use the shared state
        // and are owned by this function; leaving early would destroy them while they run.
        cancelled |= task->cancelled;
    }
    if (cancelled)
        throw WalkCancelled{};
    // Results are joined only now, in listing order. For folder A, file b, folder C the rows are
    // A's, then b's, then C's, whichever task ended first. Files are measured here too, when no
    // task of this folder is running any more.
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const Item &entry = entries.at(i);
        if (const auto &task = tasks[size_t(i)]) {
            rows += task->walk.rows;
            take(entry.name, task->size);
        } else {
            take(entry.name, measure(entry, path + QLatin1Char('/') + entry.name, depth + 1));
        }
    }
}

// A root as the walk meets it: looked at through a link, named by its last component.
Item rootItem(const QString &root)
{
    // A root whose status cannot be read keeps type other and size 0, so it adds nothing and the
    // walk goes on with the next root.
    Item item{QFileInfo(root).fileName()};
    if (const std::optional<platform::FileStatus> status = platform::fileStatus(root)) {
        item.type = status->isDirectory ? platform::EntryType::directory
                    : status->isRegularFile ? platform::EntryType::regularFile
                                            : platform::EntryType::other;
        item.byteSize = status->isRegularFile ? status->byteSize : 0;
    }
    return item;
}

} // namespace

QString rawValue(DiskHogCategory category)
{
    switch (category) {
    case DiskHogCategory::music: return QStringLiteral("music");
    case DiskHogCategory::photos: return QStringLiteral("photos");
    case DiskHogCategory::videos: return QStringLiteral("videos");
    case DiskHogCategory::documents: return QStringLiteral("documents");
    case DiskHogCategory::developer: return QStringLiteral("developer");
    case DiskHogCategory::library: return QStringLiteral("library");
    case DiskHogCategory::downloads: return QStringLiteral("downloads");
    case DiskHogCategory::other: return QStringLiteral("other");
    }
    return {};
}

QList<DiskHogCategory> allDiskHogCategories()
{
    // Reading a category back from text searches this list, so a new category must be added here
    // as well as in rawValue.
    return {DiskHogCategory::music,     DiskHogCategory::photos,  DiskHogCategory::videos,
            DiskHogCategory::documents, DiskHogCategory::developer, DiskHogCategory::library,
            DiskHogCategory::downloads, DiskHogCategory::other};
}

std::optional<DiskHogCategory> diskHogCategoryFromRawValue(const QString &raw)
{
    return caseWithRawValue(allDiskHogCategories(), raw);
}

const QSet<QString> &mediaFolderNames()
{
    // measure compares these with a lower-cased name, so an entry containing a capital letter
    // would never match.
    static const QSet<QString> names{
        QStringLiteral("music"),       QStringLiteral("itunes"),      QStringLiteral("itunes media"),
        QStringLiteral("itunes music"), QStringLiteral("apple music"), QStringLiteral("movies"),
        QStringLiteral("videos"),      QStringLiteral("tv"),          QStringLiteral("tv shows"),
        QStringLiteral("films"),       QStringLiteral("pictures"),    QStringLiteral("photos"),
        QStringLiteral("photo library"), QStringLiteral("podcasts"),  QStringLiteral("audiobooks"),
        QStringLiteral("books"),       QStringLiteral("garageband"),  QStringLiteral("downloads"),
    };
    return names;
}

DiskPlaces DiskPlaces::current()
{
    DiskPlaces places;
    const QList<std::pair<QString, QString>> folders = homeFolders();
    for (const auto &[path, name] : folders) {
        // Desktop and documents stay out of mediaFolders on purpose: measure sizes media folders
        // whole, while these two are opened so that their contents get rows.
        if (name == QLatin1String("desktop") || name == QLatin1String("documents"))
            places.documentFolders.insert(path, name);
        else
            places.mediaFolders.insert(path, name);
    }
    places.libraryRoots = libraryStandIns();
    places.ownFolders = {cleaned(platform::applicationSupportDirectory() + QStringLiteral("/Vellomar")),
                         cleaned(platform::cacheDirectory() + QStringLiteral("/Vellomar"))};
    return places;
}

QStringList diskAnalysisRoots(bool automated)
{
    const QString home = homeFolder();
    QStringList candidates;
    for (const auto &folder : homeFolders())
        candidates.append(folder.first);
    if (!automated)
        candidates += libraryStandIns();
    candidates.append(home + QStringLiteral("/Applications"));
    if (!automated)
        candidates.append(QStringLiteral("/Applications"));

    const QString resolvedHome = resolved(home);
    QStringList kept;
    QStringList keptResolved;
    for (const QString &candidate : std::as_const(candidates)) {
        if (!QFileInfo::exists(candidate))
            continue;
        const QString real = resolved(candidate);
        // Compares link-resolved paths, so two names for one folder keep only the first. The root
        // directory needs its own test because isUnder finds nothing below "/": the character at
        // index 1 of /home/u is "h", not a slash.
        if (isAtOrUnder(resolvedHome, real) || real == QLatin1String("/") || keptResolved.contains(real))
            continue;
        kept.append(candidate);
        keptResolved.append(real);
    }
    // A root inside another root would be walked twice; the outer one already counts it.
    QStringList roots;
    for (qsizetype i = 0; i < kept.size(); ++i) {
        // Checks against all kept roots, so the order does not matter. With /home/u/Documents and
        // /home/u/Documents/Music, only the first stays. The test is strict, so a root does not
        // count as nested in itself.
        const bool nested = std::any_of(keptResolved.cbegin(), keptResolved.cend(),
                                        [&](const QString &other) { return isUnder(keptResolved.at(i), other); });
        if (!nested)
            roots.append(kept.at(i));
    }
    return roots;
}

// One listable folder is enough, and an empty list gives false. The default list leaves out
// /Applications, so being able to read that alone does not count as access to the home folders.
bool canReadDiskRoots(const std::optional<QStringList> &folders)
{
    QStringList list;
    if (folders) {
        list = *folders;
    } else {
        for (const auto &folder : homeFolders())
            list.append(folder.first);
        list += libraryStandIns();
        list.append(homeFolder() + QStringLiteral("/Applications"));
    }
    return std::any_of(list.cbegin(), list.cend(), [](const QString &folder) {
        return platform::directoryExists(folder) && platform::listFolder(folder, false).ok();
    });
}

Cancellable<QList<DiskHog>> analyzeDiskRoots(const QStringList &roots, int64_t minBytes,
                                             const DiskWalkProgress &progress, const CancelTest &isCancelled,
                                             const DiskPlaces &places, QThreadPool *helpers)
{
    WalkShared shared{minBytes, places, isCancelled, helpers};
    Walk walk(shared);
    const qsizetype n = roots.size();
    try {
        for (qsizetype i = 0; i < n; ++i) {
            shared.check();
            const QString root = cleaned(roots.at(i));
            shared.report = [&, i](const QString &name, double fraction) {
                // Each root gets an equal share of the bar: in the second of four roots (i = 1) a
                // local fraction of 0.5 gives 1/4 + 0.5/4 = 0.375. Without roots the loop never
                // runs, so n is not 0 here, and the result is an empty list rather than none.
                if (progress)
                    progress(name, shared.total.load(), double(i) / double(n) + fraction / double(n));
            };
            walk.measure(rootItem(root), root, 0);
        }
    } catch (const WalkCancelled &) {
        return std::nullopt;
    }
    return selectDiskHogs(walk.rows, kDiskHogLimit, places);
}

std::optional<QString> rollupReason(const QList<int64_t> &childSizes, int64_t total)
{
    if (total <= 0 || childSizes.size() <= 11)
        return std::nullopt;
    // For a total of 1000 the threshold is 420: a child of 420 prevents the roll-up, one of 419
    // does not.
    const auto threshold = static_cast<int64_t>(double(total) * 0.42);
    if (std::any_of(childSizes.cbegin(), childSizes.cend(), [threshold](int64_t size) { return size >= threshold; }))
        return std::nullopt;
    return QStringLiteral("%1 items \u2014 no single dominant child").arg(childSizes.size());
}

DiskHogCategory diskHogCategory(const QString &path, const DiskPlaces &places)
{
    QStringList components = path.toLower().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // The XDG folders count under the English names they stand for, whatever their own name.
    for (const QHash<QString, QString> *folders : {&places.mediaFolders, &places.documentFolders}) {
        // Uses the path as given, not the lower-cased one. With /home/u/Musik standing for
        // "music", the path /home/u/Musik/Mix gains the component "music" and is categorised by
        // the tests below.
        for (auto it = folders->cbegin(); it != folders->cend(); ++it) {
            if (isAtOrUnder(path, it.key()))
                components.append(it.value());
        }
    }
    const auto any = [&components](std::initializer_list<const char *> names) {
        return std::any_of(components.cbegin(), components.cend(), [names](const QString &component) {
            return std::any_of(names.begin(), names.end(), [&component](const char *name) {
                return component == QLatin1String(name);
            });
        });
    };
    // The first match wins, wherever the component stands in the path: /home/u/Documents/Photos/a
    // is photos, not documents. Whole components are compared, so a folder called "music videos"
    // matches neither "music" nor "videos".
    if (any({"music", "itunes", "itunes media", "apple music", "podcasts", "audiobooks"}))
        return DiskHogCategory::music;
    if (any({"pictures", "photos"})
        || std::any_of(components.cbegin(), components.cend(),
                       [](const QString &c) { return c.endsWith(QLatin1String(".photoslibrary")); }))
        return DiskHogCategory::photos;
    if (any({"movies", "videos", "tv", "films", "tv shows"}))
        return DiskHogCategory::videos;
    if (any({"downloads"}))
        return DiskHogCategory::downloads;
    if (any({"documents", "desktop"}))
        return DiskHogCategory::documents;
    if (any({"developer", "deriveddata", "xcode"}))
        return DiskHogCategory::developer;
    if (any({"library"}))
        return DiskHogCategory::library;
    const bool underLibrary = std::any_of(places.libraryRoots.cbegin(), places.libraryRoots.cend(),
                                          [&path](const QString &root) { return isAtOrUnder(path, root); });
    return underLibrary ? DiskHogCategory::library : DiskHogCategory::other;
}

QList<DiskHog> selectDiskHogs(const QList<DiskHog> &rows, int limit, const DiskPlaces &places)
{
    QList<DiskHog> unique;
    QHash<QString, qsizetype> indexByPath;
    for (const DiskHog &row : rows) {
        const QString key = cleaned(row.path);
        const auto found = indexByPath.constFind(key);
        if (found == indexByPath.cend()) {
            indexByPath.insert(key, unique.size());
            // On equal sizes the row found first stays. A larger duplicate takes over the old
            // position, so the indexes in the hash stay valid.
            unique.append(row);
        } else if (row.byteSize > unique.at(*found).byteSize) {
            unique[*found] = row;
        }
    }
    // Descending order lets the loop below compare a row with the kept ones only. Stability leaves
    // equal sizes in the order they were found, so the result does not vary with thread timing.
    std::stable_sort(unique.begin(), unique.end(),
                     [](const DiskHog &a, const DiskHog &b) { return a.byteSize > b.byteSize; });
    QList<DiskHog> result;
    for (const DiskHog &row : std::as_const(unique)) {
        if (result.size() >= limit)
            break;
        // Rows dropped here or for lying inside a kept row do not use up the limit; smaller rows
        // further down move up instead.
        if (isOwnContainer(row.path, places))
            continue;
        const bool inside = std::any_of(result.cbegin(), result.cend(),
                                        [&row](const DiskHog &kept) { return isUnder(row.path, kept.path); });
        if (!inside)
            result.append(row);
    }
    return result;
}

bool isOwnContainer(const QString &path, const DiskPlaces &places)
{
    // Searches anywhere in the path, so it works for any home folder; the closing slash keeps out
    // containers whose identifier merely begins with this one.
    if (path.contains(QStringLiteral("/Library/Containers/") + kOwnBundleIdentifier + QLatin1Char('/')))
        return true;
    return std::any_of(places.ownFolders.cbegin(), places.ownFolders.cend(),
                       [&path](const QString &folder) { return isAtOrUnder(path, folder); });
}

} // namespace vellomar::utilities
