/*
 * Swaps two files by checking both versions, exchanging the names, then checking again that the
 * expected files landed in each other's place. The second check is needed because the kernel call
 * takes paths, not versions, and a path can be given another file just before it. When that
 * happened, a second exchange undoes the first.
 */
#include "platform/ExchangeFiles.h"

#include "platform/FaultInjection.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>

namespace vellomar::platform {
namespace {

// A path whose identity cannot be read counts as not holding the file. The change time also tells
// apart a file rewritten with its old size and modification time.
bool holds(const QString &path, const FileIdentity &expected)
{
    const std::optional<FileIdentity> now = fileIdentity(path);
    return now && now->isUnchanged(expected) && now->changedNanoseconds == expected.changedNanoseconds;
}

// Looser than holds() because it runs after a rename, which on common Linux file systems updates
// the file's change time.
bool holdsFile(const QString &path, const FileIdentity &expected)
{
    const std::optional<FileIdentity> now = fileIdentity(path);
    return now && now->isSameFile(expected);
}

int exchange(const QString &first, const QString &second)
{
    if (::renameat2(AT_FDCWD, QFile::encodeName(first).constData(), AT_FDCWD, QFile::encodeName(second).constData(),
                    RENAME_EXCHANGE)
        != 0)
        return errno;
    return 0;
}

Error changedError(const QString &path)
{
    return Error{ESTALE, QStringLiteral("“%1” changed, so it was left where it is.").arg(QFileInfo(path).fileName())};
}

} // namespace

Status exchangeFiles(const QString &first, const FileIdentity &firstExpected, const QString &second,
                     const FileIdentity &secondExpected)
{
    if (!holds(first, firstExpected))
        return changedError(first);
    if (!holds(second, secondExpected))
        return changedError(second);
    // The seam is asked only once both versions match, and the second path only when the first was
    // let through.
    int error = injectedFailure(FileOperation::Rename, first);
    if (!error)
        error = injectedFailure(FileOperation::Rename, second);
    if (!error)
        error = exchange(first, second);
    if (error)
        return Error::fromErrno(error, QStringLiteral("Could not exchange “%1” and “%2”")
                                           .arg(QFileInfo(first).fileName(), QFileInfo(second).fileName()));
    // A file renamed into either place between the check and the exchange is what moved:
    // the names go back to what they held, so neither file ends where its owner did not put it.
    if (holdsFile(first, secondExpected) && holdsFile(second, firstExpected))
        return {};
    // An exchange is its own inverse, so the same call restores the names.
    if (const int back = exchange(first, second); back != 0)
        return Error::fromErrno(back, QStringLiteral("“%1” and “%2” changed while they were exchanged, and could not "
                                                     "be exchanged back")
                                          .arg(QFileInfo(first).fileName(), QFileInfo(second).fileName()));
    // With the names back, the path that lacks its expected file is the one to report; if both
    // lack it, the first is named.
    return changedError(holdsFile(first, firstExpected) ? second : first);
}

} // namespace vellomar::platform
