/*
 * Builds the folder list with its pause, resume and add buttons, and keeps it in step with the
 * controller. Clicks go to FileRulesController, and the handlers here leave the display alone; the
 * foldersChanged signal leads back to showFolders(), which reads the whole state again. The rows
 * are held in both m_rows and m_rowsByID, and syncRows() updates the two together.
 */
#include "filerules/screens/FoldersSection.h"

#include "core/files/FolderChoosers.h"
#include "filerules/FileRulesController.h"
#include "filerules/screens/FileRulesCard.h"
#include "filerules/screens/FolderRow.h"
#include "filerules/screens/ListRowParts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vellomar::filerules::screens {

FoldersSection::FoldersSection(FileRulesController &rules, QWidget *parent)
    : QWidget(parent),
      m_rules(rules),
      m_pauseAll(makeTextButton(QStringLiteral("Pause all"), QStringLiteral("fileRulesPauseAll"), this)),
      m_resumeAll(makeTextButton(QStringLiteral("Resume all"), QStringLiteral("fileRulesResumeAll"), this)),
      m_rows(new QVBoxLayout)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto *header = new QHBoxLayout;
    header->addWidget(makeHeadline(QStringLiteral("Folders"), this));
    header->addStretch();
    header->addWidget(m_pauseAll);
    header->addWidget(m_resumeAll);
    auto *add = makeTextButton(QStringLiteral("Add"), QStringLiteral("fileRulesAddFolder"), this);
    header->addWidget(add);
    layout->addLayout(header);
    // Only folder rows may go into m_rows: syncRows() compares a row's place in this layout with
    // its index in the folder list, so a header or stretch in front would put rows out of place.
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(8);
    layout->addLayout(m_rows);

    connect(m_pauseAll, &QPushButton::clicked, this, [this] { m_rules.setAllFoldersPaused(true); });
    connect(m_resumeAll, &QPushButton::clicked, this, [this] { m_rules.setAllFoldersPaused(false); });
    connect(add, &QPushButton::clicked, this, &FoldersSection::addWatchedFolder);
    connect(&rules, &FileRulesController::foldersChanged, this, &FoldersSection::showFolders);
    // The signal reports only later changes, so the folders already present are shown here.
    showFolders();
}

void FoldersSection::showFolders()
{
    const bool allPaused = m_rules.allFoldersPaused();
    m_pauseAll->setVisible(!allPaused);
    m_resumeAll->setVisible(allPaused);
    // A new row gets just its folder id, because syncRows() calls showFolder() on it right after
    // making it, as it does for kept rows.
    syncRows(
        m_rows, m_rowsByID, m_rules.folders(),
        [this](const WatchedFolder &folder) { return new FolderRow(m_rules, folder.id, this); },
        [](FolderRow *row, const WatchedFolder &folder) { row->showFolder(folder); });
}

void FoldersSection::addWatchedFolder()
{
    const QStringList chosen =
        core::chooseFolders(QStringLiteral("Watch"), QStringLiteral("Choose a folder to watch"), false);
    if (!chosen.isEmpty())
        m_rules.addFolder(chosen.first());
}

} // namespace vellomar::filerules::screens
