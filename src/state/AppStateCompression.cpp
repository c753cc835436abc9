// AppState: the bridge to the Compress engine. The engine never touches the Quarantine
// itself; its originals come through here and become ordinary records.

#include "state/AppState.h"

#include "compress/CompressionController.h"
#include "core/quarantine/QuarantineStore.h"
#include "core/quarantine/RemovalGate.h"
#include "platform/FileOps.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>

#include <cerrno>

#include <memory>

namespace vellomar::app {

using core::QuarantineRecord;
using platform::Status;

namespace {

platform::Error notTakenError(const QString &path)
{
    return platform::Error{ECANCELED,
                           QStringLiteral("The Quarantine did not take “%1”.").arg(QFileInfo(path).fileName())};
}

} // namespace

void AppState::installCompression()
{
    m_compression = std::make_unique<compress::CompressionController>();
    // Disposals are checked against this state's own store (its manifest and folders).
    m_compression->setRemovalGate(
        std::make_shared<core::RemovalGate>(m_store->manifestPath(), QStringList{m_store->homePath()}));
    // Called from the engine's placement worker: the state and its store are used on the
    // state's own thread, so the request crosses there as a queued call. The state outlives
    // its engine, which waits for that worker; a request still queued when the state goes is
    // dropped with it, its future ends cancelled and the engine keeps the original.
    AppState *const self = this;
    m_compression->setQuarantineOriginal(
        [self](const QString &path, core::MediaKind kind, int64_t byteSize, const QString &reason,
               const platform::FileIdentity &seen) -> QFuture<Status> {
            const Deferred<Status> taken;
            QMetaObject::invokeMethod(
                self,
                [self, taken, path, kind, byteSize, reason, seen] {
                    self->quarantineCompressedOriginal(path, kind, byteSize, reason, seen)
                        .then([taken](Status status) { taken.finish(std::move(status)); })
                        .onCanceled([taken, path] { taken.finish(notTakenError(path)); });
                },
                Qt::QueuedConnection);
            return taken.future();
        });
    // The error handler holds the state weakly: when it is gone it does nothing.
    const QPointer<AppState> weak(this);
    m_compression->setOnError([weak](const QString &message) {
        if (weak)
            weak->showCompressionError(message);
    });
    connect(m_compression.get(), &compress::CompressionController::changed, this, &AppState::changed);
}

QFuture<Status> AppState::quarantineCompressedOriginal(const QString &path, core::MediaKind kind, int64_t byteSize,
                                                       const QString &reason, const platform::FileIdentity &seen)
{
    const platform::FileFacts facts = platform::readFileFacts(path);
    core::MediaItem item;
    item.path = path;
    item.kind = kind;
    item.byteSize = byteSize;
    item.createdAt = facts.createdAt;
    item.modifiedAt = facts.modifiedAt;
    item.identity = seen;

    auto made = std::make_shared<QList<QuarantineRecord>>();
    core::QuarantineStore *store = m_store.get();
    std::function<QFuture<Status>()> attempt = [store, item, reason, made] {
        return store->quarantineItemsAsync({item}, reason, std::nullopt, core::QuarantineSource::compressed)
            .then([made, path = item.path](platform::Result<QList<QuarantineRecord>> records) -> Status {
                if (!records.ok())
                    return records.error();
                // The store passes over a file it already holds: that is no success of the
                // engine's, whose original would then be treated as gone.
                if (records.value().isEmpty())
                    return notTakenError(path);
                *made = records.value();
                return {};
            });
    };
    Deferred<Status> done;
    withFolderAccess<Status>({path}, attempt).then(this, [this, made, done](Status status) {
        if (status.ok() && !made->isEmpty()) {
            publishQuarantine(m_quarantine + *made);
            syncQuarantineFolderAccess();
        }
        done.finish(std::move(status));
    });
    return done.future();
}

void AppState::showCompressionError(const QString &message)
{
    setLastError(message);
}

} // namespace vellomar::app
