/*
 * Reads this process's memory use from /proc and the machine's thermal state from sysfs, afresh at
 * each call. The thermal state is the worst that any zone reports, and a zone's state is the worst
 * of the trip points its temperature has reached. Readings that fail do not raise errors: memory
 * becomes 0 and the thermal state stays nominal.
 */
#include "platform/SystemReadings.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

#include <optional>

namespace vellomar::platform {
namespace {

std::optional<qint64> readNumber(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool ok = false;
    // Sysfs values end in a newline, hence the trim. Empty or non-numeric content gives none
    // rather than 0.
    const qint64 value = file.readAll().trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

QString readText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.readAll().trimmed());
}

ThermalState zoneState(const QDir &zone)
{
    const auto temperature = readNumber(zone.filePath(QStringLiteral("temp")));
    if (!temperature)
        return ThermalState::nominal;
    ThermalState state = ThermalState::nominal;
    const QStringList trips = zone.entryList({QStringLiteral("trip_point_*_type")}, QDir::Files);
    for (const QString &typeFile : trips) {
        // "trip_point_0_type" becomes "trip_point_0_", to which "temp" is added to find the
        // threshold of the same trip.
        const QString prefix = typeFile.chopped(QStringLiteral("type").size());
        const auto tripTemperature = readNumber(zone.filePath(prefix + QStringLiteral("temp")));
        // Some drivers publish unused trips as 0 or negative values.
        if (!tripTemperature || *tripTemperature <= 0 || *temperature < *tripTemperature)
            continue;
        const QString type = readText(zone.filePath(typeFile));
        ThermalState reached = ThermalState::nominal;
        if (type == QLatin1String("critical"))
            reached = ThermalState::critical;
        else if (type == QLatin1String("hot"))
            reached = ThermalState::serious;
        else if (type == QLatin1String("passive"))
            reached = ThermalState::fair;
        // Relies on the enum's values rising with severity. At 85000, a passive trip at 80000
        // gives fair, while a critical one at 100000 is not reached and changes nothing. Other
        // trip types, such as "active", leave the state as it is.
        state = std::max(state, reached);
    }
    return state;
}

} // namespace

uint64_t residentMemoryBytes()
{
    QFile file(QStringLiteral("/proc/self/statm"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    // statm: size resident shared text lib data dt, all in pages.
    const QList<QByteArray> fields = file.readAll().simplified().split(' ');
    if (fields.size() < 2)
        return 0;
    bool ok = false;
    const qulonglong pages = fields.at(1).toULongLong(&ok);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (!ok || pageSize <= 0)
        return 0;
    // For example, 2500 resident pages of 4096 bytes are 10240000 bytes.
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
}

ThermalState currentThermalState()
{
    return thermalStateUnder(QStringLiteral("/sys/class/thermal"));
}

// A root folder that is missing or has no zones gives an empty listing, and so nominal.
ThermalState thermalStateUnder(const QString &rootPath)
{
    const QDir root(rootPath);
    ThermalState hottest = ThermalState::nominal;
    for (const QString &name : root.entryList({QStringLiteral("thermal_zone*")}, QDir::Dirs | QDir::System))
        hottest = std::max(hottest, zoneState(QDir(root.filePath(name))));
    return hottest;
}

} // namespace vellomar::platform
