#include "ui/RevealInFileManager.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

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
    if (!registered.isValid() || !registered.value())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/FileManager1"),
                                                       service, QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    return bus.send(call);
}

} // namespace

bool revealInFileManager(const QString &path)
{
    const QFileInfo target(path);
    const QString parent = target.absolutePath();
    if (target.exists()) {
        if (askFileManagerToSelect(target.absoluteFilePath()))
            return true;
        QDesktopServices::openUrl(QUrl::fromLocalFile(parent));
        return true;
    }
    if (QFileInfo(parent).isDir()) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(parent));
        return true;
    }
    return false;
}

} // namespace vellomar::ui
