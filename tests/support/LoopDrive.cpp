/*
 * Attaches an ext4 image to a loop device and mounts it, so that a test can plug a drive in, pull
 * it out and bring it back under another device number. makeExt4Image() prepares the image, and
 * attach() binds and mounts it. The drive keeps its loop descriptor open until it is released.
 * Failures come back as text, and an empty optional means success.
 */
#include "support/LoopDrive.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <linux/loop.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace vellomar::testing {
namespace {

constexpr int kLoopDevicesTried = 64;

// Reads errno, so it must be called before any other call that could change it, close() included.
QString systemError(const char *what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

// Sets the caller's descriptor to -1, so releasing it twice does nothing.
void release(int &fd)
{
    if (fd < 0)
        return;
    (void)::ioctl(fd, LOOP_CLR_FD, 0);
    ::close(fd);
    fd = -1;
}

} // namespace

std::optional<QString> enterPrivateMountNamespace()
{
    if (::unshare(CLONE_NEWNS) != 0)
        return systemError("unshare(CLONE_NEWNS)");
    // A new namespace can still share mount events with the one it was copied from; making
    // everything private keeps the test's mounts out of the rest of the system.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return systemError("mount --make-rprivate /");
    return std::nullopt;
}

std::optional<QString> makeExt4Image(const QString &path, int mebibytes)
{
    QString mkfs = QStandardPaths::findExecutable(QStringLiteral("mkfs.ext4"));
    // The sbin folders are often missing from an ordinary user's PATH.
    if (mkfs.isEmpty())
        mkfs = QStandardPaths::findExecutable(QStringLiteral("mkfs.ext4"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    if (mkfs.isEmpty())
        return QStringLiteral("mkfs.ext4 is not installed");
    QFile image(path);
    // The shift turns mebibytes into bytes: 64 becomes 67108864.
    if (!image.open(QIODevice::WriteOnly) || !image.resize(qint64(mebibytes) << 20))
        return QStringLiteral("cannot make the image file: ") + image.errorString();
    image.close();
    QProcess make;
    // -F makes mkfs accept a plain file where it expects a block device.
    make.start(mkfs, {QStringLiteral("-q"), QStringLiteral("-F"), path});
    if (!make.waitForFinished(-1) || make.exitStatus() != QProcess::NormalExit || make.exitCode() != 0)
        return QStringLiteral("mkfs.ext4 failed: ") + QString::fromLocal8Bit(make.readAllStandardError());
    return std::nullopt;
}

LoopDrive::LoopDrive(QString image, QString mountPoint) : m_image(std::move(image)), m_mountPoint(std::move(mountPoint))
{
}

LoopDrive::~LoopDrive()
{
    detach();
}

std::optional<QString> LoopDrive::attach(std::optional<int> avoid, std::optional<int> only)
{
    detach();
    const int imageFd = ::open(QFile::encodeName(m_image).constData(), O_RDWR | O_CLOEXEC);
    if (imageFd < 0)
        return systemError("open the image");
    // Replaced by the latest failure, so the caller learns why the last device tried was refused.
    QString why = QStringLiteral("no free loop device");
    // Other processes take loop devices too: one found busy is skipped, not waited for.
    for (int number = only.value_or(0); number < (only ? *only + 1 : kLoopDevicesTried); ++number) {
        if (avoid && number == *avoid)
            continue;
        const QByteArray device = "/dev/loop" + QByteArray::number(number);
        const int loopFd = ::open(device.constData(), O_RDWR | O_CLOEXEC);
        if (loopFd < 0) {
            why = systemError(device.constData());
            continue;
        }
        if (::ioctl(loopFd, LOOP_SET_FD, imageFd) != 0) {
            why = systemError("LOOP_SET_FD");
            ::close(loopFd);
            continue;
        }
        // Freed by the kernel once nothing holds it, also when the test process dies.
        loop_info64 info{};
        info.lo_flags = LO_FLAGS_AUTOCLEAR;
        (void)::ioctl(loopFd, LOOP_SET_STATUS64, &info);
        m_loop = number;
        // Holding the descriptor keeps the self-clearing device bound even when nothing is mounted
        // from it.
        m_loopFd = loopFd;
        break;
    }
    ::close(imageFd);
    if (m_loopFd < 0)
        return why;
    QDir().mkpath(m_mountPoint);
    const QByteArray device = "/dev/loop" + QByteArray::number(m_loop);
    if (::mount(device.constData(), QFile::encodeName(m_mountPoint).constData(), "ext4", 0, nullptr) != 0) {
        why = systemError("mount ext4");
        // The message is taken first, as releasing could overwrite errno.
        release(m_loopFd);
        return why;
    }
    m_mounted = true;
    return std::nullopt;
}

void LoopDrive::unmount()
{
    // A file left open on the drive keeps it busy: it is then taken down lazily.
    const QByteArray point = QFile::encodeName(m_mountPoint);
    if (m_mounted && ::umount2(point.constData(), 0) != 0)
        (void)::umount2(point.constData(), MNT_DETACH);
    m_mounted = false;
}

void LoopDrive::unmountKeepingDevice()
{
    // The device stays bound to the image after the unmount, with its number still taken. It is
    // let go by the next call here or by detach(), which attach() also runs first.
    unmount();
    release(m_heldLoopFd);
    m_heldLoopFd = m_loopFd;
    m_loopFd = -1;
}

void LoopDrive::detach()
{
    // Unmounted first, since a device cannot be cleared at once while a file system is using it.
    unmount();
    release(m_loopFd);
    release(m_heldLoopFd);
}

} // namespace vellomar::testing
