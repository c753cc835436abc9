#pragma once

// The store's open batch of bulk restores (QuarantineStoreBatch.cpp); internal to the store.

#include "core/quarantine/QuarantineStore.h"
#include "platform/FolderLock.h"

#include <QElapsedTimer>
#include <QHash>

namespace vellomar::core {

// The manifest as it will stand once written, held with the folder lock while a batch is open.
struct QuarantineStore::OpenBatch {
    explicit OpenBatch(const QString &homePath) : lock(homePath) {}

    platform::FolderLock lock;
    QList<QuarantineRecord> records;
    QHash<QUuid, qsizetype> positions;
    QSet<QUuid> left;
    // Written down beside the manifest (each leaving record, moved or about to move).
    QList<PendingChange> pending;
    QSet<QUuid> noted;
    QElapsedTimer age;
    // The store folders, resolved once: they change only with the preferences, not during a run.
    QStringList storeFolders;
};

} // namespace vellomar::core
