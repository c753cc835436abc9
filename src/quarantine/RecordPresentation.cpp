/*
 * Builds the display texts of a record from its raw fields, leaving number and date formats to the
 * platform helpers.
 */
#include "quarantine/RecordPresentation.h"

#include "core/files/QuarantineManifest.h"
#include "platform/ByteCountText.h"
#include "platform/DateTimeText.h"
#include "quarantine/QuarantineBrowserModel.h"

namespace vellomar::quarantine {

QString formatRecordDate(const QDateTime &date)
{
    return platform::abbreviatedDateTimeText(date);
}

QString infoLine(const core::QuarantineRecord &record)
{
    return QStringList{kindLabel(record.kindRaw), platform::formatByteCount(record.byteSize),
                       formatRecordDate(record.quarantinedAt)}
        .join(QStringLiteral(" \u00B7 "));
}

QString missingLine(const core::QuarantineRecord &record)
{
    // A record without a display path falls back to the app's own folder, so the sentence always
    // names a place.
    const std::optional<QString> folder = core::displayPath(record);
    return QStringLiteral("Missing \u2014 no longer in ") + folder.value_or(QStringLiteral("Vellomar\u2019s folder"));
}

} // namespace vellomar::quarantine
