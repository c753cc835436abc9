/*
 * Checks how a window's class names are matched to an installed application's id and name. Small
 * desktop files are written into two temporary data folders, DesktopEntries is built from both,
 * and match is then asked with lists of class names.
 */
#include "platform/DesktopEntries.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vellomar::platform;

namespace {
// Puts the file where the lookup expects it, in "applications" below a data folder. The file is
// flushed and closed as the QFile goes out of scope.
void writeEntry(const QString &folder, const QString &file, const QByteArray &text)
{
    QDir().mkpath(folder + QStringLiteral("/applications"));
    QFile entry(folder + QStringLiteral("/applications/") + file);
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write(text);
}
} // namespace

TEST(DesktopEntries, NamesWindowsByClassThenById)
{
    QTemporaryDir user, system;
    writeEntry(system.path(), QStringLiteral("org.gnome.Nautilus.desktop"), "[Desktop Entry]\nName=Files\nName[de]=Dateien\n");
    // The Name in the action group must not replace the one in the main group.
    writeEntry(system.path(), QStringLiteral("firefox-esr.desktop"),
               "[Desktop Entry]\nName=Firefox ESR\nStartupWMClass=Firefox-esr\n[Desktop Action new]\nName=New Window\n");
    writeEntry(system.path(), QStringLiteral("gimp.desktop"), "[Desktop Entry]\nName=GIMP\n");
    writeEntry(user.path(), QStringLiteral("gimp.desktop"), "[Desktop Entry]\nName=My GIMP\n");
    writeEntry(system.path(), QStringLiteral("nameless.desktop"), "[Desktop Entry]\nExec=x\n");

    // The folder listed first wins for the same id, so gimp is named "My GIMP".
    const DesktopEntries entries({user.path(), system.path()});
    const struct {
        QStringList classes;
        const char *id;
        const char *name;
    } cases[] = {
        {{QStringLiteral("firefox-esr"), QStringLiteral("Navigator")}, "firefox-esr", "Firefox ESR"},
        {{QStringLiteral("Gimp-2.10"), QStringLiteral("gimp")}, "gimp", "My GIMP"},
        {{QStringLiteral("org.gnome.Nautilus")}, "org.gnome.Nautilus", "Files"},
        {{QStringLiteral("Nautilus")}, "org.gnome.Nautilus", "Files"},
    };
    // Covers a class equal to the id, a second class used when "Gimp-2.10" finds nothing, and
    // "Nautilus" matching the last part of a dotted id.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        const auto entry = entries.match(c.classes);
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->id, QString::fromUtf8(c.id));
        EXPECT_EQ(entry->name, QString::fromUtf8(c.name));
    }
    // An entry without a Name is no match, even though its id fits.
    EXPECT_FALSE(entries.match({QStringLiteral("nameless")}));
    EXPECT_FALSE(entries.match({QStringLiteral("unknown")}));
}
