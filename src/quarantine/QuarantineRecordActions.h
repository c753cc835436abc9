#pragma once

#include "core/QuarantineRecord.h"
#include "quarantine/DeletionConfirmation.h"

#include <QSet>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <functional>

class QMenu;
class QWidget;

namespace vellomar::app {
class AppState;
}

namespace vellomar::quarantine {

// What one record offers, and the work behind every per-record control of the Quarantine
// screen (list rows, the detail pane, the "More actions" and context menus, the path links).
// File work goes to AppState, which reports failures through its lastError; the actions
// return at once. `state` must outlive the object. Main thread.
class QuarantineRecordActions final {
public:
    // Asked before files are erased for good, with what would be erased; true goes ahead.
    using DeletionConfirmation = std::function<bool(const DeletionSubject &subject)>;

    explicit QuarantineRecordActions(app::AppState &state) : m_state(state) {}

    // Who answers "Delete “<name>” permanently?"; without one every deletion is refused, so a
    // stray click can never erase the only copy of a file unasked.
    void setDeletionConfirmation(DeletionConfirmation confirmation) { m_confirm = std::move(confirmation); }

    // Whether a record is still in the Quarantine; without one, whether AppState lists it.
    using ListedTest = std::function<bool(const QUuid &id)>;
    void setListedTest(ListedTest listed) { m_listed = std::move(listed); }
    // The message of an action on a record that has left.
    [[nodiscard]] static QString noLongerInQuarantine(const QString &fileName);

    // The kept copy exists and the record is a duplicate: "Keep this instead" is offered.
    [[nodiscard]] static bool swapAllowed(const core::QuarantineRecord &record);
    // The file lies in a folder the user chose rather than Vellomar's own.
    [[nodiscard]] static bool hasOwnFolder(const core::QuarantineRecord &record);

    [[nodiscard]] app::AppState &state() const { return m_state; }
    [[nodiscard]] bool isMissing(const core::QuarantineRecord &record) const;
    // What deleting `records` would erase, and where.
    [[nodiscard]] DeletionSubject deletionSubjectOf(const QList<core::QuarantineRecord> &records) const;

    // Opens the stored file with its default application; a program or launcher is refused
    // with a message instead.
    void open(const core::QuarantineRecord &record) const;
    void restore(const core::QuarantineRecord &record) const;
    void swapWithKeeper(const core::QuarantineRecord &record) const;
    // Asks first; the file stays when the answer is no.
    void deletePermanently(const core::QuarantineRecord &record) const;
    // Forgets the row of a file that is gone; no file is touched.
    void forget(const core::QuarantineRecord &record) const;
    void revealStored(const core::QuarantineRecord &record) const;
    void revealKeeper(const core::QuarantineRecord &record) const;
    // Moves the file back into the store's own folder, as a bulk move.
    void moveBackToOwnFolder(const core::QuarantineRecord &record) const;
    // Asks for a folder ("Move Here") and moves the files of `ids` there; nothing when the
    // set is empty or the chooser is cancelled.
    void chooseMoveDestination(const QSet<QUuid> &ids) const;

    // The record's menu: "Open with Default App", the select toggle when `toggleTitle` is given,
    // "Restore" (and "Keep this instead" when allowed), the storage items and
    // "Delete Permanently". Every item acts on a copy of `record` taken now.
    void populateMenu(QMenu &menu, const core::QuarantineRecord &record, const QString &toggleTitle = {},
                      std::function<void()> toggle = {}) const;

private:
    // Shows `path` in the file manager; a failure goes to lastError.
    void reveal(const QString &path) const;
    // False, after saying so, when the record has left the Quarantine (a row or pane can
    // still show it for a moment, and a question can be open while it goes).
    [[nodiscard]] bool stillListed(const core::QuarantineRecord &record) const;

    app::AppState &m_state;
    DeletionConfirmation m_confirm;
    ListedTest m_listed;
};

} // namespace vellomar::quarantine
