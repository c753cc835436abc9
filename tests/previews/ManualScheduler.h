#pragma once

#include "previews/Scheduler.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace vellomar::previews::testing {

// A scheduler whose clock moves only when the test says so.
class ManualScheduler final : public Scheduler {
public:
    using Micro = std::chrono::microseconds;

    Token callAfter(Micro delay, std::function<void()> callback) override
    {
        m_pending.push_back({++m_lastToken, m_now + delay, delay, std::move(callback)});
        return m_lastToken;
    }

    void cancel(Token token) override
    {
        std::erase_if(m_pending, [token](const Call &call) { return call.token == token; });
    }

    [[nodiscard]] Micro now() const { return m_now; }
    [[nodiscard]] std::size_t pendingCount() const { return m_pending.size(); }

    // The delay that the earliest pending call was scheduled with; zero when none is pending.
    [[nodiscard]] Micro nextRequestedDelay() const
    {
        const auto *next = earliest();
        return next ? next->requested : Micro(0);
    }

    // Moves the clock forward by `step`, running every call that falls due, in time order.
    void advance(Micro step)
    {
        const Micro end = m_now + step;
        while (const Call *next = earliest()) {
            if (next->due > end)
                break;
            runCall(*next);
        }
        m_now = end;
    }

    // Jumps to the earliest pending call and runs it; false when none is pending.
    bool runNext()
    {
        const Call *next = earliest();
        if (!next)
            return false;
        runCall(*next);
        return true;
    }

private:
    struct Call {
        Token token;
        Micro due;
        Micro requested;
        std::function<void()> callback;
    };

    [[nodiscard]] const Call *earliest() const
    {
        const auto it = std::min_element(m_pending.begin(), m_pending.end(), [](const Call &a, const Call &b) {
            return a.due != b.due ? a.due < b.due : a.token < b.token;
        });
        return it == m_pending.end() ? nullptr : &*it;
    }

    void runCall(const Call &next)
    {
        const Token token = next.token;
        const auto it = std::find_if(m_pending.begin(), m_pending.end(), [token](const Call &c) { return c.token == token; });
        Call call = std::move(*it);
        m_pending.erase(it);
        m_now = std::max(m_now, call.due);
        call.callback();
    }

    std::vector<Call> m_pending;
    Micro m_now{0};
    Token m_lastToken = 0;
};

} // namespace vellomar::previews::testing
