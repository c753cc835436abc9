/*
 * Runs the probes against temporary folders laid out like /proc and the kernel's thermal tree, so
 * load and temperature come from written files and not from the host. The helpers write those
 * files, a ProcessProbes is built on the fake roots, and its answers are compared with values
 * worked out from the same text. Tick conversion and the processor count are static and need no
 * folder.
 */
#include "platform/ProcessProbes.h"
#include "support/TestTree.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace vellomar::platform;

namespace {

// A /proc line: pid, (comm), state, then fields 4..13, utime (14), stime (15), more.
QByteArray statLine(const QByteArray &comm, qulonglong utime, qulonglong stime)
{
    // The ten numbers between the state and utime fill fields 4 to 13, so adding or dropping one
    // would move both times.
    return "4242 (" + comm + ") S 1 4242 4242 0 -1 4194304 100 0 0 0 " + QByteArray::number(utime) + ' '
        + QByteArray::number(stime) + " 0 0 20 0 1 0 12345 1000000 250 18446744073709551615\n";
}

// Temperatures are in thousandths of a degree Celsius, as the kernel writes them. A trip's type
// and temperature files are paired by the index in their names.
void writeZone(const QString &root, int index, int temperature, const QList<std::pair<const char *, int>> &trips)
{
    const QString zone = root + QStringLiteral("/thermal_zone%1").arg(index);
    vellomar::testing::writeFileContents(zone + QStringLiteral("/temp"), QByteArray::number(temperature) + '\n');
    for (int i = 0; i < trips.size(); ++i) {
        vellomar::testing::writeFileContents(zone + QStringLiteral("/trip_point_%1_type").arg(i), QByteArray(trips.at(i).first) + '\n');
        vellomar::testing::writeFileContents(zone + QStringLiteral("/trip_point_%1_temp").arg(i), QByteArray::number(trips.at(i).second) + '\n');
    }
}

} // namespace

TEST(ProcessProbes, ReadsCpuTimeAndResidentMemoryOfAFakeProc)
{
    QTemporaryDir proc;
    // Times are written as multiples of the host's own tick rate: at 100 ticks a second, 300 + 50
    // ticks make 3.5 s.
    const long ticks = sysconf(_SC_CLK_TCK);
    const long page = sysconf(_SC_PAGESIZE);
    // A command name with spaces and parentheses must not shift the fields.
    vellomar::testing::writeFileContents(proc.filePath(QStringLiteral("4242/stat")), statLine("my (odd) app", 3 * ticks, ticks / 2));
    // The second number counts resident pages, so 300 pages of 4096 bytes would be 1,228,800
    // bytes.
    vellomar::testing::writeFileContents(proc.filePath(QStringLiteral("4242/statm")), "5000 300 20 10 0 400 0\n");
    vellomar::testing::writeFileContents(proc.filePath(QStringLiteral("77/stat")), "77 (short) S 1 2\n");
    vellomar::testing::writeFileContents(proc.filePath(QStringLiteral("77/statm")), "1 2\n");
    vellomar::testing::writeFileContents(proc.filePath(QStringLiteral("meminfo")),
              "MemTotal:       16318412 kB\nMemFree:         1048576 kB\nMemAvailable:    9000000 kB\n");

    const ProcessProbes probes(proc.path(), proc.filePath(QStringLiteral("no-thermal")));
    const auto usage = probes.usage(4242);
    ASSERT_TRUE(usage);
    EXPECT_EQ(usage->cpuNanoseconds, 3'500'000'000u);
    EXPECT_EQ(usage->residentBytes, 300 * page);
    EXPECT_FALSE(probes.usage(77)) << "too few fields";
    EXPECT_FALSE(probes.usage(5)) << "no such process";
    EXPECT_FALSE(probes.usage(0));
    EXPECT_EQ(probes.physicalMemoryBytes(), 16318412LL * 1024);
    EXPECT_EQ(probes.freeMemoryBytes(), 1048576LL * 1024);
    EXPECT_EQ(probes.thermalState(), ThermalState::nominal);

    // This root was never created, so there is no meminfo, and the answer is empty instead of
    // zero.
    const ProcessProbes empty(proc.filePath(QStringLiteral("none")));
    EXPECT_FALSE(empty.freeMemoryBytes());
}

TEST(ProcessProbes, TicksToNanosecondsNeverOverflows)
{
    EXPECT_EQ(ProcessProbes::ticksToNanoseconds(250, 100), 2'500'000'000u);
    EXPECT_EQ(ProcessProbes::ticksToNanoseconds(1, 3), 333'333'333u);
    // Multiplying first would give 10^21, beyond 64 bits, though the result of 10^19 still fits an
    // unsigned 64-bit number.
    EXPECT_EQ(ProcessProbes::ticksToNanoseconds(1'000'000'000'000ULL, 100), 10'000'000'000'000'000'000ULL);
    EXPECT_EQ(ProcessProbes::ticksToNanoseconds(5, 0), 0u);
}

TEST(ProcessProbes, ThermalStateFromTheHottestZone)
{
    const struct {
        const char *name;
        int temperature;
        ThermalState expected;
    } cases[] = {
        {"below every trip", 40000, ThermalState::nominal},
        {"past passive", 71000, ThermalState::fair},
        {"past hot", 91000, ThermalState::serious},
        {"at critical", 105000, ThermalState::critical},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir thermal;
        // The "active" trip at 0 lies below every tested temperature and must not count, or the
        // first case would not be nominal. The critical case equals its trip exactly, so reaching
        // a trip is enough.
        writeZone(thermal.path(), 0, c.temperature, {{"passive", 70000}, {"hot", 90000}, {"critical", 105000}, {"active", 0}});
        writeZone(thermal.path(), 1, 30000, {{"critical", 100000}});
        EXPECT_EQ(ProcessProbes(QStringLiteral("/proc"), thermal.path()).thermalState(), c.expected);
    }
}

TEST(ProcessProbes, ProcessorCountIsAtLeastOne)
{
    EXPECT_GE(ProcessProbes::processorCount(), 1);
}
