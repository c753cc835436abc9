#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace vellomar::platform {

// Desktop notifications. The real one speaks the freedesktop protocol on the session bus
// (org.freedesktop.Notifications); tests use a recording fake. Main thread.
class NotificationCenter {
public:
    virtual ~NotificationCenter() = default;

    // Whether a notification server answers (it may be started on demand). Answers once,
    // later, on the main thread, through `done`, unless `context` is gone by then.
    virtual void queryServer(QObject *context, std::function<void(bool available)> done) = 0;
    // Shows a notification with a title and a body, no sound and no actions.
    virtual void post(const QString &title, const QString &body) = 0;
};

// The session bus's notification server. A query that gets no answer within `timeoutMs`
// counts as no server.
class DBusNotificationCenter final : public NotificationCenter {
public:
    explicit DBusNotificationCenter(int timeoutMs = 3000) : m_timeoutMs(timeoutMs) {}

    void queryServer(QObject *context, std::function<void(bool available)> done) override;
    void post(const QString &title, const QString &body) override;

private:
    int m_timeoutMs;
};

// Whether the process runs under the unit tests (VELLOMAR_UNIT_TEST set, even empty): then
// notification permission reads as granted and nothing is asked of the desktop.
[[nodiscard]] bool isUnitTestRun();

} // namespace vellomar::platform
