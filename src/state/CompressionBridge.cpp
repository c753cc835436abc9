#include "state/CompressionBridge.h"

#include "compress/CompressionController.h"
#include "core/files/RemovalGate.h"
#include "core/quarantine/QuarantineStore.h"
#include "platform/FileOps.h"
#include "state/Deferred.h"
#include "state/ErrorQueue.h"
#include "state/QuarantineService.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>

#include <cerrno>
#include <memory>

namespace vellomar::app {

using platform::Status;

namespace {

platform::Error notTakenError(const QString &path)
{
    return platform::Error{ECANCELED,
                           QStringLiteral("The Quarantine did not take “%1”.").arg(QFileInfo(path).fileName())};
}

} // namespace

void connectCompression(compress::CompressionController &engine, QuarantineService &quarantine, ErrorQueue &errors)
{
    // Disposals are checked against the Quarantine's own store (its manifest and folders).
    engine.setRemovalGate(
        std::make_shared<core::RemovalGate>(quarantine.store().manifestPath(), QStringList{quarantine.store().homePath()}));
    // Called from the engine's placement worker: the service and its store are used on the
    // main thread, so the request crosses there as a queued call. The service outlives the
    // engine, which waits for that worker; a request still queued when the service goes is
    // dropped with it, its future ends cancelled and the engine keeps the original.
    QuarantineService *const self = &quarantine;
    engine.setQuarantineOriginal(
        [self](const QString &path, core::MediaKind kind, int64_t byteSize, const QString &reason,
               const platform::FileIdentity &seen) -> QFuture<Status> {
            const Deferred<Status> taken;
            // The dates the record keeps are read here, on the worker: the main thread does no
            // file work for a disposal.
            const platform::FileFacts facts = platform::readFileFacts(path);
            QMetaObject::invokeMethod(
                self,
                [self, taken, path, kind, byteSize, reason, seen, facts] {
                    self->quarantineCompressedOriginal(path, kind, byteSize, reason, seen, facts)
                        .then([taken](Status status) { taken.finish(std::move(status)); })
                        .onCanceled([taken, path] { taken.finish(notTakenError(path)); });
                },
                Qt::QueuedConnection);
            return taken.future();
        });
    // The error handler holds the queue weakly: when it is gone it does nothing.
    const QPointer<ErrorQueue> weak(&errors);
    engine.setOnError([weak](const QString &message) {
        if (weak)
            weak->report(message);
    });
}

} // namespace vellomar::app
