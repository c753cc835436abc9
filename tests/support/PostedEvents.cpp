/*
 * Polls a condition between single passes over the calling thread's posted events, giving up at a
 * deadline that is looked at only after the condition has failed.
 */
#include "support/PostedEvents.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace vellomar::testing {

bool deliverPostedEventsUntil(const std::function<bool()> &condition, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::sendPostedEvents();
        if (!condition())
            QThread::msleep(1); // a poll, as QTest::qWaitFor does
    }
    return true;
}

} // namespace vellomar::testing
