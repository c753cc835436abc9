#pragma once

#include "utilities/UtilityModels.h"
#include "utilities/UtilityOperation.h"

#include "support/TestTree.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <ostream>

namespace vellomar::utilities::fixtures {

// The shared tree fixture, under the names these tests have always used.
using vellomar::testing::setModified;
using vellomar::testing::TestTree;
using vellomar::testing::writeFileOfSize;

// Collects progress values as an operation reports them.
struct ProgressLog {
    QList<UtilityProgress> values;
    [[nodiscard]] ProgressSink sink()
    {
        return [this](const UtilityProgress &value) { values.append(value); };
    }
};

// A cancellation test that answers true from its n-th question on (1-based); 0 never.
struct CancelAfter {
    int n = 0;
    int asked = 0;
    [[nodiscard]] CancelTest test()
    {
        return [this] { return n > 0 && ++asked >= n; };
    }
};

[[nodiscard]] inline CancelTest never()
{
    return [] { return false; };
}

} // namespace vellomar::utilities::fixtures

namespace vellomar::utilities {
void PrintTo(const UtilityItem &item, std::ostream *os);
void PrintTo(const UtilityProgress &progress, std::ostream *os);
} // namespace vellomar::utilities
