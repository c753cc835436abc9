#include "platform/DateTimeText.h"

#include <QLocale>

namespace vellomar::platform {

QString abbreviatedDateTimeText(const QDateTime &date)
{
    const QLocale locale;
    const QDateTime local = date.toLocalTime();
    // Some locales (C among them) put seconds into their short time; a shortened time has none.
    QString timeFormat = locale.timeFormat(QLocale::ShortFormat);
    timeFormat.remove(QStringLiteral(":ss"));
    return locale.toString(local.date(), QStringLiteral("MMM d, yyyy")) + QStringLiteral(", ")
        + locale.toString(local.time(), timeFormat);
}

} // namespace vellomar::platform
