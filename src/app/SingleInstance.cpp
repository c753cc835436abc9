#include "app/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalSocket>

namespace vellomar::app {
namespace {

const QByteArray kRaiseRequest = QByteArrayLiteral("raise\n");

} // namespace

QString SingleInstance::socketPath(const QString &supportFolder)
{
    // The runtime folder is private to the user and never on a network file system; the name
    // carries the support folder, so each suite has its own socket.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QDir(runtime).exists()) {
        const QByteArray digest =
            QCryptographicHash::hash(QDir::cleanPath(supportFolder).toUtf8(), QCryptographicHash::Sha256).toHex();
        return runtime + QStringLiteral("/vellomar-") + QString::fromLatin1(digest.left(24)) + QStringLiteral(".socket");
    }
    return QDir::cleanPath(supportFolder) + QStringLiteral("/instance.socket");
}

SingleInstance::SingleInstance(const QString &supportFolder, QObject *parent)
    : QObject(parent),
      m_socketPath(socketPath(supportFolder)),
      m_lock(QDir::cleanPath(supportFolder) + QStringLiteral("/instance.lock"))
{
    QDir().mkpath(supportFolder);
    // Staleness is judged by the holder's process only, never by the lock's age: a week-long
    // run still owns it.
    m_lock.setStaleLockTime(0);
    if (!m_lock.tryLock(0))
        return;
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    // The socket of a process that ended without cleaning up; we hold the lock, so it is not
    // in use.
    QLocalServer::removeServer(m_socketPath);
    if (!server->listen(m_socketPath))
        qWarning("Vellomar: cannot listen for later starts: %s", qPrintable(server->errorString()));
    QObject::connect(server.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            auto answer = [this, socket] {
                if (!socket->canReadLine())
                    return;
                if (socket->readLine() == kRaiseRequest)
                    Q_EMIT raiseRequested();
                socket->disconnectFromServer();
            };
            QObject::connect(socket, &QLocalSocket::readyRead, this, answer);
            answer(); // the request may have arrived with the connection
        }
    });
    m_server = std::move(server);
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
}

bool SingleInstance::askPrimaryToRaise(int timeoutMilliseconds) const
{
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(timeoutMilliseconds))
        return false;
    socket.write(kRaiseRequest);
    const bool sent = socket.waitForBytesWritten(timeoutMilliseconds);
    socket.disconnectFromServer();
    return sent;
}

} // namespace vellomar::app
