#pragma once

#include "platform/FaultInjection.h"

#include <QCoreApplication>
#include <QMutex>
#include <QStringList>
#include <QThread>

namespace vellomar::testing {

// Notes every write and sync of a file asked of the fault seam on the main thread while it
// lives (each write of a state file or of the preferences syncs the disk: a busy disk holds
// the window for as long). Installs itself as the process's fault handler (one at a time).
class MainThreadFileWrites final {
public:
    // With `failing`, every write of a file whose path contains it fails with `errnoValue`, on
    // whatever thread it is made.
    explicit MainThreadFileWrites(const QString &failing = {}, int errnoValue = 0)
        : m_handler([this, failing, errnoValue](platform::FileOperation operation, const QString &path) {
              const bool writes = operation == platform::FileOperation::Write || operation == platform::FileOperation::Sync;
              if (writes && QThread::currentThread() == QCoreApplication::instance()->thread()) {
                  QMutexLocker lock(&m_mutex);
                  m_paths.append(path);
              }
              const bool fails = !failing.isEmpty() && operation == platform::FileOperation::Write && path.contains(failing);
              return fails ? errnoValue : 0;
          })
    {
    }
    Q_DISABLE_COPY_MOVE(MainThreadFileWrites)

    // The files written or synced on the main thread so far, in order.
    [[nodiscard]] QStringList paths() const
    {
        QMutexLocker lock(&m_mutex);
        return m_paths;
    }

private:
    mutable QMutex m_mutex;
    QStringList m_paths;
    platform::ScopedFaultHandler m_handler;
};

} // namespace vellomar::testing
