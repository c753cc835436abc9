#include "previews/Scheduler.h"

#include <QTimer>

namespace vellomar::previews {

TimerScheduler::TimerScheduler(QObject *parent) : QObject(parent) {}

TimerScheduler::~TimerScheduler()
{
    // The timers are children and die with us; clearing first keeps a callback that is
    // running right now from finding a half-destroyed table.
    m_pending.clear();
}

Scheduler::Token TimerScheduler::callAfter(std::chrono::microseconds delay, std::function<void()> callback)
{
    const Token token = ++m_lastToken;
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    // Qt timers count whole milliseconds; rounding up never shows a frame too briefly.
    const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(delay);
    timer->setInterval(std::max<std::chrono::milliseconds::rep>(0, milliseconds.count()));
    connect(timer, &QTimer::timeout, this, [this, token, timer, callback = std::move(callback)] {
        // Forgotten before the call, so that the callback may schedule or cancel freely.
        if (m_pending.take(token) != timer)
            return;
        timer->deleteLater();
        callback();
    });
    m_pending.insert(token, timer);
    timer->start();
    return token;
}

void TimerScheduler::cancel(Token token)
{
    if (QTimer *timer = m_pending.take(token)) {
        timer->stop();
        timer->deleteLater();
    }
}

} // namespace vellomar::previews
