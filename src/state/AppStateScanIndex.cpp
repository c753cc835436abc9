#include "state/AppState.h"

#include "state/Deferred.h"
#include "core/scan/ScanIndex.h"

#include <QtConcurrent>

namespace vellomar::app {

QFuture<void> AppState::clearScanIndex()
{
    Deferred<void> done;
    std::shared_ptr<core::ScanIndex> index = m_index;
    QtConcurrent::run(&m_indexWork, [index] { index->clear(); }).then(this, [this, done] {
        publishIndexEntryCount(0);
        done.finish();
    });
    return done.future();
}

} // namespace vellomar::app
