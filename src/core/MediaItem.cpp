#include "core/MediaItem.h"

namespace vellomar::core {

QString rawValue(DuplicateConfidence confidence)
{
    return confidence == DuplicateConfidence::exact ? QStringLiteral("exact") : QStringLiteral("likely");
}

const MediaItem &DuplicateGroup::keeper() const
{
    for (const MediaItem &item : items)
        if (item.id == keeperID)
            return item;
    return items.front();
}

QList<MediaItem> DuplicateGroup::extras() const
{
    // Measured against keeper() rather than keeperID, so a stale keeper id never offers
    // every member (the fallback keeper included) for quarantine.
    const QUuid keeperId = keeper().id;
    QList<MediaItem> result;
    for (const MediaItem &item : items)
        if (item.id != keeperId)
            result.append(item);
    return result;
}

} // namespace vellomar::core
