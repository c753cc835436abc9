#include "state/ReviewPrompt.h"

#include "platform/Preferences.h"

namespace vellomar::app {
namespace {
const QString kSettledKey = QStringLiteral("reviewPromptSettled");
const QString kSuccessCountKey = QStringLiteral("reviewPromptSuccessCount");
const QString kAskCountKey = QStringLiteral("reviewPromptAskCount");
const QString kLastAskedKey = QStringLiteral("reviewPromptLastAskedAt");

constexpr int kSuccessDaysBeforeAsking = 3;
constexpr int kMostAsks = 3;
constexpr qint64 kDaysBetweenAsks = 30;
} // namespace

ReviewPrompt &ReviewPrompt::notifier()
{
    static ReviewPrompt *instance = new ReviewPrompt;
    return *instance;
}

void ReviewPrompt::recordAsked(const QDateTime &now)
{
    const auto defaults = platform::openAppUserDefaults();
    defaults->setValue(kAskCountKey, defaults->value(kAskCountKey).toInt() + 1);
    defaults->setValue(kLastAskedKey, double(now.toMSecsSinceEpoch()) / 1000.0);
    defaults->sync();
}

void ReviewPrompt::settle()
{
    const auto defaults = platform::openAppUserDefaults();
    defaults->setValue(kSettledKey, true);
    defaults->sync();
}

bool ReviewPrompt::isSettled()
{
    return platform::openAppUserDefaults()->value(kSettledKey).toBool();
}

bool ReviewPrompt::isInvitationDue(const QDateTime &now)
{
    const auto defaults = platform::openAppUserDefaults();
    if (defaults->value(kSettledKey).toBool())
        return false;
    if (defaults->value(kSuccessCountKey).toInt() < kSuccessDaysBeforeAsking)
        return false;
    if (defaults->value(kAskCountKey).toInt() >= kMostAsks)
        return false;
    const QVariant lastAsked = defaults->value(kLastAskedKey);
    if (lastAsked.isValid()) {
        const QDateTime asked = QDateTime::fromMSecsSinceEpoch(qint64(lastAsked.toDouble() * 1000.0));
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
