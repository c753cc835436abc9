#pragma once

#include <QHash>
#include <QObject>

#include <chrono>
#include <functional>

class QTimer;

namespace vellomar::previews {

// Runs callbacks once after a delay, on the thread that owns the scheduler (the main thread
// for the preview models). The models take one by reference, so tests can step time by hand
// instead of sleeping.
class Scheduler {
public:
    using Token = quint64;
    virtual ~Scheduler() = default;

    // Calls `callback` once after `delay`. The returned token (never 0) cancels the call.
    virtual Token callAfter(std::chrono::microseconds delay, std::function<void()> callback) = 0;
    // Drops a pending call at once; an unknown, finished or zero token is ignored.
    virtual void cancel(Token token) = 0;
};

// The real scheduler: one precise single-shot Qt timer per pending call. Calls still pending
// when it is destroyed never run.
class TimerScheduler final : public QObject, public Scheduler {
    Q_OBJECT
public:
    explicit TimerScheduler(QObject *parent = nullptr);
    ~TimerScheduler() override;
    Q_DISABLE_COPY_MOVE(TimerScheduler)

    Token callAfter(std::chrono::microseconds delay, std::function<void()> callback) override;
    void cancel(Token token) override;

private:
    QHash<Token, QTimer *> m_pending;
    Token m_lastToken = 0;
};

} // namespace vellomar::previews
