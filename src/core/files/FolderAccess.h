#pragma once

#include "core/files/UtilityKind.h"
#include "platform/Error.h"

#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

namespace vellomar::core {

// The folder grants the user gave, kept across launches, and the "Allow Access" panels.
// On Linux there is no sandbox: a grant ("bookmark") is the folder's standardized path with
// its device and inode, and starting access checks that the folder is still reachable. The
// bookkeeping (grants, covering keys, sessions ended once) is kept so callers work the same.
//
// Grants live in the preference "folderAccessBookmarkDataByPath" of appUserDefaults(): one
// value holding a JSON object from standardized folder path to bookmark, each folder stored
// under its standardized path and under its symlink-resolved path. Entries are never removed.
// Updates of the map are serialised within the process, so none is lost.
//
// Threading: the panels run modally on the main thread; everything else is safe on any thread.
// Nothing here reports an error: a grant that cannot be made or opened is skipped.
class FolderAccess final {
public:
    FolderAccess() = delete;

    // An open grant over some folders. Made by beginAccess/grantFolder/the panels; its owner
    // ends it with end(). Dropping it does not end it: the folders stay open until the
    // process ends. end() is idempotent and safe on any thread.
    class AccessSession final {
    public:
        explicit AccessSession(QStringList urls);
        ~AccessSession() = default;
        Q_DISABLE_COPY_MOVE(AccessSession)

        void end();
        [[nodiscard]] QStringList urls() const;
        [[nodiscard]] bool isStopped() const;

    private:
        mutable QMutex m_mutex;
        QStringList m_urls;
        bool m_stopped = false;
    };
    using Session = std::shared_ptr<AccessSession>;

    struct Bookmark {
        QString path;
        uint64_t device = 0;
        uint64_t inode = 0;
        friend bool operator==(const Bookmark &, const Bookmark &) = default;
    };

    enum class PanelOutcome { granted, cancelled, wrongFolder };
    struct PanelResult {
        PanelOutcome outcome = PanelOutcome::cancelled;
        Session session; // may be null also when granted
    };

    static inline const QString kPreferenceKey = QStringLiteral("folderAccessBookmarkDataByPath");

    // Stores a grant for each path's folder (a file stands for its folder); paths that do not
    // exist are skipped. Writes the map only when a grant was made.
    static void remember(const QStringList &paths);
    // Opens every stored grant that covers the paths, longest key first, each once.
    // Null when none could be opened.
    [[nodiscard]] static Session beginAccess(const QStringList &paths);
    // The folder stored for exactly this path (no walk to parents), or none. Opens nothing.
    [[nodiscard]] static std::optional<QString> resolvedURL(const QString &path);
    // The grant stored for exactly this path, as the preferences hold it (resolvedURL without
    // asking the file system), or none.
    [[nodiscard]] static std::optional<Bookmark> storedBookmark(const QString &path);
    // The folder a bookmark names, or none when it is gone; a stale bookmark (same path, new
    // device or inode) is refreshed in the map under `key` and its resolved path.
    [[nodiscard]] static std::optional<QString> resolveBookmark(const Bookmark &bookmark, const QString &key);
    // Stores the grant of a folder the user just chose and returns a session on it.
    [[nodiscard]] static Session grantFolder(const QString &path);
    // EACCES, EPERM or EROFS; for an error without an errno, a description that speaks of a
    // missing permission. A missing file is never a permission error.
    [[nodiscard]] static bool isPermissionError(const platform::Error &error);

    // Panels (main thread). Each shows its panel: the caller decides whether one may show, and
    // an automated run never asks (it holds the run's policy; the panels hold none).
    [[nodiscard]] static bool requestRestoreAccess(const QString &path);
    [[nodiscard]] static PanelResult requestHomeAccess(UtilityKind tool);
    [[nodiscard]] static PanelResult requestLibraryAccess();
    [[nodiscard]] static Session hasHomeAccess(UtilityKind tool);
    [[nodiscard]] static Session beginJunkRootsAccess();
    [[nodiscard]] static QStringList toolFolders(UtilityKind tool);
    [[nodiscard]] static bool isHomeOrLibrary(const QString &path, const QString &home, const QString &library);

    // The stored map, in key order (for tests and diagnostics).
    [[nodiscard]] static QList<std::pair<QString, Bookmark>> storedBookmarks();
    // How many sessions currently hold the folder open (bookkeeping, for tests).
    [[nodiscard]] static int openCount(const QString &folderPath);
};

} // namespace vellomar::core
