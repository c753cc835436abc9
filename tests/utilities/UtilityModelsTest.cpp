/*
 * Pins the value behaviour of the utility models: equality of reports and progress values, the
 * lookups from raw strings and day counts to enum values, and the used-space arithmetic. Values
 * are built by hand, so no scan or worker takes part.
 */
#include "utilities/UtilityModels.h"

#include <gtest/gtest.h>

#include <limits>

using namespace vellomar::utilities;

TEST(UtilityModels, ReportsDifferingInOneSelectionAreUnequal)
{
    UtilityItem item{QStringLiteral("/h/.cache/a"), 10, std::nullopt, std::nullopt, true, QStringLiteral("Caches"),
                     JunkRisk::safe};
    UtilityReport a;
    a.items = {item};
    UtilityReport b = a;
    EXPECT_EQ(a, b);
    b.items[0].isSelected = false;
    EXPECT_NE(a, b);
}

TEST(UtilityModels, AbsentStorageDiffersFromAllZeroStorage)
{
    UtilityReport a;
    UtilityReport b;
    b.storage = StorageSnapshot{};
    EXPECT_NE(a, b);
}

TEST(UtilityModels, ProgressWithNaNFractionIsNotEqualToItself)
{
    UtilityProgress progress;
    // NaN compares unequal to itself, so one NaN fraction makes the whole value unequal even to
    // the same object. An "unchanged" check built on == can't succeed with such a value.
    progress.fraction = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(progress == progress);
}

TEST(UtilityModels, KindsAndFiltersComeOnlyFromTheirExactValues)
{
    EXPECT_EQ(utilityKindFromRawValue(QStringLiteral("junkSweep")), UtilityKind::junkSweep);
    EXPECT_EQ(utilityKindFromRawValue(QStringLiteral("JunkSweep")), std::nullopt);
    EXPECT_EQ(utilityKindFromRawValue(QString()), std::nullopt);
    for (const UtilityKind kind : allUtilityKinds())
        EXPECT_EQ(utilityKindFromRawValue(rawValue(kind)), kind);

    EXPECT_EQ(downloadsAgeFilterFromDays(30), DownloadsAgeFilter::days30);
    EXPECT_EQ(downloadsAgeFilterFromDays(60), std::nullopt);
    EXPECT_EQ(label(DownloadsAgeFilter::days30), QStringLiteral("Older than 30 days"));
    EXPECT_EQ(label(DownloadsAgeFilter::days90), QStringLiteral("Older than 90 days"));
}

TEST(UtilityModels, UsedSpaceNeverGoesBelowZero)
{
    // Just one of the three 30s is taken from the total: 100 - 30 = 70. With a total of 10 the
    // same sum is -20, which is held at 0.
    EXPECT_EQ((StorageSnapshot{100, 30, 30, 30}.usedBytes()), 70);
    EXPECT_EQ((StorageSnapshot{10, 30, 30, 30}.usedBytes()), 0);
}
