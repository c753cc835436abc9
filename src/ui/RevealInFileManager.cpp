/*
 * Asks the file manager over D-Bus to select the item, and falls back to opening its parent folder
 * through the desktop's URL handler. An item that does not exist skips the request; if its parent
 * is no folder either, nothing is opened and ENOENT is returned.
 */
#include "ui/RevealInFileManager.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <cerrno>

namespace vellomar::ui {
namespace {

bool askFileManagerToSelect(const QString &path)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString service = QStringLiteral("org.freedesktop.FileManager1");
    if (!bus.isConnected() || !bus.interface())
        return false;
    // Asking an absent service would start nothing useful and block on activation.
    const auto registered = bus.interface()->isServiceRegistered(service);
    // An invalid reply means the bus query itself failed; it counts as an absent service, so the
    // caller falls back.
    if (!registered.isValid() || !registered.value())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/FileManager1"),
                                                       service, QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    // True means only that the message was queued: no reply is awaited, so a later failure in the
    // file manager goes unnoticed here.
    return bus.send(call);
}

} // namespace

platform::Status revealInFileManager(const QString &path)
{
    const QFileInfo target(path);
    const QString parent = target.absolutePath();
    const QString failure = QStringLiteral("Couldn’t show “%1” in the file manager").arg(target.fileName());
    if (target.exists() && askFileManagerToSelect(target.absoluteFilePath()))
        return {};
    if (!target.exists() && !QFileInfo(parent).isDir())
        return platform::Error::fromErrno(ENOENT, failure);
    // openUrl() reports only success or failure, so there is no errno to pass on.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(parent)))
        return platform::Error{0, failure + QStringLiteral(": no file manager could be opened")};
    return {};
}

} // namespace vellomar::ui
