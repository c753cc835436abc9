#include "quarantine/RecordPresentation.h"

#include "core/quarantine/QuarantineManifest.h"
#include "platform/ByteCountText.h"
#include "quarantine/QuarantineBrowserModel.h"

#include <QLocale>

namespace vellomar::quarantine {

QString formatRecordDate(const QDateTime &date)
{
    const QLocale locale;
    const QDateTime local = date.toLocalTime();
    // Some locales (C among them) put seconds into their short time; a shortened time has none.
    QString timeFormat = locale.timeFormat(QLocale::ShortFormat);
    timeFormat.remove(QStringLiteral(":ss"));
    return locale.toString(local.date(), QStringLiteral("MMM d, yyyy")) + QStringLiteral(", ")
        + locale.toString(local.time(), timeFormat);
}

QString infoLine(const core::QuarantineRecord &record)
{
    return QStringList{kindLabel(record.kindRaw), platform::formatByteCount(record.byteSize),
                       formatRecordDate(record.quarantinedAt)}
        .join(QStringLiteral(" \u00B7 "));
}

QString missingLine(const core::QuarantineRecord &record)
{
    const std::optional<QString> folder = core::displayPath(record);
    return QStringLiteral("Missing \u2014 no longer in ") + folder.value_or(QStringLiteral("Vellomar\u2019s folder"));
}

} // namespace vellomar::quarantine
