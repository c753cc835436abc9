#include "state/ReviewPrompt.h"

#include "platform/Preferences.h"

namespace vellomar::app {
namespace {
const platform::Preference<bool> kSettled{QStringLiteral("reviewPromptSettled"), false};
const platform::Preference<int> kSuccessCount{QStringLiteral("reviewPromptSuccessCount"), 0};
const platform::Preference<qint64> kLastSuccessDay{QStringLiteral("reviewPromptLastSuccessDay"), -1};
const platform::Preference<int> kAskCount{QStringLiteral("reviewPromptAskCount"), 0};
// Seconds since 1970; absent until the first ask.
const platform::Preference<double> kLastAsked{QStringLiteral("reviewPromptLastAskedAt"), -1};

constexpr int kSuccessDaysBeforeAsking = 3;
constexpr int kMostAsks = 3;
constexpr qint64 kDaysBetweenAsks = 30;
} // namespace

ReviewPrompt &ReviewPrompt::notifier()
{
    static ReviewPrompt *instance = new ReviewPrompt;
    return *instance;
}

void ReviewPrompt::reportFailed(const platform::Status &saved)
{
    if (!saved.ok())
        Q_EMIT notifier().saveFailed(
            QStringLiteral("The review invitation's progress could not be saved: %1").arg(saved.error().message));
}

void ReviewPrompt::recordAsked(const QDateTime &now)
{
    platform::Status saved = kAskCount.write(kAskCount.read() + 1);
    if (saved.ok())
        saved = kLastAsked.write(double(now.toMSecsSinceEpoch()) / 1000.0);
    reportFailed(saved);
}

void ReviewPrompt::settle() { reportFailed(kSettled.write(true)); }

bool ReviewPrompt::isSettled() { return kSettled.read(); }

void ReviewPrompt::recordSuccessDay(const QDate &day)
{
    const auto defaults = platform::openAppUserDefaults();
    if (kSettled.read(*defaults))
        return;
    // Whole days since 1970 of the start of that day in the user's calendar and time zone.
    const qint64 dayNumber = day.startOfDay().toSecsSinceEpoch() / 86400;
    if (kLastSuccessDay.isStored() && kLastSuccessDay.read(*defaults) == dayNumber)
        return;
    platform::Status saved = kLastSuccessDay.write(dayNumber);
    if (saved.ok())
        saved = kSuccessCount.write(kSuccessCount.read(*defaults) + 1);
    reportFailed(saved);
    inviteIfDue(QDateTime::currentDateTime());
}

bool ReviewPrompt::isInvitationDue(const QDateTime &now)
{
    const auto defaults = platform::openAppUserDefaults();
    if (kSettled.read(*defaults))
        return false;
    if (kSuccessCount.read(*defaults) < kSuccessDaysBeforeAsking)
        return false;
    if (kAskCount.read(*defaults) >= kMostAsks)
        return false;
    if (kLastAsked.isStored()) {
        const QDateTime asked = QDateTime::fromMSecsSinceEpoch(qint64(kLastAsked.read(*defaults) * 1000.0));
        if (asked.secsTo(now) < kDaysBetweenAsks * 86400)
            return false;
    }
    return true;
}

void ReviewPrompt::inviteIfDue(const QDateTime &now)
{
    if (isInvitationDue(now))
        Q_EMIT notifier().shouldShow();
}

QUrl ReviewPrompt::storeReviewURL()
{
    return QUrl(QStringLiteral(VELLOMAR_STORE_REVIEW_URL));
}

} // namespace vellomar::app
