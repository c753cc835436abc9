#pragma once

// Mounts a test makes (a tmpfs, a bind mount) in a mount namespace of their own, so no other
// process, and no other thread of this one, ever sees them, and they go when the test's thread
// ends.
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>
#include <functional>
#include <sched.h>
#include <sys/mount.h>
#include <thread>

namespace vellomar::gate_test {

// Runs `body` on a thread of its own that has a private mount namespace (unshared for that
// thread alone: a thread keeps its own file-system context once it unshares it). `body` makes
// its mounts and returns why one could not be made, or an empty text. Returns the reason no
// namespace or mount could be made, for the test to skip out loud; empty when `body` ran whole.
inline QString inPrivateMountNamespace(const std::function<QString()> &body)
{
    QString refused;
    std::thread runner([&refused, &body] {
        if (::unshare(CLONE_NEWNS) != 0) {
            refused = QStringLiteral("no private mount namespace: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            refused = QStringLiteral("mounts cannot be made private: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        refused = body();
    });
    runner.join();
    return refused;
}

// Mounts a tmpfs at `point` (which must exist); the reason it could not, or empty.
inline QString mountTmpfs(const QString &point)
{
    if (::mount("tmpfs", QFile::encodeName(point).constData(), "tmpfs", 0, "size=4m") != 0)
        return QStringLiteral("a tmpfs cannot be mounted: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    return {};
}

// Mounts `source` again at `point` (which must exist); the reason it could not, or empty.
inline QString bindMount(const QString &source, const QString &point)
{
    if (::mount(QFile::encodeName(source).constData(), QFile::encodeName(point).constData(), nullptr, MS_BIND, nullptr) != 0)
        return QStringLiteral("a bind mount cannot be made: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    return {};
}

} // namespace vellomar::gate_test
