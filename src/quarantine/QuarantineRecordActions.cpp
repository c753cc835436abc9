#include "quarantine/QuarantineRecordActions.h"

#include "core/files/FolderChoosers.h"
#include "core/files/QuarantineManifest.h"
#include "core/quarantine/QuarantineStore.h"
#include "state/AppState.h"
#include "ui/FileOpeningGuard.h"
#include "ui/RevealInFileManager.h"

#include <QMenu>

namespace vellomar::quarantine {

bool QuarantineRecordActions::swapAllowed(const core::QuarantineRecord &record)
{
    return record.source == core::QuarantineSource::duplicates && core::fileExists(record);
}

bool QuarantineRecordActions::hasOwnFolder(const core::QuarantineRecord &record)
{
    return record.storedFolderPath && !record.storedFolderPath->isEmpty();
}

bool QuarantineRecordActions::isMissing(const core::QuarantineRecord &record) const
{
    return m_state.missingQuarantineIDs().contains(record.id);
}

void QuarantineRecordActions::open(const core::QuarantineRecord &record) const
{
    const QString refusal = ui::openFileIfSafe(record.quarantinePath, record.fileName);
    if (!refusal.isEmpty())
        m_state.setLastError(refusal);
}

void QuarantineRecordActions::restore(const core::QuarantineRecord &record) const
{
    (void)m_state.restore(record);
}

void QuarantineRecordActions::swapWithKeeper(const core::QuarantineRecord &record) const
{
    (void)m_state.swapWithKeeper(record);
}

DeletionSubject QuarantineRecordActions::deletionSubjectOf(const QList<core::QuarantineRecord> &records) const
{
    // Vellomar's own folder and the one chosen in Settings; a folder files were moved to with
    // "Move to Folder…" is the user's, not the Quarantine's.
    return deletionSubject(records, m_state.missingQuarantineIDs(),
                           {m_state.quarantineStore().homePath(), m_state.quarantineFolderPath().value_or(QString())});
}

void QuarantineRecordActions::deletePermanently(const core::QuarantineRecord &record) const
{
    if (!m_confirm || !m_confirm(deletionSubjectOf({record})))
        return;
    (void)m_state.deletePermanently(record);
}

void QuarantineRecordActions::forget(const core::QuarantineRecord &record) const
{
    (void)m_state.forgetRecords({record.id});
}

void QuarantineRecordActions::revealStored(const core::QuarantineRecord &record) const
{
    ui::revealInFileManager(record.quarantinePath);
}

void QuarantineRecordActions::revealKeeper(const core::QuarantineRecord &record) const
{
    if (record.keeperPath)
        ui::revealInFileManager(*record.keeperPath);
}

void QuarantineRecordActions::moveBackToOwnFolder(const core::QuarantineRecord &record) const
{
    (void)m_state.moveQuarantinedFiles({record.id}, m_state.quarantineStore().homePath());
}

void QuarantineRecordActions::chooseMoveDestination(const QSet<QUuid> &ids) const
{
    if (ids.isEmpty())
        return;
    const std::optional<QString> folder =
        core::chooseFolder(QStringLiteral("Move Here"),
                           QStringLiteral("Choose or create a folder to keep these quarantined files in"),
                           m_state.quarantineFolderPath());
    if (!folder)
        return;
    (void)m_state.moveQuarantinedFiles(ids, *folder);
}

void QuarantineRecordActions::populateMenu(QMenu &menu, const core::QuarantineRecord &record,
                                           const QString &toggleTitle, std::function<void()> toggle) const
{
    const core::QuarantineRecord copy = record;
    menu.addAction(QStringLiteral("Open with Default App"), [this, copy] { open(copy); });
    const auto addRestore = [&] { menu.addAction(QStringLiteral("Restore"), [this, copy] { restore(copy); }); };
    const auto addSwap = [&] {
        if (swapAllowed(copy))
            menu.addAction(QStringLiteral("Keep this instead"), [this, copy] { swapWithKeeper(copy); });
    };
    // The context menu puts the select toggle and "Restore" before the swap; the
    // "More actions" menu offers the swap first.
    if (toggle) {
        menu.addAction(toggleTitle, std::move(toggle));
        addRestore();
        addSwap();
    } else {
        addSwap();
        addRestore();
    }
    menu.addSeparator();
    menu.addAction(QStringLiteral("Move to Folder\u2026"), [this, copy] { chooseMoveDestination({copy.id}); });
    if (hasOwnFolder(copy)) {
        menu.addAction(QStringLiteral("Show Where It\u2019s Stored"), [this, copy] { revealStored(copy); });
        menu.addAction(QStringLiteral("Move Back to Vellomar\u2019s Folder"),
                       [this, copy] { moveBackToOwnFolder(copy); });
    }
    menu.addSeparator();
    QAction *remove = menu.addAction(QStringLiteral("Delete Permanently"), [this, copy] { deletePermanently(copy); });
    remove->setObjectName(QStringLiteral("quarantineDeletePermanentlyAction"));
}

} // namespace vellomar::quarantine
