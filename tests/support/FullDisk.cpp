/*
 * Makes writes run out of room for the life of an object, through a small tmpfs or a process-wide
 * file-size limit.
 */
#include "support/FullDisk.h"

#include <QDir>
#include <QFile>

#include <csignal>
#include <sys/mount.h>

namespace vellomar::testing {

SmallTmpfs::SmallTmpfs(const QString &folder, qint64 bytes) : m_folder(QFile::encodeName(folder))
{
    QDir().mkpath(folder);
    const QByteArray options = "size=" + QByteArray::number(bytes);
    m_mounted = ::mount("tmpfs", m_folder.constData(), "tmpfs", 0, options.constData()) == 0;
}

SmallTmpfs::~SmallTmpfs()
{
    if (m_mounted)
        ::umount2(m_folder.constData(), MNT_DETACH);
}

FileSizeLimit::FileSizeLimit(rlim_t bytes)
{
    ::getrlimit(RLIMIT_FSIZE, &m_old);
    // Ignored before the limit drops, and restored only after it is lifted, so no write meets the
    // limit with the signal active.
    m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    // The hard limit is kept, so the old soft limit can be restored without privileges.
    const rlimit limit{bytes, m_old.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit()
{
    ::setrlimit(RLIMIT_FSIZE, &m_old);
    std::signal(SIGXFSZ, m_oldHandler);
}

} // namespace vellomar::testing
