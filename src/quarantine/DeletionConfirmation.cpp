#include "quarantine/DeletionConfirmation.h"

#include "platform/ByteCountText.h"

#include <QMessageBox>
#include <QPushButton>

namespace vellomar::quarantine {

QString deletionQuestion(qsizetype count)
{
    return count == 1 ? QStringLiteral("Delete 1 file permanently?")
                      : QStringLiteral("Delete %1 files permanently?").arg(count);
}

QString deletionDetail(int64_t bytes)
{
    return QStringLiteral("%1 will be erased. This cannot be undone.").arg(platform::formatByteCount(bytes));
}

bool askToDeletePermanently(QWidget *parent, qsizetype count, int64_t bytes)
{
    QMessageBox box(parent);
    box.setObjectName(QStringLiteral("quarantineDeleteConfirmation"));
    box.setIcon(QMessageBox::Warning);
    box.setText(deletionQuestion(count));
    box.setInformativeText(deletionDetail(bytes));
    QPushButton *remove = box.addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
    QPushButton *cancel = box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == remove;
}

} // namespace vellomar::quarantine
