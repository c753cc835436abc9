/*
 * Links the updater to what the window shows. start() picks the notes for the running version
 * before it starts the updater, and markWhatsNewSeen() later stores that version and drops the
 * notes. Failures from the updater and from that store leave through the same saveFailed signal.
 * The updater is held by reference, so it must outlive this object. relativeTimeText() uses no
 * member state and words the time for lastCheckSummary().
 */
#include "settings/updates/UpdateCoordinator.h"

#include "settings/updates/AppVersion.h"
#include "settings/updates/DirectFeedUpdater.h"

#include <QLocale>

#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

namespace vellomar::settings {

UpdateCoordinator::UpdateCoordinator(DirectFeedUpdater &updater, QObject *parent)
    : QObject(parent), m_updater(updater)
{
    connect(&m_updater, &DirectFeedUpdater::saveFailed, this, &UpdateCoordinator::saveFailed);
}

void UpdateCoordinator::start()
{
    if (m_updater.isAutomatedRun())
        return;
    m_whatsNew = whatsNewEntry(appVersion().shortVersion);
    Q_EMIT whatsNewChanged();
    m_updater.start();
}

void UpdateCoordinator::checkForUpdates()
{
    if (m_updater.canCheckForUpdates())
        m_updater.checkForUpdates(true);
}

void UpdateCoordinator::markWhatsNewSeen()
{
    // "Continue" closes the sheet at once: the version is stored on the preferences' worker.
    if (m_whatsNew)
        rememberWhatsNewSeenSoon(m_whatsNew->version, this, [this](const platform::Error &error) {
            Q_EMIT saveFailed(QStringLiteral("Vellomar could not remember that you have seen What's New: %1").arg(error.message));
        });
    // Cleared only after the call above, which reads the version from it. The signal follows even
    // when no notes were held.
    m_whatsNew.reset();
    Q_EMIT whatsNewChanged();
}

QString UpdateCoordinator::lastCheckSummary(const QDateTime &now) const
{
    const auto last = m_updater.lastCheckDate();
    if (!last)
        return QStringLiteral("Vellomar checks for updates once per day in the background.");
    return QStringLiteral("Last checked %1.").arg(relativeTimeText(*last, now));
}

QString relativeTimeText(const QDateTime &then, const QDateTime &now)
{
    // The largest calendar unit that fits whole, as desktop clocks count: a month is a
    // calendar month, not 30 days.
    const bool past = then <= now;
    // Ordering the two times keeps the differences below from going negative; `past` brings the
    // direction back at the end.
    const QDateTime earlier = (past ? then : now).toLocalTime();
    const QDateTime later = (past ? now : then).toLocalTime();
    int months = (later.date().year() - earlier.date().year()) * 12 + later.date().month() - earlier.date().month();
    // The subtraction counts month boundaries, not whole months. 31 January to 1 March gives 2,
    // but two months on is 31 March, past `later`, so 1 remains.
    if (months > 0 && earlier.addMonths(months) > later)
        --months;
    const qint64 rest = earlier.addMonths(months).secsTo(later);
    struct Amount {
        qint64 count;
        URelativeDateTimeUnit unit;
    };
    // Largest unit first, since the loop stops at the first count above zero. Ten days has 0
    // months and a rest of 864000 seconds, which gives 1 week; 14 months gives 1 year.
    const Amount amounts[] = {{months / 12, UDAT_REL_UNIT_YEAR},  {months, UDAT_REL_UNIT_MONTH},
                              {rest / (7 * 86400), UDAT_REL_UNIT_WEEK}, {rest / 86400, UDAT_REL_UNIT_DAY},
                              {rest / 3600, UDAT_REL_UNIT_HOUR},    {rest / 60, UDAT_REL_UNIT_MINUTE}};
    // Stays in use below one minute, zero seconds included.
    Amount chosen{rest, UDAT_REL_UNIT_SECOND};
    for (const Amount &amount : amounts) {
        if (amount.count > 0) {
            chosen = amount;
            break;
        }
    }
    // ICU's long style in the current locale; Qt's C locale reads as English.
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale = icu::Locale::forLanguageTag(QLocale().bcp47Name().toStdString(), status);
    // ICU calls return at once when handed a failed status, so a language tag that failed must not
    // block the formatter.
    status = U_ZERO_ERROR;
    const icu::RelativeDateTimeFormatter formatter(locale, nullptr, UDAT_STYLE_LONG, UDISPCTX_CAPITALIZATION_NONE,
                                                   status);
    icu::UnicodeString text;
    // A negative offset (even -0) reads as past: "3 days ago"; a positive one "in 3 days".
    const double offset = past ? -double(chosen.count) : double(chosen.count);
    formatter.formatNumeric(offset, chosen.unit, text, status);
    if (U_FAILURE(status))
        return {};
    // The length is passed because the buffer need not end in a null character.
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(text.getBuffer()), text.length());
}

} // namespace vellomar::settings
