#include "support/HeldFileOperation.h"

#include <QCoreApplication>
#include <QObject>
#include <QTest>
#include <QThread>

namespace vellomar::testing {

HeldFileOperation::HeldFileOperation(std::function<bool(platform::FileOperation, const QString &)> matches)
    : m_handler([this, matches = std::move(matches)](platform::FileOperation operation, const QString &path) {
          if (!matches(operation, path) || m_held.exchange(true))
              return 0;
          m_onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
          m_entered.release();
          m_releasedInTime = m_release.tryAcquire(1, 10000);
          return 0;
      })
{
}

bool HeldFileOperation::waitUntilHeld(int timeoutMs) const
{
    return QTest::qWaitFor([this] { return isHeld(); }, timeoutMs);
}

bool servesAQueuedEvent(int timeoutMs)
{
    bool served = false;
    QObject receiver;
    QMetaObject::invokeMethod(&receiver, [&served] { served = true; }, Qt::QueuedConnection);
    return QTest::qWaitFor([&served] { return served; }, timeoutMs);
}

} // namespace vellomar::testing
