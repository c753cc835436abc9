#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

namespace vellomar::app {

// One running Vellomar per user and preferences suite. The first process to start holds a lock
// file in its support folder and listens on a local socket; a later start on the same support
// folder finds the lock taken, asks the first one through the socket to raise its window, and
// exits. Two processes would otherwise move files and rewrite the Quarantine manifest under
// each other. A lock left by a process that has ended is taken over. Main thread.
class SingleInstance final : public QObject {
    Q_OBJECT
public:
    // `supportFolder` is the support folder of this run (with the suite already applied).
    explicit SingleInstance(const QString &supportFolder, QObject *parent = nullptr);
    ~SingleInstance() override;
    Q_DISABLE_COPY_MOVE(SingleInstance)

    // Whether this process is the one that runs.
    [[nodiscard]] bool isPrimary() const { return m_server != nullptr; }
    // From a second process: asks the running one to raise its window. False when it did not
    // answer in time.
    bool askPrimaryToRaise(int timeoutMilliseconds = 3000) const;

    // The local socket of a support folder: in the user's runtime folder when there is one,
    // else in the support folder itself.
    [[nodiscard]] static QString socketPath(const QString &supportFolder);

Q_SIGNALS:
    // The running process was asked by a later start to bring its window to the front.
    void raiseRequested();

private:
    QString m_socketPath;
    QLockFile m_lock;
    std::unique_ptr<QLocalServer> m_server;
};

} // namespace vellomar::app
