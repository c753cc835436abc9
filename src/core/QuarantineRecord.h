#pragma once

#include "core/MediaKind.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>

namespace vellomar::core {

// Where a quarantined file came from.
enum class QuarantineSource { duplicates, rules, compressed };

[[nodiscard]] QString rawValue(QuarantineSource source);
[[nodiscard]] std::optional<QuarantineSource> quarantineSourceFromRawValue(const QString &text);

// One file in the Quarantine, as the manifest stores it.
struct QuarantineRecord {
    QUuid id = QUuid::createUuid();
    QString originalPath;
    QString quarantinePath;
    QString fileName;
    QString kindRaw;
    int64_t byteSize = 0;
    QDateTime quarantinedAt;
    QString reason;
    std::optional<QString> keeperPath;
    std::optional<QDateTime> createdAt;
    std::optional<QDateTime> modifiedAt;
    QuarantineSource source = QuarantineSource::duplicates;
    std::optional<QUuid> ruleID;
    std::optional<QString> ruleName;
    std::optional<QString> matchedSummary;
    std::optional<QString> intendedDestination;
    std::optional<QString> storedFolderPath;
    // Which file the store put at `quarantinePath` (device and inode), so that a file that
    // later took its place is never restored, moved or deleted in its stead. Absent in
    // records written before the store kept them.
    std::optional<uint64_t> storedDevice;
    std::optional<uint64_t> storedInode;

    [[nodiscard]] std::optional<MediaKind> kind() const { return mediaKindFromRawValue(kindRaw); }

    friend bool operator==(const QuarantineRecord &, const QuarantineRecord &) = default;
};

} // namespace vellomar::core
