#pragma once

#include <memory>

class QThreadPool;

namespace vellomar::previews {

// The pool that decodes previews, shared by every preview of the process: the one the
// application installed (it owns the pool and drains it at exit); in a program that installs
// none, one the QCoreApplication owns, drained when it goes. Main thread.
[[nodiscard]] QThreadPool *previewDecodePool();
// A pool set up for decoding previews: two threads.
[[nodiscard]] std::unique_ptr<QThreadPool> makePreviewDecodePool();
// Makes `pool` the one previewDecodePool() gives, until it is replaced or destroyed (null:
// the QCoreApplication's again). Main thread.
void setPreviewDecodePool(QThreadPool *pool);

} // namespace vellomar::previews
