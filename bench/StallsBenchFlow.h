#pragma once

#include "BenchApp.h"
#include "FrameCounter.h"
#include "StallMeter.h"
#include "StallsBenchCases.h"
#include "app/ContentView.h"
#include "state/AppState.h"

#include <QElapsedTimer>

#include <memory>

// The steps the stalls cases kept in files of their own share: the state started as the
// application starts it, its window, and the meter over one flow.
namespace vellomar::bench::stalls::flow {

inline constexpr int kLongWaitMs = 30 * 60 * 1000;

// From the flow's first step to finish(): the meter and the wall time.
class Measurement final {
public:
    explicit Measurement(TimedApplication &application) : m_meter(&application)
    {
        m_meter.start();
        m_wall.start();
    }
    [[nodiscard]] double stallSoFarMs() const { return m_meter.stallMs(); }
    [[nodiscard]] QString worstGapSoFar() const { return m_meter.worstGapEvents(); }
    // Ends the measurement; the caller adds the detail afterwards, so reading it is not measured.
    CaseOutcome finish(bool ok)
    {
        m_meter.stop();
        CaseOutcome outcome;
        outcome.ok = ok;
        outcome.stallMs = m_meter.stallMs();
        outcome.flowMs = double(m_wall.nsecsElapsed()) / 1e6;
        outcome.worstGap = m_meter.worstGapEvents();
        return outcome;
    }

private:
    StallMeter m_meter;
    QElapsedTimer m_wall;
};

inline CaseOutcome failed(const QString &why)
{
    CaseOutcome outcome;
    outcome.detail = why;
    return outcome;
}

// The main window's content at 1280 × 800, painted once.
struct Window {
    explicit Window(app::AppState &state) : content(state), frames(&content)
    {
        content.resize(1280, 800);
        content.show();
        serveUntil([this] { return frames.frames() > 0; }, 10000);
    }
    template <typename Screen>
    [[nodiscard]] Screen *screen() const
    {
        return qobject_cast<Screen *>(content.currentScreen());
    }
    app::ContentView content;
    FrameCounter frames;
};

} // namespace vellomar::bench::stalls::flow
