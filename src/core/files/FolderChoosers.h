#pragma once

#include "platform/Error.h"

#include <QSettings>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QObject;

// Folder choosers, the start folder of the scan chooser, recent scan folders and the real
// home folder. Preferences live in appUserDefaults(): "scanFolderRecentPaths" (most recent
// first, at most 5, no duplicates) and "scanFolderLastPanelDirectory".
// Choosers run modally on the main thread (through the installed FolderPanelPresenter and
// never under "--uitesting"); the other functions are safe on any thread.
namespace vellomar::core {

// The preferences store of the core: the VELLOMAR_TEST_SUITE suite, else the standard one.
[[nodiscard]] std::unique_ptr<QSettings> appUserDefaults();

// Lets the user pick folders (prompt on the default button, message above). Picked folders
// are remembered (FolderAccess) and recorded as recent scan folders. Empty when cancelled.
[[nodiscard]] QStringList chooseFolders(const QString &prompt, const QString &message, bool allowsMultiple);
// Lets the user pick or create one folder, starting in `startFolder` (else Pictures). The
// folder is remembered but not added to the recent list. None when cancelled.
[[nodiscard]] std::optional<QString> chooseFolder(const QString &prompt, const QString &message,
                                                  const std::optional<QString> &startFolder = std::nullopt);

[[nodiscard]] QString defaultScanFolder();
[[nodiscard]] std::optional<QString> lastScanPanelDirectory();
[[nodiscard]] QStringList recentScanFolderPaths();
// The status says why the list could not be stored.
[[nodiscard]] platform::Status recordRecentScanFolders(const QStringList &folderPaths);
// These are for the window's thread: written on the preferences' worker, read back at once
// (platform::storePreferenceSoon); `failed` hears why a write could not be made, on `context`'s
// thread.
void recordRecentScanFoldersSoon(const QStringList &folderPaths, QObject *context = nullptr,
                                 const std::function<void(const platform::Error &)> &failed = {});
void removeRecentScanFolderSoon(const QString &path, QObject *context,
                                const std::function<void(const platform::Error &)> &failed);
// Removes "scanFolderRecentPaths" (the "Clear Menu" command).
void clearRecentScanFoldersSoon(QObject *context, const std::function<void(const platform::Error &)> &failed);

// "~/…" below the process's home folder; elsewhere "<parent name>/<name>" or the name.
[[nodiscard]] QString abbreviateHomePath(const QString &path);

// The user's home folder; under "--uitesting" the fixture home (created with its folders).
[[nodiscard]] QString realHomeDirectoryPath();

} // namespace vellomar::core
