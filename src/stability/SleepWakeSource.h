#pragma once

#include <QObject>

namespace vellomar::stability {

// Tells when the machine is about to sleep and when it woke. The real one listens to logind;
// without logind it never signals. Main thread.
class SleepWakeSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    void willSleep();
    void didWake();
};

// Listens to logind's PrepareForSleep on the system bus.
class LogindSleepWakeSource final : public SleepWakeSource {
    Q_OBJECT
public:
    explicit LogindSleepWakeSource(QObject *parent = nullptr);

private Q_SLOTS:
    void prepareForSleep(bool start);
};

} // namespace vellomar::stability
