/*
 * Builds two indexes of desktop entries, one by window class and one by file id, and looks window
 * classes up in them. The constructor does all the disk reading, so a lookup touches only memory
 * and entries installed later are not seen. Both indexes use lower-case keys, which is what makes
 * matching ignore case, while the entry itself keeps its original spelling.
 */
#include "platform/DesktopEntries.h"

#include "platform/AppPaths.h"

#include <QDir>
#include <QFile>

namespace vellomar::platform {
namespace {

struct ParsedEntry {
    QString name;
    QString windowClass;
};

// Only the keys needed, from the [Desktop Entry] group; localized names are left aside.
ParsedEntry parse(const QString &path)
{
    // An unreadable file yields an empty name, which the constructor takes as a reason to skip it.
    ParsedEntry parsed;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return parsed;
    bool inMainGroup = false;
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Every group header resets this, so a Name inside an action group such as [Desktop
            // Action new-window] cannot be taken for the application's.
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inMainGroup)
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        // The key must match whole, which is how "Name[de]" is passed over.
        if (key == QLatin1String("Name") && parsed.name.isEmpty())
            parsed.name = value;
        else if (key == QLatin1String("StartupWMClass"))
            parsed.windowClass = value;
    }
    return parsed;
}

} // namespace

QStringList DesktopEntries::standardDataFolders()
{
    // The user's folder goes first because the constructor keeps the first entry it finds for a
    // key.
    QStringList folders{applicationSupportDirectory()};
    const QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    folders += dirs.isEmpty() ? QStringList{QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")}
                              : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    return folders;
}

DesktopEntries::DesktopEntries(const QStringList &dataFolders)
{
    for (const QString &folder : dataFolders) {
        const QDir applications(folder + QStringLiteral("/applications"));
        for (const QString &file : applications.entryList({QStringLiteral("*.desktop")}, QDir::Files)) {
            const ParsedEntry parsed = parse(applications.filePath(file));
            // Drops the 8 characters of ".desktop": "firefox.desktop" gives the id "firefox".
            const Entry entry{file.chopped(8), parsed.name};
            if (parsed.name.isEmpty())
                continue;
            // The contains checks let earlier folders win, separately in each index.
            if (!parsed.windowClass.isEmpty() && !m_byWindowClass.contains(parsed.windowClass.toLower()))
                m_byWindowClass.insert(parsed.windowClass.toLower(), entry);
            if (!m_byId.contains(entry.id.toLower()))
                m_byId.insert(entry.id.toLower(), entry);
        }
    }
}

std::optional<DesktopEntries::Entry> DesktopEntries::match(const QStringList &windowClasses) const
{
    // Every class is tried against StartupWMClass before any id is looked at, so a declared class
    // on a later name beats an id match on an earlier one.
    for (const QString &windowClass : windowClasses) {
        if (const auto found = m_byWindowClass.constFind(windowClass.toLower()); found != m_byWindowClass.cend())
            return *found;
    }
    for (const QString &windowClass : windowClasses) {
        if (const auto found = m_byId.constFind(windowClass.toLower()); found != m_byId.cend())
            return *found;
        // Reverse-domain ids ("org.gnome.Nautilus") end in the class name.
        for (auto it = m_byId.cbegin(); it != m_byId.cend(); ++it) {
            // The dot ties the match to a whole last part: "nautilus" finds "org.gnome.nautilus",
            // but "files" does not find "org.example.profiles".
            if (!windowClass.isEmpty() && it.key().endsWith(QLatin1Char('.') + windowClass.toLower()))
                return it.value();
        }
    }
    return std::nullopt;
}

} // namespace vellomar::platform
