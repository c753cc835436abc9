#include "platform/AppPaths.h"

#include <QDir>
#include <QRegularExpression>
#include <QStandardPaths>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace vellomar::platform {
namespace {

QString homeFromUserDatabase()
{
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd *found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return QString::fromLocal8Bit(found->pw_dir);
    return QDir::homePath();
}

} // namespace

bool isValidTestSuiteName(const QString &name)
{
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9._-]+$"));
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
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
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
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

QString cacheDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
}

QString privateTempDirectory()
{
    const QString path = cacheDirectory() + QStringLiteral("/Vellomar/tmp");
    QDir().mkpath(path);
    // Owner only: temporary copies of the user's files must not be readable by others.
    ::chmod(QFile::encodeName(path).constData(), 0700);
    return path;
}

QString userHomeDirectory()
{
    const QString home = qEnvironmentVariable("HOME");
    if (!home.isEmpty() && QDir::isAbsolutePath(home))
        return QDir::cleanPath(home);
    return homeFromUserDatabase();
}

} // namespace vellomar::platform
