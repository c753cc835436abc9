#pragma once

#include "core/QuarantineRecord.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <cstdint>

class QWidget;

namespace vellomar::quarantine {

// What a permanent deletion would erase: asked about once before quarantined files go for
// good, since there is no way back. Files moved into a folder of the user's stay quarantined,
// and a person may well take them for rescued, so the question says where they are.
struct DeletionSubject {
    qsizetype count = 0;
    // The bytes still on disk among them.
    int64_t bytes = 0;
    // The file's name when there is one.
    QString name;
    // The folder of each file kept outside every Quarantine folder, once per file.
    QStringList outsideFolders;

    friend bool operator==(const DeletionSubject &, const DeletionSubject &) = default;
};

// The subject of deleting `records`: files already gone erase nothing and lie nowhere; a file
// lies outside when no folder of `quarantineFolders` holds it.
[[nodiscard]] DeletionSubject deletionSubject(const QList<core::QuarantineRecord> &records, const QSet<QUuid> &missing,
                                              const QStringList &quarantineFolders);

// "Delete “IMG_1.jpg” permanently?", "Delete 3 files permanently?".
[[nodiscard]] QString deletionQuestion(const DeletionSubject &subject);
// "1.2 MB will be erased. This cannot be undone.", and where the files outside the Quarantine
// folder are (the folder holding most of them, home folders as "~/…").
[[nodiscard]] QString deletionDetail(const DeletionSubject &subject);
// Shows the question as a window-modal box, Cancel the default; true when the user chose "Delete".
[[nodiscard]] bool askToDeletePermanently(QWidget *parent, const DeletionSubject &subject);

} // namespace vellomar::quarantine
