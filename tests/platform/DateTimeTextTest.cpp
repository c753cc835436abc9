#include "platform/DateTimeText.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace vellomar::platform {
namespace {

class DateTimeTextTest : public ::testing::Test {
protected:
    void TearDown() override { QLocale::setDefault(m_before); }

private:
    QLocale m_before;
};

// Each locale writes the date in its own medium style and the time in its own short style.
TEST_F(DateTimeTextTest, DatesFollowTheLocalesMediumStyle)
{
    const QDateTime moment(QDate(2026, 12, 16), QTime(13, 5, 42));
    struct Case {
        QLocale locale;
        QString begins;
        QString ends;
    };
    const Case cases[] = {
        // ICU puts a narrow no-break space before "PM" in newer versions, a plain one before.
        {QLocale(QLocale::English, QLocale::UnitedStates), QStringLiteral("Dec 16, 2026, 1:05"), QStringLiteral("PM")},
        {QLocale(QLocale::German, QLocale::Germany), QStringLiteral("16.12.2026, 13:05"), QStringLiteral("13:05")},
        // Qt's C locale reads as English.
        {QLocale::c(), QStringLiteral("Dec 16, 2026, 1:05"), QStringLiteral("PM")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        QLocale::setDefault(c.locale);
        const QString text = abbreviatedDateTimeText(moment);
        EXPECT_TRUE(text.startsWith(c.begins)) << text.toStdString();
        EXPECT_TRUE(text.endsWith(c.ends)) << text.toStdString();
        EXPECT_LE(text.size(), c.begins.size() + 3) << "no seconds: " << text.toStdString();
    }
}

// A moment kept in UTC is shown in the user's time zone, as every other date on screen.
TEST_F(DateTimeTextTest, MomentsAreShownInLocalTime)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QDateTime local(QDate(2026, 6, 1), QTime(9, 30));
    EXPECT_EQ(abbreviatedDateTimeText(local.toUTC()), abbreviatedDateTimeText(local));
    EXPECT_TRUE(abbreviatedDateTimeText(local.toUTC()).endsWith(QStringLiteral("09:30")));
}

} // namespace
} // namespace vellomar::platform
