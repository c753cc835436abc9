#include "platform/Mounts.h"

#include "platform/FileOps.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>

#include <atomic>

namespace vellomar::platform {
namespace {

QMutex s_mountMutex;
MountHandler s_mountHandler;
std::atomic<bool> s_mountHandlerInstalled{false};

std::optional<bool> mountHandlerAnswer(const QString &folder)
{
    if (!s_mountHandlerInstalled.load(std::memory_order_acquire))
        return std::nullopt;
    MountHandler handler;
    {
        QMutexLocker lock(&s_mountMutex);
        handler = s_mountHandler;
    }
    return handler ? handler(folder) : std::nullopt;
}

// A mount point as the mount table writes it: space, tab, newline and backslash as three octal
// digits after a backslash.
QString unescapedMountField(const QByteArray &field)
{
    QByteArray plain;
    plain.reserve(field.size());
    for (qsizetype at = 0; at < field.size(); ++at) {
        if (field.at(at) == '\\' && at + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(at + 1, 3).toInt(&ok, 8);
            if (ok) {
                plain.append(char(code));
                at += 3;
                continue;
            }
        }
        plain.append(field.at(at));
    }
    return QFile::decodeName(plain);
}

// The mount points of this process's mount namespace (the fifth field of each line of
// mountinfo). Empty when the table cannot be read.
QSet<QString> mountTable()
{
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    QSet<QString> points;
    if (!table.open(QIODevice::ReadOnly))
        return points;
    // Read whole: the file is generated as it is read and is not seekable line by line.
    const QByteArray text = table.readAll();
    for (const QByteArray &line : text.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() > 4)
            points.insert(unescapedMountField(fields.at(4)));
    }
    return points;
}

} // namespace

QString mountPointOf(const QString &path)
{
    QString folder = resolvedPath(path);
    const QSet<QString> points = mountTable();
    while (!folder.isEmpty() && folder != QLatin1String("/")) {
        if (mountHandlerAnswer(folder).value_or(points.contains(folder)))
            return folder;
        const qsizetype slash = folder.lastIndexOf(QLatin1Char('/'));
        folder = slash <= 0 ? QStringLiteral("/") : folder.left(slash);
    }
    return QStringLiteral("/");
}

bool isMountedOn(const QString &folder)
{
    const QString standardized = standardizedPath(folder);
    if (standardized.isEmpty())
        return false;
    if (const auto answer = mountHandlerAnswer(standardized))
        return *answer;
    return mountTable().contains(standardized);
}

ScopedMountHandler::ScopedMountHandler(MountHandler handler)
{
    QMutexLocker lock(&s_mountMutex);
    s_mountHandler = std::move(handler);
    s_mountHandlerInstalled.store(static_cast<bool>(s_mountHandler), std::memory_order_release);
}

ScopedMountHandler::~ScopedMountHandler()
{
    QMutexLocker lock(&s_mountMutex);
    s_mountHandler = nullptr;
    s_mountHandlerInstalled.store(false, std::memory_order_release);
}

} // namespace vellomar::platform
