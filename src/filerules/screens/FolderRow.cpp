/*
 * Shows one watched folder as a row and sends each change the user makes to the rules controller
 * under that folder's id. The constructor builds and wires the controls, and showFolder then fills
 * in name, path and switch states; until it runs, the row is blank. The row keeps no copy of the
 * folder, so it can be redrawn at any time with newer values.
 */
#include "filerules/screens/FolderRow.h"

#include "core/files/FolderChoosers.h"
#include "filerules/FileRulePaths.h"
#include "filerules/FileRuleTexts.h"
#include "filerules/FileRulesController.h"
#include "filerules/screens/ListRowParts.h"
#include "ui/ElidedLabel.h"
#include "ui/SectionHelpSheet.h"
#include "ui/SymbolIcons.h"
#include "ui/Theme.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace vellomar::filerules::screens {

FolderRow::FolderRow(FileRulesController &rules, const QUuid &id, QWidget *parent)
    : FileRulesCard(Style::row, parent),
      m_probe(new ui::UITestProbe(QStringLiteral("fileWatchedFolderRow"), this)),
      m_enabled(new QCheckBox(this)),
      m_name(new ui::ElidedLabel(this)),
      m_path(new ui::ElidedLabel(this)),
      m_subfolders(makeToggle(QStringLiteral("Include subfolders"),
                              QStringLiteral("fileFolderIncludeSubfolders-") + identifierSuffix(id), this)),
      m_pause(makeToggle(QStringLiteral("Pause"), QStringLiteral("fileFolderPause-") + identifierSuffix(id), this))
{
    // This box has no text because the name label stands beside it; showFolder gives it the
    // folder's name for screen readers.
    m_enabled->setFocusPolicy(Qt::StrongFocus);
    m_name->setFont(ui::textStyleFont(ui::TextStyle::body, QFont::DemiBold));
    m_name->setElideMode(Qt::ElideRight);
    m_path->setObjectName(QStringLiteral("fileFolderPath-") + identifierSuffix(id));
    m_path->setFont(ui::textStyleFont(ui::TextStyle::caption2));
    ui::applyTertiaryColor(m_path);

    auto *top = new QHBoxLayout;
    auto *labels = new QVBoxLayout;
    labels->setSpacing(2);
    labels->addWidget(m_name);
    labels->addWidget(m_path);
    top->addWidget(m_enabled);
    top->addLayout(labels, 1);
    top->addSpacing(8);
    // The Downloads folder gets no Remove button; its row can only switch it off or pause it.
    if (id != kDownloadsFolderID) {
        auto *remove = makeFlatButton(QString(), QStringLiteral("fileFolderRemove-") + identifierSuffix(id), this);
        remove->setIcon(ui::symbolIcon(QStringLiteral("trash")));
        remove->setAccessibleName(QStringLiteral("Remove"));
        // The id is captured by value because the constructor's reference may be gone by the time
        // of the click. The controller is captured by reference and must outlive the row.
        connect(remove, &QPushButton::clicked, this, [&rules, id] { rules.removeFolder(id); });
        top->addWidget(remove);
    }
    content()->addLayout(top);
    content()->addWidget(m_subfolders);
    content()->addWidget(m_pause);

    connect(m_enabled, &QCheckBox::toggled, this, [&rules, id](bool on) { rules.setFolderEnabled(id, on); });
    connect(m_subfolders, &QCheckBox::toggled, this, [&rules, id](bool on) { rules.setFolderIncludesSubfolders(id, on); });
    connect(m_pause, &QCheckBox::toggled, this, [&rules, id](bool on) { rules.setFolderPaused(id, on); });
}

// The folder must be the one whose id the constructor received. Nothing here compares them, and
// with another folder the switches would show one folder and change a different one.
void FolderRow::showFolder(const WatchedFolder &folder)
{
    const QString name = displayName(folder.path);
    m_probe->setAccessibleDescription(name);
    m_probe->setProperty("accessibilityValue", name);
    m_enabled->setAccessibleName(name);
    m_name->setFullText(name);
    m_path->setFullText(homeRelativePath(folder.path, core::realHomeDirectoryPath()));
    // Setting the boxes directly would send toggled, and drawing an enabled folder over an
    // unchecked box would then call setFolderEnabled as if the user had clicked.
    showChecked(m_enabled, folder.isEnabled);
    showChecked(m_subfolders, folder.includeSubfolders);
    showChecked(m_pause, folder.isPaused);
}

} // namespace vellomar::filerules::screens
