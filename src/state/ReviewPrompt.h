#pragma once

#include "platform/Error.h"

#include <QDateTime>
#include <QObject>
#include <QUrl>

#include <functional>

namespace vellomar::app {

// The invitation to write a review: counters in the application's preferences store
// ("reviewPromptSettled", "reviewPromptLastSuccessDay", "reviewPromptSuccessCount",
// "reviewPromptAskCount", "reviewPromptLastAskedAt") and the one in-process signal that asks the
// window to show the banner. Success days are counted by SupportFiles::recordReviewPromptSuccessDay.
// The counters are written on the preferences' worker and read back at once; one that cannot
// be stored is said through `saveFailed`, with its reason, on the main thread.
// Main thread.
class ReviewPrompt final : public QObject {
    Q_OBJECT
public:
    // The process's one notifier; the window listens to it.
    [[nodiscard]] static ReviewPrompt &notifier();

    // Raises "reviewPromptAskCount" and stores `now` (seconds since 1970) as the last ask.
    static void recordAsked(const QDateTime &now);
    // The user wrote a review or declined: no more days are counted, no more invitations.
    static void settle();
    [[nodiscard]] static bool isSettled();
    // Counts `day` as a day with a success unless settled or counted already, then invites
    // when due.
    static void recordSuccessDay(const QDate &day);

    // Whether to invite now: not settled, at least 3 success days, fewer than 3 asks and no ask
    // in the last 30 days.
    [[nodiscard]] static bool isInvitationDue(const QDateTime &now);
    // Emits shouldShow when an invitation is due; called right after a success day is counted.
    static void inviteIfDue(const QDateTime &now);

    // The write-review page (a build setting).
    [[nodiscard]] static QUrl storeReviewURL();

Q_SIGNALS:
    void shouldShow();
    // A write above failed; the message says what and why.
    void saveFailed(const QString &message);

private:
    ReviewPrompt() = default;
    static void reportFailed(const platform::Error &error);
    // One failure told for the counters written together.
    static std::function<void(const platform::Error &)> toldOnFailure();
};

} // namespace vellomar::app
