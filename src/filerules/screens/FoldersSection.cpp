#include "filerules/screens/FoldersSection.h"

#include "core/quarantine/FolderChoosers.h"
#include "filerules/FileRuleTexts.h"
#include "filerules/FileRulesController.h"
#include "filerules/FileRulePaths.h"
#include "filerules/screens/FileRulesCard.h"
#include "filerules/screens/ListRowParts.h"
#include "ui/SectionHelpSheet.h"
#include "ui/SymbolIcons.h"
#include "ui/Theme.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vellomar::filerules::screens {
namespace {

QWidget *makeFolderRow(FileRulesController &rules, const WatchedFolder &folder, QWidget *parent)
{
    auto *row = new FileRulesCard(FileRulesCard::Style::row, parent);
    const QString suffix = identifierSuffix(folder.id);
    const QString name = displayName(folder.path);
    auto *probe = new ui::UITestProbe(QStringLiteral("fileWatchedFolderRow"), row);
    probe->setAccessibleDescription(name);
    probe->setProperty("accessibilityValue", name);

    auto *top = new QHBoxLayout;
    auto *enabled = new QCheckBox(row);
    enabled->setChecked(folder.isEnabled);
    enabled->setAccessibleName(name);
    auto *labels = new QVBoxLayout;
    labels->setSpacing(2);
    auto *title = new QLabel(name, row);
    title->setFont(ui::textStyleFont(ui::TextStyle::body, QFont::DemiBold));
    auto *path = new QLabel(homeRelativePath(folder.path, core::realHomeDirectoryPath()), row);
    path->setObjectName(QStringLiteral("fileFolderPath-") + suffix);
    path->setFont(ui::textStyleFont(ui::TextStyle::caption2));
    ui::applySecondaryColor(path);
    labels->addWidget(title);
    labels->addWidget(path);
    top->addWidget(enabled);
    top->addLayout(labels, 1);
    top->addSpacing(8);
    if (folder.id != kDownloadsFolderID) {
        auto *remove = makeFlatButton(QString(), QStringLiteral("fileFolderRemove-") + suffix, row);
        remove->setIcon(ui::symbolIcon(QStringLiteral("trash")));
        remove->setAccessibleName(QStringLiteral("Remove"));
        QObject::connect(remove, &QPushButton::clicked, row, [&rules, id = folder.id] { rules.removeFolder(id); });
        top->addWidget(remove);
    }
    row->content()->addLayout(top);

    auto *subfolders = makeToggle(QStringLiteral("Include subfolders"), QStringLiteral("fileFolderIncludeSubfolders-") + suffix, row);
    subfolders->setChecked(folder.includeSubfolders);
    auto *pause = makeToggle(QStringLiteral("Pause"), QStringLiteral("fileFolderPause-") + suffix, row);
    pause->setChecked(folder.isPaused);
    row->content()->addWidget(subfolders);
    row->content()->addWidget(pause);

    // Each change goes to the controller after the click; the rows are then built anew.
    const QUuid id = folder.id;
    QObject::connect(enabled, &QCheckBox::toggled, row, [&rules, id](bool on) { rules.setFolderEnabled(id, on); });
    QObject::connect(subfolders, &QCheckBox::toggled, row,
                     [&rules, id](bool on) { rules.setFolderIncludesSubfolders(id, on); });
    QObject::connect(pause, &QCheckBox::toggled, row, [&rules, id](bool on) { rules.setFolderPaused(id, on); });
    return row;
}

} // namespace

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
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(8);
    layout->addLayout(m_rows);

    connect(m_pauseAll, &QPushButton::clicked, this, [this] { m_rules.setAllFoldersPaused(true); });
    connect(m_resumeAll, &QPushButton::clicked, this, [this] { m_rules.setAllFoldersPaused(false); });
    connect(add, &QPushButton::clicked, this, &FoldersSection::addWatchedFolder);
    connect(&rules, &FileRulesController::foldersChanged, this, &FoldersSection::rebuild);
    rebuild();
}

void FoldersSection::rebuild()
{
    const bool allPaused = m_rules.allFoldersPaused();
    m_pauseAll->setVisible(!allPaused);
    m_resumeAll->setVisible(allPaused);
    clearLayout(m_rows);
    for (const WatchedFolder &folder : m_rules.folders())
        showRow(m_rows, makeFolderRow(m_rules, folder, this));
}

void FoldersSection::addWatchedFolder()
{
    const QStringList chosen =
        core::chooseFolders(QStringLiteral("Watch"), QStringLiteral("Choose a folder to watch"), false);
    if (!chosen.isEmpty())
        m_rules.addFolder(chosen.first());
}

} // namespace vellomar::filerules::screens
