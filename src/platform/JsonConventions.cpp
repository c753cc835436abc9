#include "platform/JsonConventions.h"

#include <cmath>

namespace vellomar::platform {

double toReferenceSeconds(const QDateTime &date)
{
    return static_cast<double>(date.toMSecsSinceEpoch()) / 1000.0 - kReferenceDateOffset;
}

QDateTime fromReferenceSeconds(double seconds)
{
    // A damaged file may hold any number (1e300); turning that into an integer would be
    // undefined. 8.64e15 ms (about 270,000 years either side of 1970) is far beyond any file's
    // date and well inside what QDateTime and qint64 hold.
    constexpr double kLimitMilliseconds = 8.64e15;
    const double msecs = std::round((seconds + kReferenceDateOffset) * 1000.0);
    if (!std::isfinite(msecs) || std::abs(msecs) > kLimitMilliseconds)
        return {};
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(msecs), Qt::UTC);
}

QString uuidString(const QUuid &uuid)
{
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QUuid> parseUuid(const QString &text)
{
    const QUuid uuid = QUuid::fromString(text);
    if (uuid.isNull())
        return std::nullopt;
    return uuid;
}

const nlohmann::json *optionalMember(const nlohmann::json &object, const char *key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

} // namespace vellomar::platform
