#pragma once

namespace vellomar::compress {
class CompressionController;
} // namespace vellomar::compress

namespace vellomar::app {

class ErrorQueue;
class QuarantineService;

// Gives the Compress engine its ways out: its originals go into the Quarantine as ordinary
// records, its disposals are checked against the store's own files, and its errors reach the
// error queue. The engine never touches the Quarantine itself.
//
// The service and the queue must outlive the engine, which waits for its placement worker
// when it goes; a request still queued when the service goes ends cancelled, so the engine
// keeps the original. Main thread.
void connectCompression(compress::CompressionController &engine, QuarantineService &quarantine, ErrorQueue &errors);

} // namespace vellomar::app
