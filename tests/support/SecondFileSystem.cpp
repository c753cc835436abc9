/*
 * Mounts a second file system on a folder, seen only by this process. Static initialisation enters
 * a private mount namespace once and keeps the refusal text, which the constructor looks at before
 * it touches the disk. The constructor then calls mount(2) directly for a tmpfs or a bind mount,
 * or builds an image with external tools and loop-mounts it. Failures on the way become text in
 * m_whyNot; an empty m_whyNot at the end is what counts as mounted, and the destructor undoes only
 * such a mount.
 */
#include "support/SecondFileSystem.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>

namespace vellomar::testing {
namespace {

// Made before main, while the process has one thread (unshare refuses a new mount namespace
// to a process whose threads share its file-system state). Unprivileged, it fails and every
// mount below fails with it: the tests skip out loud.
QString enterPrivateMounts()
{
    if (::unshare(CLONE_NEWNS) != 0)
        return QStringLiteral("no private mount namespace (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
    // The new namespace starts as a copy whose mounts keep their propagation, and many systems
    // share / by default. Without this recursive change a test's mount could still spread to the
    // namespace it came from.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return QStringLiteral("the mounts could not be made private (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
    return {};
}

const QString &privateMountsRefusal()
{
    static const QString refusal = enterPrivateMounts();
    return refusal;
}

// Forces the static above to be filled during static initialisation; left to its first use, it
// could run inside a test, when Qt may already have started threads.
[[maybe_unused]] const bool s_enteredAtStart = (privateMountsRefusal(), true);

// Returns an empty string on success, else a reason. The merged channels put the tool's error
// output into that reason, and a tool still running after 60 seconds counts as failed.
QString run(const QString &program, const QStringList &arguments)
{
    const QString found = QStandardPaths::findExecutable(program, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"),
                                                                   QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
    if (found.isEmpty())
        return QStringLiteral("%1 is not installed").arg(program);
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(found, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QStringLiteral("%1 failed: %2").arg(program, QString::fromLocal8Bit(process.readAll()).trimmed());
    return {};
}

bool kernelHas(const char *fileSystem)
{
    QFile list(QStringLiteral("/proc/filesystems"));
    if (!list.open(QIODevice::ReadOnly))
        return false;
    // A line is an optional "nodev", a tab and the name, so the name is matched at the end of the
    // trimmed line.
    for (const QByteArray &line : list.readAll().split('\n'))
        if (line.trimmed().endsWith(fileSystem) && line.contains('\t'))
            return true;
    return false;
}

} // namespace

const char *nameOf(SecondKind kind)
{
    switch (kind) {
    case SecondKind::tmpfs: return "a tmpfs";
    case SecondKind::bindMount: return "a bind mount of the test's own file system";
    case SecondKind::ext4WholeSeconds: return "an ext4 image with 128-byte inodes";
    case SecondKind::vfat: return "a FAT image";
    case SecondKind::exfatFuse: return "an exFAT image served by exfat-fuse";
    }
    return "";
}

QList<SecondKind> everySecondKind()
{
    return {SecondKind::tmpfs, SecondKind::bindMount, SecondKind::ext4WholeSeconds, SecondKind::vfat};
}

SecondFileSystem::SecondFileSystem(SecondKind kind, const QString &mountPoint, const QString &scratch)
    : m_mountPoint(QFile::encodeName(mountPoint))
{
    if (!privateMountsRefusal().isEmpty()) {
        m_whyNot = privateMountsRefusal();
        return;
    }
    QDir().mkpath(mountPoint);
    QDir().mkpath(scratch);
    switch (kind) {
    case SecondKind::tmpfs:
        if (::mount("tmpfs", m_mountPoint.constData(), "tmpfs", 0, "size=256m") != 0)
            m_whyNot = QStringLiteral("no tmpfs could be mounted (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
        break;
    case SecondKind::bindMount: {
        const QString source = scratch + QStringLiteral("/bound");
        QDir().mkpath(source);
        if (::mount(QFile::encodeName(source).constData(), m_mountPoint.constData(), nullptr, MS_BIND, nullptr) != 0)
            m_whyNot = QStringLiteral("no bind mount could be made (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
        break;
    }
    case SecondKind::ext4WholeSeconds:
    case SecondKind::vfat: {
        const bool fat = kind == SecondKind::vfat;
        if (fat && !kernelHas("vfat")) {
            m_whyNot = QStringLiteral("this kernel has no vfat");
            break;
        }
        const QString image = scratch + (fat ? QStringLiteral("/fat.img") : QStringLiteral("/ext4.img"));
        QFile file(image);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || !file.resize(64LL * 1024 * 1024)) {
            m_whyNot = QStringLiteral("no image file could be made");
            break;
        }
        file.close();
        // -F keeps mkfs.ext4 from objecting that the target is not a block device. -I 128 leaves
        // no room in an inode for the extra time bits, hence whole seconds.
        m_whyNot = fat ? run(QStringLiteral("mkfs.vfat"), {image})
                       : run(QStringLiteral("mkfs.ext4"), {QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("-I"),
                                                          QStringLiteral("128"), image});
        // The mount program does this step because setting up a loop device is its work; mount(2)
        // has no loop option.
        if (m_whyNot.isEmpty())
            m_whyNot = run(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("loop"), image, mountPoint});
        break;
    }
    case SecondKind::exfatFuse: {
        const QString image = scratch + QStringLiteral("/exfat.img");
        QFile file(image);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || !file.resize(16LL * 1024 * 1024)) {
            m_whyNot = QStringLiteral("no image file could be made");
            break;
        }
        file.close();
        m_whyNot = run(QStringLiteral("mkfs.exfat"), {image});
        // mount -t exfat-fuse hands over to a helper named mount.exfat-fuse, so a missing helper
        // is reported by name before mount is tried.
        if (m_whyNot.isEmpty() && QStandardPaths::findExecutable(QStringLiteral("mount.exfat-fuse"),
                                                                 {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")})
                                      .isEmpty())
            m_whyNot = QStringLiteral("exfat-fuse is not installed");
        if (m_whyNot.isEmpty())
            m_whyNot = run(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("exfat-fuse"), QStringLiteral("-o"),
                                                     QStringLiteral("loop"), image, mountPoint});
        break;
    }
    }
    m_mounted = m_whyNot.isEmpty();
}

SecondFileSystem::~SecondFileSystem()
{
    // MNT_DETACH lets the unmount go through while a file below is still open; the file system
    // itself goes when its last use ends.
    if (m_mounted)
        ::umount2(m_mountPoint.constData(), MNT_DETACH);
}

} // namespace vellomar::testing
