/*
 * Exercises the invitation to write a review, from the stored counters to the banner. Successful
 * days are recorded through SupportFiles, ReviewPrompt decides from the stored counters whether an
 * invitation is due, and the banner adds an ask and may settle the matter for good. All of this
 * state lives in the application's preferences, which are emptied before and after each test.
 */
#include "settings/ReviewPromptBanner.h"
#include "state/ReviewPrompt.h"
#include "state/SupportFiles.h"
#include "platform/Preferences.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QTest>

#include <gtest/gtest.h>

using vellomar::app::ReviewPrompt;
using vellomar::settings::ReviewPromptBanner;
using namespace std::chrono_literals;

namespace {

class ReviewPromptTest : public ::testing::Test {
protected:
    void SetUp() override { clearStore(); }
    void TearDown() override { clearStore(); }

    static void clearStore()
    {
        // Counters are written on a worker. A write still waiting there could land after the
        // clearing and turn up in the next test, so the queue is emptied first.
        vellomar::platform::finishPreferenceWrites();
        vellomar::platform::openAppUserDefaults()->clear();
    }
    // As the application reads it: a counter is written on the preferences' worker.
    static int value(const char *key)
    {
        return vellomar::platform::readPreference(vellomar::platform::PreferenceStore::app, QLatin1String(key)).toInt();
    }
    static void set(const char *key, const QVariant &value)
    {
        vellomar::platform::openAppUserDefaults()->setValue(QLatin1String(key), value);
    }
};

} // namespace

TEST_F(ReviewPromptTest, CountsEachSuccessfulDayOnceAndNothingOnceSettled)
{
    const QDate today = QDate::currentDate();
    vellomar::app::SupportFiles::recordReviewPromptSuccessDay(today);
    // The same date again: the count stays at 1 and moves to 2 only with the next date.
    vellomar::app::SupportFiles::recordReviewPromptSuccessDay(today);
    EXPECT_EQ(value("reviewPromptSuccessCount"), 1);
    vellomar::app::SupportFiles::recordReviewPromptSuccessDay(today.addDays(1));
    EXPECT_EQ(value("reviewPromptSuccessCount"), 2);
    ReviewPrompt::settle();
    // A new day that would have made the count 3, had the prompt not been settled.
    vellomar::app::SupportFiles::recordReviewPromptSuccessDay(today.addDays(2));
    EXPECT_EQ(value("reviewPromptSuccessCount"), 2);
}

TEST_F(ReviewPromptTest, InvitesAfterThreeGoodDaysAtMostThreeTimesAMonthApart)
{
    const QDateTime now = QDateTime::currentDateTime();
    // Each refusal has one cause. "Asked 10 days ago" has enough good days and asks left, but too
    // little time has passed; "asked three times" has waited 90 days and fails on the number of
    // asks alone; "settled" has 9 good days and no ask at all.
    const struct {
        const char *name;
        int successDays;
        int asks;
        std::optional<qint64> daysSinceAsked;
        bool settled;
        bool due;
    } cases[] = {
        {"two days", 2, 0, std::nullopt, false, false},  {"three days", 3, 0, std::nullopt, false, true},
        {"asked 10 days ago", 5, 1, 10, false, false},   {"asked 31 days ago", 5, 1, 31, false, true},
        {"asked three times", 9, 3, 90, false, false},   {"settled", 9, 0, std::nullopt, true, false},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        clearStore();
        set("reviewPromptSuccessCount", testCase.successDays);
        set("reviewPromptAskCount", testCase.asks);
        // A prompt that was never shown has no date stored. The key is left out then, not written
        // as 0.
        if (testCase.daysSinceAsked)
            set("reviewPromptLastAskedAt", double(now.addDays(-*testCase.daysSinceAsked).toSecsSinceEpoch()));
        set("reviewPromptSettled", testCase.settled);
        EXPECT_EQ(ReviewPrompt::isInvitationDue(now), testCase.due);
    }
}

TEST_F(ReviewPromptTest, TheThirdGoodDaySignalsTheWindow)
{
    QSignalSpy shouldShow(&ReviewPrompt::notifier(), &ReviewPrompt::shouldShow);
    const QDate today = QDate::currentDate();
    for (int day = 0; day < 3; ++day)
        vellomar::app::SupportFiles::recordReviewPromptSuccessDay(today.addDays(day));
    // The count runs 1, 2, 3 and the signal comes once, so the first two days stayed silent.
    EXPECT_EQ(shouldShow.size(), 1);
}

TEST_F(ReviewPromptTest, LeftAloneTheBannerHidesAndCountsOneAskWithoutSettling)
{
    ReviewPromptBanner banner(nullptr, 50ms);
    QSignalSpy dismissed(&banner, &ReviewPromptBanner::dismissed);
    banner.show();
    ASSERT_TRUE(dismissed.wait(30000));
    // An ask counts even without an answer, which is what uses up the limited number of
    // invitations.
    EXPECT_EQ(value("reviewPromptAskCount"), 1);
    EXPECT_FALSE(ReviewPrompt::isSettled());
}

TEST_F(ReviewPromptTest, EitherButtonSettlesAndCancelsTheAutomaticHide)
{
    for (const char *button : {"reviewPromptWriteButton", "reviewPromptDismissButton"}) {
        SCOPED_TRACE(button);
        clearStore();
        ReviewPromptBanner banner(nullptr, 100ms);
        QList<QUrl> opened;
        // Collects the address, so the test starts no browser.
        banner.setUrlOpener([&](const QUrl &url) { opened.append(url); });
        QSignalSpy dismissed(&banner, &ReviewPromptBanner::dismissed);
        banner.show();
        QTest::mouseClick(banner.findChild<QPushButton *>(QLatin1String(button)), Qt::LeftButton);
        // What must not happen is a second dismissal by the automatic hide. Its 100 ms timer
        // was started before this longer one, so it would have fired by the time this one does.
        QTimer later;
        later.setSingleShot(true);
        // Qt's default timers may fire about five per cent off their time. A precise one keeps the
        // order of the two timers clear.
        later.setTimerType(Qt::PreciseTimer);
        QSignalSpy fired(&later, &QTimer::timeout);
        later.start(250);
        ASSERT_TRUE(fired.wait(30000));
        EXPECT_EQ(dismissed.size(), 1);
        EXPECT_EQ(value("reviewPromptAskCount"), 1);
        EXPECT_TRUE(ReviewPrompt::isSettled());
        // The comparison goes through QByteArray because comparing two plain C strings would
        // compare addresses. Only the write button opens a page, and only one.
        EXPECT_EQ(opened.size(), QByteArray(button) == "reviewPromptWriteButton" ? 1 : 0);
    }
}
