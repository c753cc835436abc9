/*
 * Keeps one autostart file on disk for a set of owners held in memory: want() writes it when it is
 * missing, and the release() that leaves the set empty removes it. The set starts empty in each
 * run, so wishes from an earlier run must be put back with noteWanted() before any release(), or
 * the file goes while another owner still counts on it.
 */
#include "platform/LoginItem.h"

#include "platform/AppPaths.h"
#include "platform/AtomicWrite.h"
#include "platform/FileEffects.h"
#include "platform/FileOps.h"
#include "platform/JsonFile.h"

#include <QCoreApplication>

#include <utility>

namespace vellomar::platform {
namespace {

// Quotes an Exec argument as the desktop entry format asks: inside double quotes, the
// characters " ` $ \ are escaped with a backslash; a literal % is doubled.
QString quotedExecArgument(const QString &argument)
{
    QString quoted;
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        // The path /opt/50%/app comes out as "/opt/50%%/app", quotes included.
        if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
        quoted += c;
    }
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

LoginItem::LoginItem(QString entryPath, QString executable)
    : m_entryPath(std::move(entryPath)), m_executable(std::move(executable))
{
}

QString LoginItem::defaultEntryPath()
{
    return configDirectory() + QStringLiteral("/autostart/vellomar.desktop");
}

QByteArray LoginItem::entryText() const
{
    const QString executable = m_executable.isEmpty() ? QCoreApplication::applicationFilePath() : m_executable;
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Vellomar\n"
                          "Exec=%1\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(quotedExecArgument(executable))
        .toUtf8();
}

bool LoginItem::isRegistered() const
{
    return fileExists(m_entryPath);
}

Status LoginItem::want(LoginItemOwner owner)
{
    // Recorded before the write, so the wish stands even when the write fails, and a later want()
    // tries again.
    m_owners.insert(owner);
    if (isRegistered())
        return {};
    return writeFileAtomically(m_entryPath, entryText());
}

Status LoginItem::release(LoginItemOwner owner)
{
    m_owners.remove(owner);
    // An entry already gone counts as success.
    if (!m_owners.isEmpty() || !entryExists(m_entryPath))
        return {};
    return removeRegularFile(m_entryPath);
}

void LoginItem::noteWanted(LoginItemOwner owner)
{
    m_owners.insert(owner);
}

} // namespace vellomar::platform
