#pragma once

#include <QString>
#include <QStringList>

// The application's own folders and the user's Trash, which no utility ever lists or moves:
// sweeping one of them would throw away the Quarantine, the support files or what the user
// already trashed. Safe on any thread; reads the current environment at each call.
namespace vellomar::utilities {

// The Trash the utilities move into: the user's freedesktop Trash, or the fixture home's
// ".local/share/Trash" in automated runs.
[[nodiscard]] QString utilityTrashRoot();

// The support folder, every Quarantine folder (the known ones and "quarantineStoreFolders"),
// every file the manifest records, $XDG_DATA_HOME/Trash, the utilities' Trash and
// $XDG_CACHE_HOME/Vellomar, links resolved, as they stand when made. One scan makes one and
// asks it about every entry. The clean asks the RemovalGate again just before each move.
class ApplicationPlaces final {
public:
    ApplicationPlaces();

    [[nodiscard]] const QStringList &folders() const { return m_folders; }
    // Whether `path` is one of the folders or holds one of them (links resolved).
    [[nodiscard]] bool isOrHolds(const QString &path) const;

private:
    QStringList m_folders;
};

} // namespace vellomar::utilities
