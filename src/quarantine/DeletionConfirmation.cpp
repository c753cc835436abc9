/*
 * Gathers what a permanent deletion would erase, words it and asks the user. deletionSubject
 * reduces the records to a count, a byte total and the outside folders; the question and detail
 * texts are built from that summary alone, and the message box shows both. Nothing is deleted
 * here: the caller gets only the answer.
 */
#include "quarantine/DeletionConfirmation.h"

#include "core/files/QuarantineManifest.h"
#include "platform/ByteCountText.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>

namespace vellomar::quarantine {
namespace {

// The added slash makes this a match on whole folder names: "/a/Q" holds "/a/Q/x.jpg" but not
// "/a/Q2/x.jpg". Both paths must be cleaned already, as the comparison is purely textual.
bool holds(const QString &folder, const QString &path)
{
    return !folder.isEmpty() && path.startsWith(folder + QLatin1Char('/'));
}

// Where the files outside are: the folder that holds the most of them (the first by name on a
// tie, so the text never changes from one asking to the next), and how many other folders.
QString outsidePlace(const QStringList &folders)
{
    // Needs at least one folder, which deletionDetail ensures by returning early when there are
    // none. A folder listed once per file ends up with its file count.
    QHash<QString, qsizetype> filesIn;
    for (const QString &folder : folders)
        ++filesIn[folder];
    QString most;
    // QHash has no stable order, so the name decides ties: two files in /b, two in /a and one in
    // /c give "/a and 2 other folders".
    for (auto it = filesIn.cbegin(); it != filesIn.cend(); ++it)
        if (most.isEmpty() || it.value() > filesIn.value(most) || (it.value() == filesIn.value(most) && it.key() < most))
            most = it.key();
    const QString shown = core::tildeAbbreviatedPath(most);
    const qsizetype others = filesIn.size() - 1;
    if (others == 0)
        return shown;
    return others == 1 ? QStringLiteral("%1 and 1 other folder").arg(shown)
                       : QStringLiteral("%1 and %2 other folders").arg(shown).arg(others);
}

} // namespace

DeletionSubject deletionSubject(const QList<core::QuarantineRecord> &records, const QSet<QUuid> &missing,
                                const QStringList &quarantineFolders)
{
    // Cleaning drops trailing slashes and resolves "..", so that the prefix test in holds() works.
    QStringList folders;
    for (const QString &folder : quarantineFolders)
        if (!folder.isEmpty())
            folders.append(QDir::cleanPath(folder));
    DeletionSubject subject;
    // Missing files still count here, though they add no bytes and no folder below: three records
    // with one missing give a count of 3 and the bytes of two.
    subject.count = records.size();
    if (records.size() == 1)
        subject.name = records.first().fileName;
    for (const core::QuarantineRecord &record : records) {
        if (missing.contains(record.id))
            continue;
        subject.bytes += record.byteSize;
        const QString path = QDir::cleanPath(record.quarantinePath);
        if (std::none_of(folders.cbegin(), folders.cend(), [&path](const QString &folder) { return holds(folder, path); }))
            subject.outsideFolders.append(QFileInfo(path).absolutePath());
    }
    return subject;
}

QString deletionQuestion(const DeletionSubject &subject)
{
    // A single record with an empty name falls through to the counted wording.
    if (subject.count == 1 && !subject.name.isEmpty())
        return QStringLiteral("Delete \u201C%1\u201D permanently?").arg(subject.name);
    return subject.count == 1 ? QStringLiteral("Delete 1 file permanently?")
                              : QStringLiteral("Delete %1 files permanently?").arg(subject.count);
}

QString deletionDetail(const DeletionSubject &subject)
{
    QString text = QStringLiteral("%1 will be erased. This cannot be undone.").arg(platform::formatByteCount(subject.bytes));
    const qsizetype outside = subject.outsideFolders.size();
    if (outside == 0)
        return text;
    const QString place = outsidePlace(subject.outsideFolders);
    // "1 of them" would read wrongly when the only file is the one outside, so that case has its
    // own sentence.
    if (subject.count == 1)
        text += QStringLiteral("\nIt is kept outside the Quarantine folder, in %1.").arg(place);
    else if (outside == 1)
        text += QStringLiteral("\n1 of them is kept outside the Quarantine folder, in %1.").arg(place);
    else
        text += QStringLiteral("\n%1 of them are kept outside the Quarantine folder, in %2.").arg(outside).arg(place);
    return text;
}

bool askToDeletePermanently(QWidget *parent, const DeletionSubject &subject)
{
    QMessageBox box(parent);
    box.setObjectName(QStringLiteral("quarantineDeleteConfirmation"));
    box.setIcon(QMessageBox::Warning);
    box.setText(deletionQuestion(subject));
    box.setInformativeText(deletionDetail(subject));
    QPushButton *remove = box.addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
    QPushButton *cancel = box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(cancel);
    // Escape and closing the box count as Cancel, so neither can delete.
    box.setEscapeButton(cancel);
    box.exec();
    // Compared by button, since only a click on Delete may give true.
    return box.clickedButton() == remove;
}

} // namespace vellomar::quarantine
