#pragma once

#include "platform/RunningApplications.h"

namespace vellomar::testing {

// Running applications that a test sets by hand.
class FakeRunningApplications final : public platform::RunningApplications {
public:
    QList<platform::RunningApplication> applications;

    [[nodiscard]] QList<platform::RunningApplication> list() const override { return applications; }
};

} // namespace vellomar::testing
