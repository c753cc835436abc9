#include "platform/DateTimeText.h"

#include <QLocale>
#include <QTimeZone>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>
#include <string>

namespace vellomar::platform {
namespace {

// A formatter for one locale and zone. Making one reads the locale's patterns and the zone's
// rules, most of a millisecond each time, and list rows format a date each as they paint; so
// each thread keeps its own (ICU's formatters are not to be shared between threads) until the
// locale or the zone changes.
struct ThreadFormatter {
    std::string localeTag;
    QByteArray zone;
    std::unique_ptr<icu::DateFormat> format;
};

icu::DateFormat *formatterFor(const std::string &localeTag, const QByteArray &zone)
{
    thread_local ThreadFormatter kept;
    if (kept.format && kept.localeTag == localeTag && kept.zone == zone)
        return kept.format.get();
    kept.format.reset();
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale = icu::Locale::forLanguageTag(localeTag, status);
    if (U_FAILURE(status))
        return nullptr;
    // ICU's medium date with its short time is each locale's own order and words ("Dec 16,
    // 2026, 1:05 PM", "16.12.2026, 13:05"); Qt's C locale reads as English.
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kShort, locale));
    if (!format)
        return nullptr;
    // The zone Qt shows local times in, so this text agrees with the rest of the screen.
    if (!zone.isEmpty())
        format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone.constData())));
    kept = {localeTag, zone, std::move(format)};
    return kept.format.get();
}

} // namespace

QString abbreviatedDateTimeText(const QDateTime &date)
{
    icu::DateFormat *format = formatterFor(QLocale().bcp47Name().toStdString(), QTimeZone::systemTimeZoneId());
    if (!format)
        return {};
    icu::UnicodeString text;
    format->format(static_cast<UDate>(date.toMSecsSinceEpoch()), text);
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(text.getBuffer()), text.length());
}

} // namespace vellomar::platform
