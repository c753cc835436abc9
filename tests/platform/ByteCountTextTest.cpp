/*
 * Compares the text made for a byte count with fixed expectations, under the C locale and a German
 * one, restoring the default locale after each test.
 */
#include "platform/ByteCountText.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <limits>

using vellomar::platform::formatByteCount;

// The screens write every file size through this one function; these are the texts the
// desktop's file managers show for the same counts.
TEST(ByteCountText, SingularPluralThenDecimalUnitsWithOneDecimal)
{
    // A default-constructed QLocale is a copy of the current default, kept here to be put back at
    // the end.
    const QLocale previous;
    QLocale::setDefault(QLocale::c());
    const struct {
        int64_t bytes;
        const char *text;
    } cases[] = {
        {0, "0 bytes"},          {1, "1 byte"},           {2, "2 bytes"},          {999, "999 bytes"},
        {1000, "1.0 kB"},        {12000, "12.0 kB"},      {12049, "12.0 kB"},      {999949, "999.9 kB"},
        {999950, "1.0 MB"},      {1234567, "1.2 MB"},     {5000000000, "5.0 GB"},  {1500000000000, "1.5 TB"},
        {-1, "-1 byte"},         {-2500, "-2.5 kB"},
        {std::numeric_limits<int64_t>::max(), "9.2 EB"}, {std::numeric_limits<int64_t>::min(), "-9.2 EB"},
    };
    // The unit is chosen after rounding: 999949 is 999.9 kB, but 999950 would round to 1000.0 kB
    // and so becomes 1.0 MB. The smallest int64_t matters because its positive counterpart does
    // not fit the type.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(formatByteCount(c.bytes).toStdString(), c.text);
    }
    QLocale::setDefault(previous);
}

TEST(ByteCountText, DecimalSeparatorFollowsTheLocale)
{
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(formatByteCount(1234567), QStringLiteral("1,2 MB"));
    EXPECT_EQ(formatByteCount(1), QStringLiteral("1 byte"));
    QLocale::setDefault(previous);
}
