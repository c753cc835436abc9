#pragma once

#include "platform/RunningApplications.h"

#include <QList>
#include <QSet>

#include <functional>

namespace vellomar::testing {

// Running applications that a test sets by hand. An application runs while it is in
// `applications` with the start time it was listed with; a quit request is recorded and, for
// pids in `closeOnRequest`, removes the application as if it had closed.
class FakeRunningApplications final : public platform::RunningApplications {
public:
    QList<platform::RunningApplication> applications;
    QSet<int32_t> closeOnRequest;
    QSet<int32_t> refuseRequest; // no request can be sent to these (no window left to ask)
    mutable QList<int32_t> quitRequests;
    // Runs after each request that was sent (to let a pid be reused, say).
    std::function<void(int32_t pid)> afterRequest;

    [[nodiscard]] QList<platform::RunningApplication> list() const override { return applications; }

    [[nodiscard]] bool requestQuit(const platform::RunningApplication &application) const override
    {
        if (!isRunning(application) || refuseRequest.contains(application.pid))
            return false;
        quitRequests.append(application.pid);
        if (closeOnRequest.contains(application.pid))
            const_cast<FakeRunningApplications *>(this)->remove(application.pid);
        if (afterRequest)
            afterRequest(application.pid);
        return true;
    }

    [[nodiscard]] bool isRunning(const platform::RunningApplication &application) const override
    {
        for (const platform::RunningApplication &running : applications) {
            if (running.pid == application.pid)
                return running.startTime == application.startTime;
        }
        return false;
    }

    void remove(int32_t pid)
    {
        applications.removeIf([pid](const platform::RunningApplication &app) { return app.pid == pid; });
    }
};

} // namespace vellomar::testing
