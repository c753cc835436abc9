#pragma once

#include "core/files/FolderAccess.h"
#include "platform/Error.h"

#include <QSet>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace vellomar::core {

// Where the Quarantine is and what its files are called: the folders the preferences name,
// the store's own folder, and the names files take going in and coming back. The removal gate
// and the lists of folders Vellomar keeps read them without the store; QuarantineStore
// offers them as its own. Reads only preferences and the file system; safe on any thread.
class QuarantinePlaces {
public:
    // Naming (file system reads only). Names are shortened to fit 255 bytes, keeping the
    // extension.
    [[nodiscard]] static QString uniqueDestination(const QString &fileName, const QString &folderPath);
    [[nodiscard]] static QString restoredDestination(const QString &path);
    [[nodiscard]] static QString defaultStoreName(const QUuid &id, const QString &fileName);

    // Preferences and folders.
    [[nodiscard]] static std::unique_ptr<QSettings> defaults();
    [[nodiscard]] static std::optional<QString> configuredFolderPath();
    // The status says why the choice could not be stored. Off the window's thread.
    [[nodiscard]] static platform::Status setConfiguredFolderPath(const std::optional<QString> &path);
    // The same for the window's thread: written on the preferences' worker, and read back at
    // once; `failed` hears why it could not be, once, on `context`'s thread. The store puts the
    // folder on record itself (registerStoreFolder) before it moves a file there.
    static void setConfiguredFolderPathSoon(const std::optional<QString> &path, QObject *context,
                                            std::function<void(const platform::Error &)> failed);
    // The chosen folder when it exists as a folder (through its stored bookmark when there is
    // one), else none.
    [[nodiscard]] static std::optional<QString> configuredFolderURL();
    [[nodiscard]] static bool isConfiguredFolderUnavailable();
    // Folders besides the store's own that may hold quarantined files: every folder chosen as
    // the quarantine folder, filled from it, or that quarantined files were moved to. Only
    // those, the store's own and the configured folder allow moves and deletions.
    [[nodiscard]] static QStringList registeredStoreFolders();
    // Puts the folder on record in the preferences file itself, read back from the disk (a
    // write that failed is never taken as made): written only when the file lacks it.
    [[nodiscard]] static platform::Status registerStoreFolder(const QString &folderPath);
    // Every folder that holds or may hold quarantined files, for the scanner to leave out.
    [[nodiscard]] static QStringList knownRoots();

    // The preferences that name Quarantine folders, read at once: the chosen folder, the
    // grant stored for it and the registered store folders. A copy stays true until the
    // preferences change; what the file system says is asked by knownRoots(settings).
    struct FolderSettings {
        std::optional<QString> configuredPath;
        std::optional<FolderAccess::Bookmark> configuredGrant;
        QStringList registered;
    };
    [[nodiscard]] static FolderSettings folderSettings();
    // knownRoots() from `settings`, the chosen folder looked up now.
    [[nodiscard]] static QStringList knownRoots(const FolderSettings &settings);
    // The Quarantine folders Vellomar keeps, at and below them, from files put there and from
    // watching: its own folder, and the folder chosen now while it is neither a home nor a
    // standard folder nor holds one (choosing the home or Documents must not stop every rule
    // that files there). Folders that only received parked files stay the user's: the files
    // recorded there are protected, the folders are not kept.
    [[nodiscard]] static QStringList keptRoots(const FolderSettings &settings);
    [[nodiscard]] static QStringList keptRoots();
    // Of `resolvedRoots`, those that neither are nor hold one of `resolvedUserPlaces` (the homes
    // and the standard folders), for a caller that has both resolved already.
    [[nodiscard]] static QStringList keptAmong(const QStringList &resolvedRoots, const QStringList &resolvedUserPlaces);
    // <support folder>/Quarantine.
    [[nodiscard]] static QString defaultRoot();
};

// The folders one store has found on record (QuarantinePlaces::registerStoreFolder), so each is
// read from the preferences file once while the store runs, not once for every file it takes.
// One not yet on record is tried again at the next file. Used by one thread at a time.
class StoreFoldersOnRecord {
public:
    [[nodiscard]] platform::Status confirm(const QString &folderPath);

private:
    QSet<QString> m_confirmed;
};

} // namespace vellomar::core
