#pragma once

class QThreadPool;

namespace vellomar::previews {

// The pool that decodes previews, shared by every preview of the process and owned by the
// application object, so it is drained before the application goes away. Main thread.
[[nodiscard]] QThreadPool *previewDecodePool();

} // namespace vellomar::previews
