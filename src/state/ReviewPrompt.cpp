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

void ReviewPrompt::reportFailed(const platform::Error &error)
{
    Q_EMIT notifier().saveFailed(QStringLiteral("The review invitation's progress could not be saved: %1").arg(error.message));
}

std::function<void(const platform::Error &)> ReviewPrompt::toldOnFailure()
{
    return platform::firstFailureOnly([](const platform::Error &error) { reportFailed(error); });
}

// Counted from the banner's buttons and at a finished scan or clean-up: the counters go to the
// preferences' worker, so the window never waits for their syncs, and read back at once.

void ReviewPrompt::recordAsked(const QDateTime &now)
{
    const auto failed = toldOnFailure();
    kAskCount.writeSoon(kAskCount.read() + 1, &notifier(), failed);
    kLastAsked.writeSoon(double(now.toMSecsSinceEpoch()) / 1000.0, &notifier(), failed);
}

void ReviewPrompt::settle() { kSettled.writeSoon(true, &notifier(), toldOnFailure()); }

bool ReviewPrompt::isSettled() { return kSettled.read(); }

void ReviewPrompt::recordSuccessDay(const QDate &day)
{
    // Key by key, so the store is not opened (and waited for) while a counter is being written.
    if (kSettled.read())
        return;
    // Whole days since 1970 of the start of that day in the user's calendar and time zone.
    const qint64 dayNumber = day.startOfDay().toSecsSinceEpoch() / 86400;
    if (kLastSuccessDay.isStored() && kLastSuccessDay.read() == dayNumber)
        return;
    const auto failed = toldOnFailure();
    kLastSuccessDay.writeSoon(dayNumber, &notifier(), failed);
    kSuccessCount.writeSoon(kSuccessCount.read() + 1, &notifier(), failed);
    inviteIfDue(QDateTime::currentDateTime());
}

bool ReviewPrompt::isInvitationDue(const QDateTime &now)
{
    if (kSettled.read())
        return false;
    if (kSuccessCount.read() < kSuccessDaysBeforeAsking)
        return false;
    if (kAskCount.read() >= kMostAsks)
        return false;
    if (kLastAsked.isStored()) {
        const QDateTime asked = QDateTime::fromMSecsSinceEpoch(qint64(kLastAsked.read() * 1000.0));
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
