#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace vellomar::platform {

// The installed applications' desktop entries, to name a window by its WM_CLASS.
class DesktopEntries final {
public:
    struct Entry {
        QString id;   // file name without ".desktop"
        QString name; // "Name" of the [Desktop Entry] group
    };

    // Reads the "applications" folders under `dataFolders`, earlier folders winning (as
    // $XDG_DATA_HOME before $XDG_DATA_DIRS).
    explicit DesktopEntries(const QStringList &dataFolders = standardDataFolders());

    [[nodiscard]] static QStringList standardDataFolders();

    // The entry whose StartupWMClass, else whose id, equals one of the class names
    // (compared case-insensitively).
    [[nodiscard]] std::optional<Entry> match(const QStringList &windowClasses) const;

private:
    QHash<QString, Entry> m_byWindowClass;
    QHash<QString, Entry> m_byId;
};

} // namespace vellomar::platform
