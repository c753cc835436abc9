/*
 * Takes point-in-time readings of CPU time, memory, heat and usable processors by parsing small
 * kernel text files and asking the system. The two roots fixed at construction are the only state,
 * so calls need no order and nothing is cached. Per-process and memory readings load a whole file,
 * pick fields by position or by key, and convert them to nanoseconds or bytes. A file that won't
 * open or a field that won't parse gives no value, not zero.
 */
#include "platform/ProcessProbes.h"

#include <QFile>

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

namespace vellomar::platform {
namespace {

std::optional<QByteArray> readSmallFile(const QString &path)
{
    QFile file(path);
    // Files under /proc report size 0; read until the end instead of trusting the size.
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // A read that fails after the open shows only as empty or short bytes, so callers must check
    // what they parse.
    return file.readAll();
}

} // namespace

ProcessProbes::ProcessProbes(QString procRoot, QString thermalRoot)
    : m_procRoot(std::move(procRoot)), m_thermalRoot(std::move(thermalRoot))
{
}

uint64_t ProcessProbes::ticksToNanoseconds(uint64_t ticks, uint64_t ticksPerSecond)
{
    if (ticksPerSecond == 0)
        return 0;
    constexpr uint64_t kNanosecondsPerSecond = 1'000'000'000;
    // Whole seconds and the remainder are scaled apart, since ticks times a billion would wrap
    // past about 18 billion ticks. With 250 ticks at 100 per second: 2 s gives 2,000,000,000, the
    // remaining 50 gives 500,000,000.
    return ticks / ticksPerSecond * kNanosecondsPerSecond + ticks % ticksPerSecond * kNanosecondsPerSecond / ticksPerSecond;
}

std::optional<ProcessUsage> ProcessProbes::usage(int32_t pid) const
{
    if (pid <= 0)
        return std::nullopt;
    const QString folder = m_procRoot + QLatin1Char('/') + QString::number(pid);
    const auto stat = readSmallFile(folder + QStringLiteral("/stat"));
    const auto statm = readSmallFile(folder + QStringLiteral("/statm"));
    // The process may exit between the two reads, so both files are required.
    if (!stat || !statm)
        return std::nullopt;
    // The command name in parentheses may hold spaces and parentheses itself; the fields
    // after the last ")" start with the state (field 3), so utime (14) and stime (15) are the
    // 12th and 13th of them.
    const qsizetype close = stat->lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> fields = stat->mid(close + 1).simplified().split(' ');
    const QList<QByteArray> pages = statm->simplified().split(' ');
    if (fields.size() < 13 || pages.size() < 2)
        return std::nullopt;
    bool userOk = false, systemOk = false, residentOk = false;
    const qulonglong user = fields.at(11).toULongLong(&userOk);
    const qulonglong system = fields.at(12).toULongLong(&systemOk);
    const qlonglong residentPages = pages.at(1).toLongLong(&residentOk);
    if (!userOk || !systemOk || !residentOk)
        return std::nullopt;
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (ticksPerSecond <= 0 || pageSize <= 0)
        return std::nullopt;
    return ProcessUsage{ticksToNanoseconds(user + system, static_cast<uint64_t>(ticksPerSecond)),
                        residentPages * static_cast<int64_t>(pageSize)};
}

std::optional<int64_t> ProcessProbes::memInfoBytes(const char *key) const
{
    const auto text = readSmallFile(m_procRoot + QStringLiteral("/meminfo"));
    if (!text)
        return std::nullopt;
    // The colon keeps a key from matching a longer name that starts with it.
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray &line : text->split('\n')) {
        if (!line.startsWith(prefix))
            continue;
        // "MemFree:        8123456 kB"
        const QList<QByteArray> parts = line.mid(prefix.size()).simplified().split(' ');
        bool ok = false;
        const qlonglong value = parts.value(0).toLongLong(&ok);
        if (!ok || value < 0)
            return std::nullopt;
        // 8123456 kB becomes 8318418944 bytes; with no unit, value(1) is empty and the number is
        // returned unscaled.
        return parts.value(1) == "kB" ? value * 1024 : value;
    }
    return std::nullopt;
}

std::optional<int64_t> ProcessProbes::freeMemoryBytes() const
{
    return memInfoBytes("MemFree");
}

std::optional<int64_t> ProcessProbes::physicalMemoryBytes() const
{
    return memInfoBytes("MemTotal");
}

ThermalState ProcessProbes::thermalState() const
{
    return thermalStateUnder(m_thermalRoot);
}

int ProcessProbes::processorCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0)
        return 1;
    // Counts the CPUs set in the affinity mask, not those installed: a mask of CPUs 0, 2 and 3
    // gives 3.
    return std::max(1, CPU_COUNT(&set));
}

} // namespace vellomar::platform
