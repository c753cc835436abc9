/*
 * Carries out the commands offered for a single quarantined record and builds the menu that lists
 * them. A command that changes or opens a record first asks stillListed, since the row, pane or
 * menu behind it can outlast the record; a record that has left produces a message in AppState's
 * last error and nothing else happens. Past that gate the work is handed to AppState, to the
 * guarded opener or to the file manager. Permanent deletion also needs a yes from the installed
 * confirmation. The menu's items call these same methods, so both routes meet the same checks.
 */
#include "quarantine/QuarantineRecordActions.h"

#include "core/files/FolderChoosers.h"
#include "core/files/QuarantineManifest.h"
#include "core/quarantine/QuarantineStore.h"
#include "state/AppState.h"
#include "ui/FileOpeningGuard.h"
#include "ui/RevealInFileManager.h"

#include <QMenu>

#include <algorithm>

namespace vellomar::quarantine {

bool QuarantineRecordActions::swapAllowed(const core::QuarantineRecord &record)
{
    return record.source == core::QuarantineSource::duplicates && core::fileExists(record);
}

bool QuarantineRecordActions::hasOwnFolder(const core::QuarantineRecord &record)
{
    // An empty path counts the same as no path at all.
    return record.storedFolderPath && !record.storedFolderPath->isEmpty();
}

QString QuarantineRecordActions::noLongerInQuarantine(const QString &fileName)
{
    return QStringLiteral("\u201C%1\u201D is no longer in the Quarantine.").arg(fileName);
}

bool QuarantineRecordActions::stillListed(const core::QuarantineRecord &record) const
{
    // An installed test replaces the search of AppState's list entirely. Both go by identifier, so
    // a copy whose other fields are out of date still counts as listed.
    const bool listed = m_listed ? m_listed(record.id)
                                 : std::any_of(m_state.quarantine().cbegin(), m_state.quarantine().cend(),
                                               [&record](const core::QuarantineRecord &r) { return r.id == record.id; });
    // The message is set here, so callers only have to return on false.
    if (!listed)
        m_state.setLastError(noLongerInQuarantine(record.fileName));
    return listed;
}

bool QuarantineRecordActions::isMissing(const core::QuarantineRecord &record) const
{
    return m_state.missingQuarantineIDs().contains(record.id);
}

void QuarantineRecordActions::open(const core::QuarantineRecord &record) const
{
    if (!stillListed(record))
        return;
    // The result is the text of a refusal; an empty one leaves the last error untouched.
    const QString refusal = ui::openFileIfSafe(record.quarantinePath, record.fileName);
    if (!refusal.isEmpty())
        m_state.setLastError(refusal);
}

void QuarantineRecordActions::restore(const core::QuarantineRecord &record) const
{
    if (!stillListed(record))
        return;
    (void)m_state.restore(record);
}

void QuarantineRecordActions::swapWithKeeper(const core::QuarantineRecord &record) const
{
    if (!stillListed(record))
        return;
    (void)m_state.swapWithKeeper(record);
}

DeletionSubject QuarantineRecordActions::deletionSubjectOf(const QList<core::QuarantineRecord> &records) const
{
    // Vellomar's own folder and the one chosen in Settings; a folder files were moved to with
    // "Move to Folder…" is the user's, not the Quarantine's.
    return deletionSubject(records, m_state.missingQuarantineIDs(),
                           {m_state.quarantineStore().homePath(), m_state.quarantineFolderPath().value_or(QString())});
}

// The conditions run left to right and stop at the first that fails: a record already gone raises
// no question, and with no confirmation installed nothing is deleted.
void QuarantineRecordActions::deletePermanently(const core::QuarantineRecord &record) const
{
    // Asked again after the question: a bulk run may have taken the record while it was open.
    if (!stillListed(record) || !m_confirm || !m_confirm(deletionSubjectOf({record})) || !stillListed(record))
        return;
    (void)m_state.deletePermanently(record);
}

void QuarantineRecordActions::forget(const core::QuarantineRecord &record) const
{
    if (!stillListed(record))
        return;
    (void)m_state.forgetRecords({record.id});
}

void QuarantineRecordActions::revealStored(const core::QuarantineRecord &record) const
{
    reveal(record.quarantinePath);
}

void QuarantineRecordActions::revealKeeper(const core::QuarantineRecord &record) const
{
    // A record without a keeper path has nothing to show, so the call does nothing.
    if (record.keeperPath)
        reveal(*record.keeperPath);
}

void QuarantineRecordActions::reveal(const QString &path) const
{
    if (const platform::Status shown = ui::revealInFileManager(path); !shown.ok())
        m_state.setLastError(shown.error().message);
}

void QuarantineRecordActions::moveBackToOwnFolder(const core::QuarantineRecord &record) const
{
    if (!stillListed(record))
        return;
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
    // The items run after this call has returned, when the caller's record may be gone, so each
    // one captures this copy by value. They also hold this object's pointer, so it must outlive
    // the menu's actions.
    const core::QuarantineRecord copy = record;
    menu.addAction(QStringLiteral("Open with Default App"), [this, copy] { open(copy); });
    // These two helpers capture by reference because they are called only before this function
    // returns.
    const auto addRestore = [&] { menu.addAction(QStringLiteral("Restore"), [this, copy] { restore(copy); }); };
    const auto addSwap = [&] {
        if (swapAllowed(copy))
            menu.addAction(QStringLiteral("Keep this instead"), [this, copy] { swapWithKeeper(copy); });
    };
    // The context menu puts the select toggle and "Restore" before the swap; the
    // "More actions" menu offers the swap first.
    if (toggle) {
        // The callback decides the layout, not the title. With one, a swappable record gets Open,
        // toggle, Restore, Keep this instead; without one, Open, Keep this instead, Restore.
        menu.addAction(toggleTitle, std::move(toggle));
        addRestore();
        addSwap();
    } else {
        addSwap();
        addRestore();
    }
    menu.addSeparator();
    // Checked before the folder chooser opens, so nobody is asked to pick a folder for a record
    // that has already left.
    menu.addAction(QStringLiteral("Move to Folder\u2026"), [this, copy] {
        if (stillListed(copy))
            chooseMoveDestination({copy.id});
    });
    if (hasOwnFolder(copy)) {
        menu.addAction(QStringLiteral("Show Where It\u2019s Stored"), [this, copy] { revealStored(copy); });
        menu.addAction(QStringLiteral("Move Back to Vellomar\u2019s Folder"),
                       [this, copy] { moveBackToOwnFolder(copy); });
    }
    menu.addSeparator();
    QAction *remove = menu.addAction(QStringLiteral("Delete Permanently"), [this, copy] { deletePermanently(copy); });
    // The object name lets the action be found without relying on its visible text.
    remove->setObjectName(QStringLiteral("quarantineDeletePermanentlyAction"));
}

} // namespace vellomar::quarantine
