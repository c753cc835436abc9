/*
 * Parks one matching file operation on a semaphore so that a test can look at the program while it
 * is stuck. The handler signals `entered`, then waits for `release`; the operation itself is never
 * failed. Waiting on the test's side keeps delivering events.
 */
#include "support/HeldFileOperation.h"

#include <QCoreApplication>
#include <QObject>
#include <QTest>
#include <QThread>

namespace vellomar::testing {

HeldFileOperation::HeldFileOperation(std::function<bool(platform::FileOperation, const QString &)> matches)
    : m_handler([state = m_state, matches = std::move(matches)](platform::FileOperation operation, const QString &path) {
          // Once held, or once the holder is gone, `matches` (which may name the test's locals)
          // is not asked again.
          if (state->gone || state->held || !matches(operation, path) || state->held.exchange(true))
              return 0;
          state->onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
          // The shown code never acquires this, so isHeld() stays true after the operation goes
          // on.
          state->entered.release();
          state->releasedInTime = state->release.tryAcquire(1, 10000);
          return 0;
      })
{
}

HeldFileOperation::~HeldFileOperation()
{
    // Set before the release, so that later calls skip `matches`.
    m_state->gone = true;
    m_state->release.release();
}

bool HeldFileOperation::waitUntilHeld(int timeoutMs) const
{
    return QTest::qWaitFor([this] { return isHeld(); }, timeoutMs);
}

bool servesAQueuedEvent(int timeoutMs)
{
    bool served = false;
    // A call still queued at the timeout is dropped with its receiver, so it cannot write to
    // `served` later.
    QObject receiver;
    QMetaObject::invokeMethod(&receiver, [&served] { served = true; }, Qt::QueuedConnection);
    return QTest::qWaitFor([&served] { return served; }, timeoutMs);
}

} // namespace vellomar::testing
