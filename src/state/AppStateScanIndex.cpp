#include "state/AppState.h"

#include "state/Deferred.h"
#include "core/scan/ScanIndex.h"

namespace vellomar::app {

QFuture<void> AppState::clearScanIndex()
{
    // On the index's own worker, which serialises every index job.
    Deferred<void> done;
    m_index->clearAsync().then(this, [this, done] {
        publishIndexEntryCount(0);
        done.finish();
    });
    return done.future();
}

} // namespace vellomar::app
