/*
 * Answers where the junk sweep looks, what it leaves alone and how risky each find is. The roots
 * are built from the home that holds the Library, the cache folder and the private temporary
 * folder, and each root's kind then picks the label and risk of what is found under it. Two
 * separate guards exist: one matches fragments anywhere in a path, the other matches names of
 * cache folders. Neither is applied while the roots are built, so a caller has to ask them for
 * each item.
 */
#include "utilities/JunkCatalog.h"

#include "core/files/FolderChoosers.h"
#include "core/files/UtilityKind.h"
#include "platform/AppPaths.h"
#include "platform/FileListing.h"
#include "platform/FileOps.h"
#include "platform/HomeLayout.h"

#include <QDir>

namespace vellomar::utilities::JunkCatalog {
namespace {

// Matched as plain, case-sensitive text. A fragment ending in a slash covers what is inside the
// folder but not the folder's own path; one without it also covers the folder and longer names,
// such as "/Library/Keychains-old".
const QStringList kProtectedPathFragments{
    QStringLiteral("/Library/Keychains"),
    QStringLiteral("/Library/Mail/"),
    QStringLiteral("/Library/Accounts/"),
    QStringLiteral("/Library/Cookies/"),
    QStringLiteral("/Library/Application Support/AddressBook"),
    QStringLiteral("/Library/Logs/DiagnosticReports"),
    QStringLiteral("/Library/Logs/CrashReporter"),
    QStringLiteral("/Library/Containers/com.apple.mail"),
    QStringLiteral("/Library/Messages/"),
    QStringLiteral("/Library/Calendars/"),
    QStringLiteral("/Library/Reminders/"),
    QStringLiteral("/.Trash/"),
};

// Compared as whole names, so "ModuleCache" matches here but "ModuleCache2" does not.
const QStringList kDerivedDataSafeNames{
    QStringLiteral("CompilationCache"),
    QStringLiteral("ModuleCache"),
    QStringLiteral("SymbolCache"),
    QStringLiteral("SDKStatCaches"),
};

// Whether `folder` is `home` or one of its ancestors.
bool isHomeOrAbove(const QString &folder, const QString &home)
{
    if (home.isEmpty())
        return false;
    // The root folder needs its own test, because the prefix built below would be "//" and match
    // no ordinary home.
    if (folder == home || folder == QLatin1String("/"))
        return true;
    // The added slash keeps the match to whole folder names: "/home" is above "/home/user", but
    // "/home/us" is not.
    return home.startsWith(folder + QLatin1Char('/'));
}

} // namespace

QString rawValue(RootKind kind)
{
    // There is no default case, so a compiler can warn when a kind is added to the enum but not
    // here. The texts must stay distinct, since rootKindFromRawValue finds a kind by them.
    switch (kind) {
    case RootKind::caches: return QStringLiteral("caches");
    case RootKind::logs: return QStringLiteral("logs");
    case RootKind::temporary: return QStringLiteral("temporary");
    case RootKind::derivedData: return QStringLiteral("derivedData");
    case RootKind::deviceSupport: return QStringLiteral("deviceSupport");
    case RootKind::simulatorCaches: return QStringLiteral("simulatorCaches");
    case RootKind::mobileBackups: return QStringLiteral("mobileBackups");
    }
    return {};
}

QList<RootKind> allRootKinds()
{
    // A new kind must be added here too: rootKindFromRawValue searches this list, so a kind left
    // out could not be read back.
    return {RootKind::caches,        RootKind::logs,           RootKind::temporary,    RootKind::derivedData,
            RootKind::deviceSupport, RootKind::simulatorCaches, RootKind::mobileBackups};
}

std::optional<RootKind> rootKindFromRawValue(const QString &raw)
{
    return caseWithRawValue(allRootKinds(), raw);
}

QString userHomeForLibrary() { return platform::HomeLayout::libraryHome(); }

QString cachesRoot()
{
    const QString folder = platform::HomeLayout::cacheFolder();
    if (!QDir::isAbsolutePath(folder))
        return {};
    // Both sides of the comparison go through standardizedPath, because isHomeOrAbove compares
    // text and two spellings of one folder would not match.
    const QString standardized = platform::standardizedPath(folder);
    // The two homes can differ, and a match with either one gives up the caches root.
    for (const QString &home : {core::realHomeDirectoryPath(), platform::HomeLayout::userHome()}) {
        if (isHomeOrAbove(standardized, platform::standardizedPath(home)))
            return {};
    }
    return standardized;
}

bool canReadLibrary()
{
    if (const QString caches = cachesRoot(); !caches.isEmpty() && platform::listFolder(caches, false).ok())
        return true;
    // The fallback lists the home folder itself and not its Library, so a machine without a
    // Library folder still counts as readable.
    return platform::listFolder(userHomeForLibrary(), false).ok();
}

QList<Root> roots(bool automatedRun)
{
    const QString library = userHomeForLibrary() + QStringLiteral("/Library");
    QList<Root> result;
    // Without a usable caches folder the list starts at logs, so a root must be found by its kind
    // and not by its position.
    if (const QString caches = cachesRoot(); !caches.isEmpty())
        result.append({RootKind::caches, caches});
    result.append({RootKind::logs, library + QStringLiteral("/Logs")});
    result.append({RootKind::temporary, platform::privateTempDirectory()});
    result.append({RootKind::derivedData, library + QStringLiteral("/Developer/Xcode/DerivedData")});
    result.append({RootKind::deviceSupport, library + QStringLiteral("/Developer/Xcode/iOS DeviceSupport")});
    result.append({RootKind::simulatorCaches, library + QStringLiteral("/Developer/CoreSimulator/Caches")});
    if (!automatedRun)
        result.append({RootKind::mobileBackups, library + QStringLiteral("/Application Support/MobileSync/Backup")});
    return result;
}

bool isProtected(const QString &path)
{
    for (const QString &fragment : kProtectedPathFragments) {
        if (path.contains(fragment))
            return true;
    }
    return false;
}

const QSet<QString> &protectedCacheNames()
{
    // A function-local static is built once even when two threads ask first.
    static const QSet<QString> names{
        QStringLiteral("CloudKit"),         QStringLiteral("FamilyCircle"),
        QStringLiteral("GameKit"),          QStringLiteral("com.apple.Safari"),
        QStringLiteral("com.apple.keychainaccess"), QStringLiteral("com.apple.akd"),
        QStringLiteral("CloudDocs"),        QStringLiteral("com.apple.accountsd"),
    };
    return names;
}

bool isSkippedCacheName(const QString &name)
{
    if (protectedCacheNames().contains(name))
        return true;
    // "com.apple.Music" is skipped, while "com.apple.dt.Xcode" holds "dt." and stays listable. A
    // name without the "com.apple." prefix is skipped only when it is in the protected set.
    return name.startsWith(QLatin1String("com.apple.")) && !name.contains(QLatin1String("dt."));
}

QString label(RootKind kind)
{
    switch (kind) {
    case RootKind::caches: return QStringLiteral("Caches");
    case RootKind::logs: return QStringLiteral("Logs");
    case RootKind::temporary: return QStringLiteral("Vellomar temporary files");
    case RootKind::derivedData: return QStringLiteral("Xcode DerivedData");
    case RootKind::deviceSupport: return QStringLiteral("iOS DeviceSupport");
    case RootKind::simulatorCaches: return QStringLiteral("Simulator caches");
    case RootKind::mobileBackups: return QStringLiteral("iOS backups");
    }
    return {};
}

// The name matters only for DerivedData; for the other kinds the root alone decides.
JunkRisk risk(RootKind kind, const QString &name)
{
    switch (kind) {
    case RootKind::derivedData:
        // "ModuleCache.noindex" is safe by its suffix and "ModuleCache" by the name list, while a
        // project folder such as "MyApp-abc" gets caution.
        return name.endsWith(QLatin1String(".noindex")) || kDerivedDataSafeNames.contains(name) ? JunkRisk::safe
                                                                                                : JunkRisk::caution;
    case RootKind::deviceSupport: return JunkRisk::caution;
    case RootKind::mobileBackups: return JunkRisk::critical;
    case RootKind::caches:
    case RootKind::logs:
    case RootKind::temporary:
    case RootKind::simulatorCaches: return JunkRisk::safe;
    }
    return JunkRisk::safe;
}

} // namespace vellomar::utilities::JunkCatalog
