#include "platform/AppPaths.h"

#include "platform/HomeLayout.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vellomar::platform {
namespace {

// An XDG base folder: the variable when it holds an absolute path (the XDG rules ignore a
// relative one), else the default below the real home. Qt's own lookup starts from $HOME as it
// is, so an unset or relative HOME would put the user's data at "/.config" or below the current
// folder.
QString xdgFolder(const char *variable, const QString &homeRelativeDefault)
{
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return HomeLayout::userHome() + QLatin1Char('/') + homeRelativeDefault;
}

} // namespace

bool isValidTestSuiteName(const QString &name)
{
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9._-]+$"));
    // The suite's preferences file is "<suite>.conf" beside the standard "Vellomar.conf": a
    // suite of that name would be the user's own preferences, which an automated run must never
    // rewrite. Refused whatever the case, for file systems that ignore it.
    if (name.compare(QLatin1String("Vellomar"), Qt::CaseInsensitive) == 0)
        return false;
    return name != QLatin1String(".") && name != QLatin1String("..") && allowed.match(name).hasMatch();
}

std::optional<QString> testSuiteName()
{
    const QString name = qEnvironmentVariable("VELLOMAR_TEST_SUITE");
    if (name.isEmpty() || !isValidTestSuiteName(name))
        return std::nullopt;
    return name;
}

QString applicationSupportDirectory()
{
    return xdgFolder("XDG_DATA_HOME", QStringLiteral(".local/share"));
}

QString supportDirectory()
{
    QString path = applicationSupportDirectory() + QStringLiteral("/Vellomar");
    if (const auto suite = testSuiteName())
        path += QStringLiteral("/Test/") + *suite;
    return path;
}

QString configDirectory()
{
    return xdgFolder("XDG_CONFIG_HOME", QStringLiteral(".config"));
}

QString cacheDirectory()
{
    return xdgFolder("XDG_CACHE_HOME", QStringLiteral(".cache"));
}

std::optional<QString> ownFolderBelow(const QString &base, const QStringList &components)
{
    // The base is the user's own (an XDG folder); only the components below it are ours.
    QDir().mkpath(base);
    QString path = base;
    for (const QString &component : components) {
        path += QLatin1Char('/') + component;
        const QByteArray encoded = QFile::encodeName(path);
        ::mkdir(encoded.constData(), 0700);
        // lstat: a link here would lead our deletions and mode changes into a folder of the user.
        struct stat info {};
        if (::lstat(encoded.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
            return std::nullopt;
    }
    return path;
}

QString privateTempDirectory()
{
    if (const auto path = ownFolderBelow(cacheDirectory(), {QStringLiteral("Vellomar"), QStringLiteral("tmp")})) {
        // Owner only: temporary copies of the user's files must not be readable by others.
        // Changed through a descriptor opened without following a link, so a folder swapped
        // for a link since the test above is never touched.
        const int descriptor = ::open(QFile::encodeName(*path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (descriptor >= 0) {
            ::fchmod(descriptor, 0700);
            ::close(descriptor);
            return *path;
        }
    }
    // Our folder is reached through a link (or is not ours): use a fresh private folder for
    // the rest of this run instead.
    static QMutex mutex;
    static QString fallback;
    QMutexLocker lock(&mutex);
    if (fallback.isEmpty() || !QFileInfo(fallback).isDir()) {
        QByteArray pattern = QFile::encodeName(QDir::tempPath() + QStringLiteral("/vellomar-private-XXXXXX"));
        if (::mkdtemp(pattern.data()))
            fallback = QFile::decodeName(pattern);
        qWarning().noquote() << "Vellomar's temporary folder in" << cacheDirectory()
                             << "is reached through a link or is not a folder of this user, so it is not used;"
                             << "temporary files go to" << fallback << "for this run.";
    }
    return fallback;
}

} // namespace vellomar::platform
