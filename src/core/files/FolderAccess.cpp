/*
 * Keeps a stored map from folder paths to bookmarks (path, device and inode) and opens counted
 * sessions on the folders those bookmarks name. A grant enters the map under the folder's
 * standardized path and its resolved path. beginAccess later matches wanted paths against these
 * keys, checks each bookmark against the disk and counts its folder as open; ending the session
 * takes the count back. One lock guards the map and another the counts. Code that holds the map
 * lock must not call resolveBookmark, which may take it again.
 */
#include "core/files/FolderAccess.h"

#include "core/files/FolderChoosers.h"
#include "core/files/FolderPanelPresenter.h"
#include "platform/FileIdentity.h"
#include "platform/FileOps.h"
#include "platform/HomeLayout.h"
#include "platform/JsonFile.h"
#include "platform/Preferences.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>

namespace vellomar::core {
namespace {

using nlohmann::json;
using BookmarkMap = QList<std::pair<QString, FolderAccess::Bookmark>>;

// Read-modify-write cycles of the map from different threads must not lose updates.
QMutex s_mapMutex;
// Bookkeeping of open accesses: how many sessions hold each folder.
QMutex s_openMutex;
// Keyed by the exact path text, so a folder must be closed with the same string that opened it. A
// folder nobody holds has no entry.
QHash<QString, int> s_openCounts;

// Needs a directory that is there now: a path without an identity, or one that is not a directory,
// gives none, and no grant is made from it.
std::optional<FolderAccess::Bookmark> makeBookmark(const QString &folder)
{
    const auto identity = platform::followedFileIdentity(folder);
    if (!identity || identity->kind != platform::FileIdentity::Kind::directory)
        return std::nullopt;
    return FolderAccess::Bookmark{platform::standardizedPath(folder), identity->device, identity->inode};
}

// A preference that is not an object counts as an empty map. A malformed entry is left out on
// its own: dropping the whole map for it would erase every grant at the next save.
BookmarkMap parseMap(const QByteArray &bytes)
{
    const auto parsed = platform::parseJson(bytes, QStringLiteral("The preference “%1”").arg(FolderAccess::kPreferenceKey));
    BookmarkMap map;
    if (!parsed.ok() || !parsed.value().is_object())
        return map;
    const json &stored = parsed.value();
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        const json &value = it.value();
        // The JSON parser gives whole numbers from zero up the unsigned type, so an entry with
        // device -1 or 2.5 is skipped. The checks also keep the get calls below from throwing.
        if (!value.is_object() || !value.contains("path") || !value["path"].is_string()
            || !value.contains("device") || !value["device"].is_number_unsigned() || !value.contains("inode")
            || !value["inode"].is_number_unsigned())
            continue;
        map.append({QString::fromStdString(it.key()),
                    FolderAccess::Bookmark{QString::fromStdString(value["path"].get<std::string>()),
                                           value["device"].get<uint64_t>(), value["inode"].get<uint64_t>()}});
    }
    return map;
}

// Sessions are opened for every file of a bulk run: the map is parsed again only when the
// stored bytes changed.
BookmarkMap readMap()
{
    // Guards only the cached bytes and map. Callers already hold s_mapMutex here, so the two are
    // always locked in that order.
    static QMutex mutex;
    static QByteArray lastBytes;
    static BookmarkMap lastMap;
    const QByteArray bytes = platform::readPreference(platform::PreferenceStore::app, FolderAccess::kPreferenceKey).toByteArray();
    QMutexLocker lock(&mutex);
    if (bytes != lastBytes || bytes.isEmpty()) {
        lastMap = parseMap(bytes);
        lastBytes = bytes;
    }
    return lastMap;
}

void writeMap(const BookmarkMap &map)
{
    // The object is built from the map alone, so an entry that parseMap left out is gone from the
    // preference after this write.
    json object = json::object();
    for (const auto &[key, bookmark] : map)
        object[key.toStdString()] = json{{"path", bookmark.path.toStdString()},
                                         {"device", bookmark.device},
                                         {"inode", bookmark.inode}};
    // A grant only lets a renamed folder be found again; remembering never fails visibly, and
    // the next grant that is stored writes the whole map, this one included. Grants are
    // remembered on the window's thread at every scan start: the write and its sync go on the
    // preferences' worker, and every read here sees the map at once.
    platform::Preference<json>(FolderAccess::kPreferenceKey, nullptr).writeSoon(object);
}

// Replaces the entry in place or appends a new one, which keeps one entry per key and the order of
// the others.
void put(BookmarkMap &map, const QString &key, const FolderAccess::Bookmark &bookmark)
{
    for (auto &entry : map)
        if (entry.first == key) {
            entry.second = bookmark;
            return;
        }
    map.append({key, bookmark});
}

// Stores a grant under the folder's standardized path and its symlink-resolved path.
void storeGrant(const QString &folder, const FolderAccess::Bookmark &bookmark)
{
    QMutexLocker lock(&s_mapMutex);
    BookmarkMap map = readMap();
    put(map, platform::standardizedPath(folder), bookmark);
    // Without a symlink on the way both paths are the same, and this overwrites the entry just
    // made. With one, the grant can be found by either form.
    put(map, platform::resolvedPath(folder), bookmark);
    writeMap(map);
}

// "Starting access" on Linux: the folder must still be reachable.
bool startAccess(const QString &folder)
{
    if (!platform::directoryExists(folder))
        return false;
    QMutexLocker lock(&s_openMutex);
    ++s_openCounts[folder];
    return true;
}

// Undoes one startAccess. With two sessions on a folder the count goes from 2 to 1 and then the
// entry is erased; a folder that isn't counted is ignored.
void stopAccess(const QString &folder)
{
    QMutexLocker lock(&s_openMutex);
    auto it = s_openCounts.find(folder);
    if (it == s_openCounts.end())
        return;
    if (--it.value() <= 0)
        s_openCounts.erase(it);
}

// A directory stands for itself; anything else, a missing path included, for its parent:
// "/home/a/x.jpg" gives "/home/a".
QString folderOf(const QString &path)
{
    return platform::directoryExists(path) ? platform::standardizedPath(path)
                                           : QFileInfo(platform::standardizedPath(path)).path();
}

bool covers(const QString &key, const QString &form)
{
    if (form == key)
        return true;
    // The slash keeps "/home/ann" from covering "/home/anna". The root key "/" already ends in
    // one, and a second would match nothing.
    return form.startsWith(key.endsWith(QLatin1Char('/')) ? key : key + QLatin1Char('/'));
}

// None means either that the panel returned no folder or that there is no presenter to show it. Of
// several chosen folders the first one counts.
std::optional<QString> chooseOne(const FolderPanelRequest &request)
{
    FolderPanelPresenter *presenter = folderPanelPresenter();
    if (!presenter)
        return std::nullopt;
    const QStringList chosen = presenter->chooseFolders(request);
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen.first();
}

bool samePlace(const QString &a, const QString &b)
{
    return platform::resolvedPath(a) == platform::resolvedPath(b);
}

} // namespace

// Takes over folders that startAccess has already counted, one count for each list entry; the
// constructor itself counts nothing.
FolderAccess::AccessSession::AccessSession(QStringList urls) : m_urls(std::move(urls)) {}

void FolderAccess::AccessSession::end()
{
    QStringList urls;
    {
        QMutexLocker lock(&m_mutex);
        if (m_stopped)
            return;
        m_stopped = true;
        // Taking the list out under the lock means that each folder is released once, even when
        // two threads end the session together. The counts are then changed without holding this
        // lock, and urls() is empty from here on.
        urls.swap(m_urls);
    }
    for (const QString &url : std::as_const(urls))
        stopAccess(url);
}

QStringList FolderAccess::AccessSession::urls() const
{
    QMutexLocker lock(&m_mutex);
    return m_urls;
}

bool FolderAccess::AccessSession::isStopped() const
{
    QMutexLocker lock(&m_mutex);
    return m_stopped;
}

// Stores grants without opening any folder. Paths that don't exist or give no bookmark are passed
// over, and the map is written once at the end, only if at least one grant was made.
void FolderAccess::remember(const QStringList &paths)
{
    if (paths.isEmpty())
        return;
    QMutexLocker lock(&s_mapMutex);
    BookmarkMap map = readMap();
    int made = 0;
    for (const QString &path : paths) {
        if (!platform::entryExists(path))
            continue;
        const QString folder = folderOf(path);
        const auto bookmark = makeBookmark(folder);
        if (!bookmark)
            continue;
        put(map, platform::standardizedPath(folder), *bookmark);
        put(map, platform::resolvedPath(folder), *bookmark);
        ++made;
    }
    if (made > 0)
        writeMap(map);
}

FolderAccess::Session FolderAccess::beginAccess(const QStringList &paths)
{
    BookmarkMap map;
    {
        // The map is copied and the lock dropped before the loop, because resolveBookmark locks
        // the same non-recursive mutex when it refreshes a grant.
        QMutexLocker lock(&s_mapMutex);
        map = readMap();
    }
    QStringList started;
    QSet<QString> startedKeys;
    for (const QString &path : paths) {
        const QString forms[] = {platform::standardizedPath(path), platform::resolvedPath(path)};
        QList<std::pair<QString, Bookmark>> covering;
        for (const auto &entry : std::as_const(map))
            if (covers(entry.first, forms[0]) || covers(entry.first, forms[1]))
                covering.append(entry);
        // Longest key first, so the closest folder is opened before its parents: "/home/a/Photos"
        // comes before "/home/a". Every covering grant is tried, not just the closest.
        std::stable_sort(covering.begin(), covering.end(),
                         [](const auto &a, const auto &b) { return a.first.size() > b.first.size(); });
        for (const auto &[key, bookmark] : std::as_const(covering)) {
            const QString standardKey = platform::standardizedPath(key);
            if (startedKeys.contains(standardKey))
                continue;
            // Marks the folder as opened, so that several wanted paths under one grant count it
            // once per session. A failed attempt takes the mark back, and a later path may try
            // again.
            startedKeys.insert(standardKey);
            const auto url = resolveBookmark(bookmark, key);
            if (url && startAccess(*url))
                started.append(*url);
            else
                startedKeys.remove(standardKey);
        }
    }
    // Null tells the caller that no stored grant covers these paths or that none of the covering
    // folders could be opened.
    if (started.isEmpty())
        return nullptr;
    return std::make_shared<AccessSession>(started);
}

std::optional<QString> FolderAccess::resolvedURL(const QString &path)
{
    if (const auto bookmark = storedBookmark(path))
        return resolveBookmark(*bookmark, platform::standardizedPath(path));
    return std::nullopt;
}

std::optional<FolderAccess::Bookmark> FolderAccess::storedBookmark(const QString &path)
{
    const QString key = platform::standardizedPath(path);
    BookmarkMap map;
    {
        QMutexLocker lock(&s_mapMutex);
        map = readMap();
    }
    // Only an exact key counts here; unlike in beginAccess, a grant on a parent folder is not
    // considered.
    for (const auto &[stored, bookmark] : std::as_const(map))
        if (stored == key)
            return bookmark;
    return std::nullopt;
}

std::optional<QString> FolderAccess::resolveBookmark(const Bookmark &bookmark, const QString &key)
{
    const auto current = makeBookmark(bookmark.path);
    if (!current)
        return std::nullopt;
    // A folder replaced at the same path (new device or inode) is a stale grant: refresh it
    // and use it anyway, as the user granted that path.
    if (current->device != bookmark.device || current->inode != bookmark.inode) {
        // The map is read again under the lock, as the caller's copy may be older than a grant
        // stored meanwhile. The new identity goes under both the key the grant was found by and
        // the bookmark's own path.
        QMutexLocker lock(&s_mapMutex);
        BookmarkMap map = readMap();
        put(map, key, *current);
        put(map, platform::standardizedPath(bookmark.path), *current);
        writeMap(map);
    }
    return bookmark.path;
}

FolderAccess::Session FolderAccess::grantFolder(const QString &path)
{
    if (!platform::entryExists(path))
        return nullptr;
    const QString folder = folderOf(path);
    // Opening and storing are independent steps: the grant is stored whenever a bookmark can be
    // made, and the session below covers just this folder if opening worked.
    const bool started = startAccess(folder);
    if (const auto bookmark = makeBookmark(folder))
        storeGrant(folder, *bookmark);
    if (started)
        return std::make_shared<AccessSession>(QStringList{folder});
    // The folder couldn't be opened directly, so stored grants that cover it, such as one on a
    // parent, are tried, first by its standardized path and then by its resolved one.
    if (auto session = beginAccess({folder}))
        return session;
    return beginAccess({platform::resolvedPath(folder)});
}

bool FolderAccess::isPermissionError(const platform::Error &error)
{
    // An errno decides alone: a file name or context in the message must not turn a missing
    // file into a request for access.
    if (error.code != 0)
        return error.isPermissionError();
    // With code 0 only the wording is left to go by. It is lower-cased first, so "Permission
    // denied" matches too.
    const QString text = error.message.toLower();
    return text.contains(QStringLiteral("permission")) || text.contains(QStringLiteral("not permitted"));
}

bool FolderAccess::requestRestoreAccess(const QString &path)
{
    // The parent is taken from the path text alone, so the file to be put back need not exist yet.
    const QString folder = QFileInfo(platform::standardizedPath(path)).path();
    FolderPanelRequest request;
    request.prompt = QStringLiteral("Allow Access");
    request.message = QStringLiteral("Vellomar needs permission to put files back in “") + QFileInfo(folder).fileName()
        + QStringLiteral("”. Select that folder (or a parent), then click Allow Access.");
    request.startDirectory = folder;
    const auto chosen = chooseOne(request);
    if (!chosen)
        return false;
    // Only stores the grant; no session is open when this returns true, so the caller has to begin
    // one.
    remember({*chosen});
    recordRecentScanFoldersSoon({*chosen}); // only the recent-folders menu misses it
    return true;
}

FolderAccess::PanelResult FolderAccess::requestHomeAccess(UtilityKind tool)
{
    FolderPanelRequest request;
    request.prompt = QStringLiteral("Allow Access");
    request.message = QStringLiteral("Select your home folder (or the folder named below), then click Allow Access. ")
        + displayName(tool) + QStringLiteral(" can’t see your files without this.");
    request.startDirectory = platform::HomeLayout::libraryHome();
    request.showsHiddenFiles = true;
    const auto chosen = chooseOne(request);
    if (!chosen)
        return {PanelOutcome::cancelled, nullptr};
    const QStringList folders = toolFolders(tool);
    // Compared by resolved path, so a symlink to one of the tool's folders is accepted. A folder
    // inside one of them is not, unless it is listed itself.
    const bool matches = std::any_of(folders.cbegin(), folders.cend(),
                                     [&](const QString &folder) { return samePlace(folder, *chosen); });
    if (!matches)
        return {PanelOutcome::wrongFolder, nullptr};
    recordRecentScanFoldersSoon({*chosen}); // only the recent-folders menu misses it
    return {PanelOutcome::granted, grantFolder(*chosen)};
}

FolderAccess::PanelResult FolderAccess::requestLibraryAccess()
{
    const QString home = platform::HomeLayout::libraryHome();
    FolderPanelRequest request;
    request.prompt = QStringLiteral("Allow Access");
    request.message = QStringLiteral("Select your home folder (or the Library folder inside it), then click Allow "
                                     "Access. Junk Sweep can’t find caches, logs, or Xcode junk without this.");
    request.startDirectory = home;
    request.showsHiddenFiles = true;
    const auto chosen = chooseOne(request);
    if (!chosen)
        return {PanelOutcome::cancelled, nullptr};
    // Checked before anything is recorded or granted, so a wrong choice leaves both the recent
    // folders and the stored grants as they were.
    if (!isHomeOrLibrary(*chosen, home, home + QStringLiteral("/Library")))
        return {PanelOutcome::wrongFolder, nullptr};
    recordRecentScanFoldersSoon({*chosen}); // only the recent-folders menu misses it
    return {PanelOutcome::granted, grantFolder(*chosen)};
}

FolderAccess::Session FolderAccess::hasHomeAccess(UtilityKind tool)
{
    // More than a test: a result that isn't null is an open session, and its folders stay counted
    // until it is ended.
    return beginAccess(toolFolders(tool));
}

FolderAccess::Session FolderAccess::beginJunkRootsAccess()
{
    const QString home = platform::HomeLayout::libraryHome();
    const QString library = home + QStringLiteral("/Library");
    // A grant on the home folder covers all of these and is still opened once. The subfolders are
    // listed for grants made on them alone, which don't cover the Library folder above.
    return beginAccess({library, home, library + QStringLiteral("/Caches"), library + QStringLiteral("/Logs"),
                        library + QStringLiteral("/Developer"),
                        library + QStringLiteral("/Application Support/MobileSync")});
}

// Serves both as the choices requestHomeAccess accepts and as the paths hasHomeAccess looks up.
// The home folder is in every list, so granting it is enough for each tool.
QStringList FolderAccess::toolFolders(UtilityKind tool)
{
    const QString home = platform::HomeLayout::libraryHome();
    const QString library = home + QStringLiteral("/Library");
    switch (tool) {
    case UtilityKind::junkSweep: return {home, library};
    case UtilityKind::stability: return {home, library, library + QStringLiteral("/Logs")};
    case UtilityKind::downloadsDust: return {home, home + QStringLiteral("/Downloads")};
    case UtilityKind::memoryRelief:
    case UtilityKind::diskAnalysis:
    case UtilityKind::storagePulse: return {home};
    }
    return {home};
}

bool FolderAccess::isHomeOrLibrary(const QString &path, const QString &home, const QString &library)
{
    return samePlace(path, home) || samePlace(path, library);
}

QList<std::pair<QString, FolderAccess::Bookmark>> FolderAccess::storedBookmarks()
{
    QMutexLocker lock(&s_mapMutex);
    return readMap();
}

// Gives 0 for a folder that no session holds. The text must equal the counted path exactly, as
// nothing is standardized here.
int FolderAccess::openCount(const QString &folderPath)
{
    QMutexLocker lock(&s_openMutex);
    return s_openCounts.value(folderPath, 0);
}

} // namespace vellomar::core
