/*
 * Makes random version 4 UUIDs, settles which member of a duplicate group is kept and which are
 * extras, and checks a file on disk against its scanned identity and size.
 */
#include "core/MediaItem.h"

#include <QRandomGenerator>

#include <array>
#include <random>

namespace vellomar::core {

QUuid newScanIdentifier()
{
    // Seeded once per thread, on its first call, so later calls share no state between threads and
    // need no lock.
    thread_local std::mt19937_64 generator = [] {
        std::array<quint32, 16> seed;
        QRandomGenerator::system()->fillRange(seed.data(), seed.size());
        std::seed_seq sequence(seed.begin(), seed.end());
        return std::mt19937_64(sequence);
    }();
    std::array<uchar, 16> bytes;
    for (size_t i = 0; i < bytes.size(); i += 8) {
        const uint64_t word = generator();
        for (size_t k = 0; k < 8; ++k)
            bytes[i + k] = static_cast<uchar>(word >> (8 * k));
    }
    // Only the top four bits are fixed: 0xAB becomes 0x4B.
    bytes[6] = static_cast<uchar>((bytes[6] & 0x0F) | 0x40); // version 4: random
    bytes[8] = static_cast<uchar>((bytes[8] & 0x3F) | 0x80); // the RFC 4122 variant
    return QUuid::fromRfc4122(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

QString rawValue(DuplicateConfidence confidence)
{
    return confidence == DuplicateConfidence::exact ? QStringLiteral("exact") : QStringLiteral("likely");
}

const MediaItem &DuplicateGroup::keeper() const
{
    for (const MediaItem &item : items)
        if (item.id == keeperID)
            return item;
    // No id matched, so the first item stands in; the group must not be empty.
    return items.front();
}

QList<MediaItem> DuplicateGroup::extras() const
{
    // Measured against keeper() rather than keeperID, so a stale keeper id never offers
    // every member (the fallback keeper included) for quarantine.
    const QUuid keeperId = keeper().id;
    QList<MediaItem> result;
    // With items A, B, C and a stale keeperID, keeper() gives A and this leaves B and C.
    for (const MediaItem &item : items)
        if (item.id != keeperId)
            result.append(item);
    return result;
}

bool isStillAsScanned(const MediaItem &item)
{
    // Without a recorded identity there is nothing to compare, so the item passes.
    if (!item.identity.known())
        return true;
    const auto now = platform::regularFileIdentity(item.path);
    // A failed lookup counts as changed.
    return now && *now == item.identity && now->byteSize == item.byteSize;
}

} // namespace vellomar::core
