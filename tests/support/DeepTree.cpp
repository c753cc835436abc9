/*
 * Builds folder chains too deep for a path and gives tests the means to walk them under tight
 * conditions. The chain is made through directory descriptors, one level at a time. A small-stack
 * thread and a descriptor count then expose walkers that recurse or leak.
 */
#include "support/DeepTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vellomar::testing {

bool makeFolderChain(const QString &root, int levels, int64_t bytes)
{
    if (!QDir().mkpath(root))
        return false;
    int fd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 0; fd >= 0 && level < levels; ++level) {
        // Only the current level stays open, so depth costs no descriptors. A failure gives -1,
        // which ends the loop.
        const int next = ::mkdirat(fd, "d", 0700) == 0 ? ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
        ::close(fd);
        fd = next;
    }
    if (fd < 0)
        return false;
    const int file = ::openat(fd, "bottom.bin", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ::close(fd);
    if (file < 0)
        return false;
    // Sets the length without writing any data.
    const bool sized = ::ftruncate(file, bytes) == 0;
    ::close(file);
    return sized;
}

QString chainParentFolder()
{
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    return shm.isDir() && shm.isWritable() ? shm.filePath() : QDir::tempPath();
}

void runOnSmallStack(const std::function<void()> &work, unsigned stackBytes)
{
    QThread *thread = QThread::create(work);
    // The stack size only takes effect when set before start().
    thread->setStackSize(stackBytes);
    thread->start();
    thread->wait();
    delete thread;
}

int openDescriptorCount()
{
    // System entries are included because descriptors for pipes and sockets are links to no real
    // path.
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size());
}

} // namespace vellomar::testing
