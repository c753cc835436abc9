#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QStringList>
#include <QTimer>

#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

// What the stalls benchmark measures the main thread with.
namespace vellomar::bench {

// The application, timing each event the event loop delivers by receiver class and event type
// (nested deliveries count in the one that holds them), so a stall can be put down to what
// held the thread: one slow event, or a flood of short ones delivered in one go (posted events
// run back to back, with no timer between them).
class TimedApplication final : public QApplication {
public:
    // The events delivered since the window was last taken, by receiver class and event type.
    struct Share {
        qint64 nanoseconds = 0;
        int count = 0;
    };
    using Window = QHash<std::pair<const QMetaObject *, int>, Share>;
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (m_depth > 0)
            return QApplication::notify(receiver, event);
        // Read before delivery: the receiver may be gone after it.
        const QMetaObject *meta = receiver->metaObject();
        const QEvent::Type type = event->type();
        QElapsedTimer timer;
        timer.start();
        ++m_depth;
        const bool handled = QApplication::notify(receiver, event);
        --m_depth;
        const qint64 elapsed = timer.nsecsElapsed();
        Share &share = m_window[{meta, int(type)}];
        share.nanoseconds += elapsed;
        ++share.count;
        return handled;
    }
    Window takeWindow() { return std::exchange(m_window, Window{}); }

    // "AppState event 43 ×120 (30.2 ms), …": the largest shares of a window, largest first.
    [[nodiscard]] static QString describe(const Window &window, int shown = 3)
    {
        QList<std::pair<std::pair<const QMetaObject *, int>, Share>> shares;
        for (auto it = window.cbegin(); it != window.cend(); ++it)
            shares.append({it.key(), it.value()});
        std::sort(shares.begin(), shares.end(),
                  [](const auto &a, const auto &b) { return a.second.nanoseconds > b.second.nanoseconds; });
        QStringList parts;
        for (qsizetype i = 0; i < std::min<qsizetype>(shown, shares.size()); ++i)
            parts.append(QStringLiteral("%1 event %2 ×%3 (%4 ms)")
                             .arg(QLatin1String(shares[i].first.first->className()))
                             .arg(shares[i].first.second)
                             .arg(shares[i].second.count)
                             .arg(double(shares[i].second.nanoseconds) / 1e6, 0, 'f', 1));
        return parts.join(QStringLiteral(", "));
    }
    [[nodiscard]] static qint64 total(const Window &window)
    {
        qint64 sum = 0;
        for (const Share &share : window)
            sum += share.nanoseconds;
        return sum;
    }

private:
    int m_depth = 0;
    Window m_window;
};

// The calling thread's time on a CPU and waiting for one, in nanoseconds, from the scheduler
// (/proc/thread-self/schedstat); zeros where it is not kept.
class ThreadSchedule final {
public:
    struct Times {
        qint64 running = 0;
        qint64 waiting = 0;
    };
    ThreadSchedule() : m_file(::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC)) {}
    ~ThreadSchedule()
    {
        if (m_file >= 0)
            ::close(m_file);
    }
    ThreadSchedule(const ThreadSchedule &) = delete;
    ThreadSchedule &operator=(const ThreadSchedule &) = delete;
    [[nodiscard]] Times read() const
    {
        char text[96] = {};
        if (m_file < 0 || ::pread(m_file, text, sizeof text - 1, 0) <= 0)
            return {};
        Times times;
        char *end = nullptr;
        times.running = std::strtoll(text, &end, 10);
        times.waiting = std::strtoll(end, nullptr, 10);
        return times;
    }

private:
    int m_file;
};

// The longest main-thread stall: a timer due every 5 ms, and the largest gap between two of
// its ticks less those 5 ms (the time the thread could not serve it). With the application,
// it also keeps what the events of the worst gap were; and for every gap, how long the thread
// ran, waited for a CPU (a loaded machine) or slept (blocked on a lock, a disk, a page).
// Start, stop and read it on the thread it measures.
class StallMeter final {
public:
    static constexpr int kIntervalMs = 5;

    explicit StallMeter(TimedApplication *application = nullptr) : m_application(application)
    {
        m_ticker.setTimerType(Qt::PreciseTimer);
        m_ticker.setInterval(kIntervalMs);
        QObject::connect(&m_ticker, &QTimer::timeout, [this] { tick(); });
    }
    void start()
    {
        m_worstGapNs = 0;
        m_worstWindow.clear();
        m_worstSchedule = {};
        if (m_application)
            (void)m_application->takeWindow();
        m_lastSchedule = m_schedule.read();
        m_sinceTick.start();
        m_ticker.start();
    }
    // Counts the gap since the last tick too, so a stall at the very end is not missed.
    void stop()
    {
        tick();
        m_ticker.stop();
    }
    [[nodiscard]] double stallMs() const
    {
        return std::max(0.0, double(m_worstGapNs) / 1e6 - kIntervalMs);
    }
    // What filled the worst gap: its largest event shares, and how much of it events took.
    [[nodiscard]] QString worstGapEvents() const
    {
        const auto ms = [](qint64 nanoseconds) { return QString::number(double(nanoseconds) / 1e6, 'f', 1); };
        const qint64 asleep = m_worstGapNs - m_worstSchedule.running - m_worstSchedule.waiting;
        QString text = QStringLiteral("%1 ms on a CPU, %2 ms waiting for one, %3 ms asleep")
                           .arg(ms(m_worstSchedule.running), ms(m_worstSchedule.waiting), ms(std::max<qint64>(asleep, 0)));
        if (m_application)
            text += QStringLiteral("; events took %1 ms: %2")
                        .arg(ms(TimedApplication::total(m_worstWindow)), TimedApplication::describe(m_worstWindow));
        return text;
    }

private:
    void tick()
    {
        const qint64 gap = m_sinceTick.nsecsElapsed();
        m_sinceTick.restart();
        const ThreadSchedule::Times now = m_schedule.read();
        const ThreadSchedule::Times spent{now.running - m_lastSchedule.running, now.waiting - m_lastSchedule.waiting};
        m_lastSchedule = now;
        TimedApplication::Window window;
        if (m_application)
            window = m_application->takeWindow();
        if (gap > m_worstGapNs) {
            m_worstGapNs = gap;
            m_worstWindow = std::move(window);
            m_worstSchedule = spent;
        }
    }

    TimedApplication *m_application;
    QTimer m_ticker;
    QElapsedTimer m_sinceTick;
    qint64 m_worstGapNs = 0;
    TimedApplication::Window m_worstWindow;
    ThreadSchedule m_schedule;
    ThreadSchedule::Times m_lastSchedule;
    ThreadSchedule::Times m_worstSchedule;
};

// Runs `action` from inside a fresh event loop (so what it leaves to deleteLater() is deleted
// by that loop), then serves the loop until `done` holds or `limitMs` passed. False on timeout.
inline bool serveUntil(const std::function<void()> &action, const std::function<bool()> &done, int limitMs)
{
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(2);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(0, &loop, [&] {
        if (action)
            action();
        poll.start();
    });
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

inline bool serveUntil(const std::function<bool()> &done, int limitMs)
{
    return serveUntil({}, done, limitMs);
}

inline void serveFor(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    serveUntil([&timer, milliseconds] { return timer.elapsed() >= milliseconds; }, milliseconds + 1000);
}

} // namespace vellomar::bench
