/*
 * Edits one file rule in a modal dialog. The constructor fills the widgets from the rule, and
 * until Save the edits live only in the sheet: editedRule() builds a fresh rule from it, save()
 * hands that to the controller and closes, and Cancel closes without writing. Each condition row
 * holds its own draft; folder choices are kept in m_selectedFolderIDs, because their check boxes
 * are rebuilt while the sheet is open. Changing the action shows or hides fields but keeps their
 * contents, and editedRule() reads only those the chosen action uses.
 */
#include "filerules/screens/FileRuleEditorSheet.h"

#include "core/files/FolderChoosers.h"
#include "filerules/FileRulePaths.h"
#include "filerules/FileRuleTexts.h"
#include "filerules/FileRulesController.h"
#include "filerules/screens/ConditionRow.h"
#include "filerules/screens/FileRulesCard.h"
#include "filerules/screens/ListRowParts.h"
#include "filerules/screens/RulesSection.h"
#include "ui/Divider.h"
#include "ui/Theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vellomar::filerules::screens {
namespace {

// Asks actionDestination() about an action with nothing filled in: only whether an answer comes
// back matters, so the model stays the one place that says which kinds have a destination.
bool usesDestination(FileRuleActionKind kind) { return actionDestination(FileRuleAction{kind, {}, {}, {}}).has_value(); }
// This and usesTags() must agree with the switch in editedRule(): a kind that reads the pattern or
// the tags there but is missing here would be saved from a field the user never sees.
bool usesPattern(FileRuleActionKind kind)
{
    return kind == FileRuleActionKind::rename || kind == FileRuleActionKind::sortIntoPattern;
}
bool usesTags(FileRuleActionKind kind)
{
    return kind == FileRuleActionKind::addTags || kind == FileRuleActionKind::removeTags;
}

} // namespace

// Fills the widgets from the rule, adds a row for each condition, and connects the sheet's own
// signals last, so that the filling sets off no handler. For that reason rebuildFolderToggles()
// and showActionFields() are called by hand at the end, to bring the visible fields in line with
// the values.
FileRuleEditorSheet::FileRuleEditorSheet(FileRulesController &rules, const FileRule &rule, QWidget *parent)
    : QDialog(parent), m_rules(rules), m_rule(rule)
{
    setObjectName(QStringLiteral("fileRuleEditor"));
    setWindowTitle(QStringLiteral("Edit rule"));
    setWindowModality(Qt::WindowModal);
    setMinimumSize(520, 560);
    for (const QUuid &id : rule.folderIDs)
        m_selectedFolderIDs.insert(id);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, 16, 16, 16);
    auto *title = new QLabel(QStringLiteral("Edit rule"), this);
    title->setFont(ui::textStyleFont(ui::TextStyle::title2, QFont::DemiBold));
    header->addWidget(title);
    header->addStretch();
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setAutoDefault(false);
    auto *saveButton = new QPushButton(QStringLiteral("Save"), this);
    saveButton->setObjectName(QStringLiteral("fileRuleEditorSave"));
    // Enter saves. Cancel, Choose and Add condition turn auto-default off so that they do not take
    // over that key when they have the focus.
    saveButton->setDefault(true);
    saveButton->setStyleSheet(ui::prominentButtonStyleSheet(QStringLiteral("5px 14px")));
    header->addWidget(cancel);
    header->addWidget(saveButton);
    outer->addLayout(header);
    outer->addWidget(ui::makeDivider(this));

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *formWidget = new QWidget(scroll);
    auto *form = new QVBoxLayout(formWidget);
    form->setContentsMargins(16, 16, 16, 16);

    m_name = new QLineEdit(rule.name, formWidget);
    m_name->setObjectName(QStringLiteral("fileRuleEditorName"));
    m_name->setPlaceholderText(QStringLiteral("Name"));
    m_name->setAccessibleName(QStringLiteral("Name"));
    m_enabled = makeToggle(QStringLiteral("Enabled"), QString(), formWidget);
    m_enabled->setChecked(rule.isEnabled);
    m_matchMode = new QComboBox(formWidget);
    m_matchMode->setAccessibleName(QStringLiteral("Match"));
    m_matchMode->addItems({QStringLiteral("All conditions"), QStringLiteral("Any condition")});
    // Index 0 is all and 1 is any, in the order of the items just added; editedRule() reads the
    // index back the same way, so the two must change together.
    m_matchMode->setCurrentIndex(rule.matchMode == FileRuleMatchMode::all ? 0 : 1);
    m_stopAfter = makeToggle(QStringLiteral("Stop after this rule matches"), QStringLiteral("fileRuleEditorStopAfter"), formWidget);
    m_stopAfter->setChecked(rule.stopAfterMatch);
    m_allFolders = makeToggle(QStringLiteral("All watched folders"), QStringLiteral("fileRuleEditorAllFolders"), formWidget);
    // An empty folder list is how a rule says all watched folders, so the toggle starts on for it;
    // editedRule() writes the same empty list when the toggle is on.
    m_allFolders->setChecked(rule.folderIDs.isEmpty());
    m_folderToggles = new QWidget(formWidget);
    new QVBoxLayout(m_folderToggles);
    m_folderToggles->layout()->setContentsMargins(16, 0, 0, 0);

    auto *general = new QFormLayout;
    general->addRow(QStringLiteral("Name"), m_name);
    general->addRow(m_enabled);
    general->addRow(QStringLiteral("Match"), m_matchMode);
    general->addRow(m_stopAfter);
    general->addRow(m_allFolders);
    general->addRow(m_folderToggles);
    form->addLayout(general);

    auto *conditions = new QGroupBox(QStringLiteral("Conditions"), formWidget);
    auto *conditionsLayout = new QVBoxLayout(conditions);
    // The rows get a layout of their own, so that new ones land above the Add condition button.
    m_conditions = new QVBoxLayout;
    conditionsLayout->addLayout(m_conditions);
    auto *add = new QPushButton(QStringLiteral("Add condition"), conditions);
    add->setObjectName(QStringLiteral("fileRuleEditorAddCondition"));
    add->setAutoDefault(false);
    conditionsLayout->addWidget(add, 0, Qt::AlignLeft);
    form->addWidget(conditions);

    // Action fields start from the rule; the ones its kind does not use take the defaults.
    const QString defaultDestination = m_rules.paths().documents + QStringLiteral("/Filed");
    // Without a value for kinds that have no destination; the field then starts with the Filed
    // folder under Documents, ready for a switch to a kind that needs one.
    const auto destination = actionDestination(rule.action);
    const bool hasPattern = usesPattern(rule.action.kind);
    auto *action = new QGroupBox(QStringLiteral("Action"), formWidget);
    auto *actionLayout = new QVBoxLayout(action);
    m_action = new QComboBox(action);
    m_action->setObjectName(QStringLiteral("fileRuleEditorAction"));
    m_action->setAccessibleName(QStringLiteral("Action"));
    // `title` alone would mean the header label declared above, hence the namespace. The kind is
    // stored as item data, and later reads use that instead of the index.
    for (FileRuleActionKind kind : kAllActionKinds)
        m_action->addItem(filerules::title(kind), static_cast<int>(kind));
    m_action->setCurrentIndex(m_action->findData(static_cast<int>(rule.action.kind)));
    actionLayout->addWidget(m_action);
    m_destinationRow = new QWidget(action);
    auto *destinationLayout = new QHBoxLayout(m_destinationRow);
    destinationLayout->setContentsMargins(0, 0, 0, 0);
    m_destination = new QLineEdit(destination.value_or(defaultDestination), m_destinationRow);
    m_destination->setObjectName(QStringLiteral("fileRuleEditorDestination"));
    m_destination->setPlaceholderText(QStringLiteral("Destination"));
    m_destination->setAccessibleName(QStringLiteral("Destination"));
    auto *choose = new QPushButton(QStringLiteral("Choose…"), m_destinationRow);
    choose->setAutoDefault(false);
    destinationLayout->addWidget(m_destination, 1);
    destinationLayout->addWidget(choose);
    actionLayout->addWidget(m_destinationRow);
    m_documentsWarning = new QLabel(
        QStringLiteral("⚠ Saving directly to Documents fills up fast and makes files hard to find. Consider a "
                       "subfolder like ~/Documents/Filed, or use “Sort into folders” with a pattern such as {ext}."),
        action);
    m_documentsWarning->setObjectName(QStringLiteral("fileRuleEditorDocumentsWarning"));
    m_documentsWarning->setFont(ui::textStyleFont(ui::TextStyle::caption));
    m_documentsWarning->setWordWrap(true);
    m_documentsWarning->setStyleSheet(QStringLiteral("color: rgb(255, 149, 0);"));
    actionLayout->addWidget(m_documentsWarning);
    m_patternRow = new QWidget(action);
    auto *patternLayout = new QVBoxLayout(m_patternRow);
    patternLayout->setContentsMargins(0, 0, 0, 0);
    // One field serves both rename and sortIntoPattern, so a pattern typed for one is still there
    // after switching to the other.
    m_pattern = new QLineEdit(hasPattern ? rule.action.pattern : FileRuleAction::kDefaultRenamePattern, m_patternRow);
    m_pattern->setObjectName(QStringLiteral("fileRuleEditorPattern"));
    m_pattern->setPlaceholderText(QStringLiteral("Pattern"));
    m_pattern->setAccessibleName(QStringLiteral("Pattern"));
    patternLayout->addWidget(m_pattern);
    patternLayout->addWidget(makeCaption(QStringLiteral("{name} {ext} {yyyy} {MM} {dd} {HH} {mm} {ss}"), m_patternRow));
    actionLayout->addWidget(m_patternRow);
    m_tags = new QLineEdit(usesTags(rule.action.kind) ? rule.action.tags.join(QStringLiteral(", ")) : QString(), action);
    m_tags->setObjectName(QStringLiteral("fileRuleEditorTags"));
    m_tags->setPlaceholderText(QStringLiteral("Tags, comma-separated"));
    m_tags->setAccessibleName(QStringLiteral("Tags, comma-separated"));
    actionLayout->addWidget(m_tags);
    form->addWidget(action);
    form->addStretch();
    scroll->setWidget(formWidget);
    outer->addWidget(scroll, 1);

    for (const FileRuleCondition &condition : rule.conditions) {
        auto *row = new ConditionRow(ConditionDraft::fromCondition(condition), conditions);
        m_conditionRows.append(row);
        m_conditions->addWidget(row);
        // The signal comes from a button inside the row, so the row cannot be deleted on the spot.
        // It leaves m_conditionRows at once, so that a save no longer counts it, is hidden, and is
        // deleted once control is back in the event loop.
        connect(row, &ConditionRow::removeRequested, this, [this, row] {
            m_conditionRows.removeOne(row);
            row->hide();
            row->deleteLater();
        });
    }

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(saveButton, &QPushButton::clicked, this, &FileRuleEditorSheet::save);
    connect(add, &QPushButton::clicked, this, &FileRuleEditorSheet::addCondition);
    connect(m_allFolders, &QCheckBox::toggled, this, &FileRuleEditorSheet::rebuildFolderToggles);
    connect(&m_rules, &FileRulesController::foldersChanged, this, &FileRuleEditorSheet::rebuildFolderToggles);
    connect(m_action, &QComboBox::currentIndexChanged, this, &FileRuleEditorSheet::showActionFields);
    connect(m_destination, &QLineEdit::textChanged, this, &FileRuleEditorSheet::refreshDocumentsWarning);
    connect(choose, &QPushButton::clicked, this, &FileRuleEditorSheet::chooseDestination);
    rebuildFolderToggles();
    showActionFields();
}

void FileRuleEditorSheet::addCondition()
{
    // The parent widget of this nested layout is the Conditions box, the same parent the
    // constructor gives its rows.
    auto *row = new ConditionRow(ConditionDraft{}, m_conditions->parentWidget());
    m_conditionRows.append(row);
    m_conditions->addWidget(row);
    // A child created when its parent is already on screen starts hidden; the constructor's rows
    // appear together with the sheet.
    row->show();
    connect(row, &ConditionRow::removeRequested, this, [this, row] {
        m_conditionRows.removeOne(row);
        row->hide();
        row->deleteLater();
    });
}

// Runs when the toggle for all folders flips and when the controller's folders change. It clears
// the layout first, so that no folder is listed twice, and adds nothing when all folders are
// chosen. The set of selected ids is left alone, so turning the toggle off again brings back the
// same ticks.
void FileRuleEditorSheet::rebuildFolderToggles()
{
    clearLayout(m_folderToggles->layout());
    m_folderToggles->setVisible(!m_allFolders->isChecked());
    if (m_allFolders->isChecked())
        return;
    for (const WatchedFolder &folder : m_rules.folders()) {
        auto *toggle = makeToggle(displayName(folder.path), QStringLiteral("fileRuleEditorFolder-") + identifierSuffix(folder.id),
                                  m_folderToggles);
        toggle->setChecked(m_selectedFolderIDs.contains(folder.id));
        // The id is held by value, because `folder` lasts for one turn of the loop while the check
        // box lives on.
        connect(toggle, &QCheckBox::toggled, this, [this, id = folder.id](bool on) {
            if (on)
                m_selectedFolderIDs.insert(id);
            else
                m_selectedFolderIDs.remove(id);
        });
        showRow(m_folderToggles->layout(), toggle);
    }
}

void FileRuleEditorSheet::showActionFields()
{
    const auto kind = static_cast<FileRuleActionKind>(m_action->currentData().toInt());
    m_destinationRow->setVisible(usesDestination(kind));
    m_patternRow->setVisible(usesPattern(kind));
    m_tags->setVisible(usesTags(kind));
    // The warning depends on the action as well as on the destination text, so it is refreshed
    // here too: switching to a kind without a destination hides it.
    refreshDocumentsWarning();
}

void FileRuleEditorSheet::refreshDocumentsWarning()
{
    const auto kind = static_cast<FileRuleActionKind>(m_action->currentData().toInt());
    m_documentsWarning->setVisible(usesDestination(kind) &&
                                   FileRulePaths::isDocumentsRoot(m_destination->text(), m_rules.paths()));
}

void FileRuleEditorSheet::chooseDestination()
{
    const QStringList chosen =
        core::chooseFolders(QStringLiteral("Choose"), QStringLiteral("Choose a destination folder"), false);
    // An empty answer leaves the field as it was. A chosen folder goes in through setText(), whose
    // textChanged signal refreshes the Documents warning.
    if (!chosen.isEmpty())
        m_destination->setText(chosen.first());
}

// Reads the widgets as they stand and changes nothing in the sheet. The id comes from the rule the
// sheet was opened with, so the result still stands for that rule.
FileRule FileRuleEditorSheet::editedRule() const
{
    FileRule rule;
    rule.id = m_rule.id;
    // Trimming serves only the test: a name of blanks becomes "Untitled rule", while " Bills "
    // keeps its spaces.
    rule.name = m_name->text().trimmed().isEmpty() ? QStringLiteral("Untitled rule") : m_name->text();
    rule.isEnabled = m_enabled->isChecked();
    rule.matchMode = m_matchMode->currentIndex() == 0 ? FileRuleMatchMode::all : FileRuleMatchMode::any;
    for (const ConditionRow *row : m_conditionRows)
        rule.conditions.append(row->draft().makeCondition());
    const QString destination = m_destination->text();
    const QString pattern = m_pattern->text();
    // Each case passes on only the fields its kind needs, so a destination left in the hidden
    // field is not stored with a rename. A new kind needs a case here, or the rule keeps the
    // action that a new FileRule starts with.
    switch (static_cast<FileRuleActionKind>(m_action->currentData().toInt())) {
    case FileRuleActionKind::moveToFolder: rule.action = FileRuleAction::moveToFolder(destination); break;
    case FileRuleActionKind::copyToFolder: rule.action = FileRuleAction::copyToFolder(destination); break;
    case FileRuleActionKind::sortIntoYearMonth: rule.action = FileRuleAction::sortIntoYearMonth(destination); break;
    case FileRuleActionKind::sortIntoPattern: rule.action = FileRuleAction::sortIntoPattern(destination, pattern); break;
    case FileRuleActionKind::rename: rule.action = FileRuleAction::rename(pattern); break;
    case FileRuleActionKind::addTags: rule.action = FileRuleAction::addTags(tagsFromText(m_tags->text())); break;
    case FileRuleActionKind::removeTags: rule.action = FileRuleAction::removeTags(tagsFromText(m_tags->text())); break;
    case FileRuleActionKind::quarantine: rule.action = FileRuleAction::quarantine(); break;
    case FileRuleActionKind::sendToReview: rule.action = FileRuleAction::sendToReview(); break;
    }
    rule.stopAfterMatch = m_stopAfter->isChecked();
    // Ticks still held in the set are left out while all folders are chosen.
    if (!m_allFolders->isChecked())
        rule.folderIDs = QList<QUuid>(m_selectedFolderIDs.cbegin(), m_selectedFolderIDs.cend());
    return rule;
}

// The rule is handed over before accept(), so code that waits for the sheet to close runs after
// the controller has it.
void FileRuleEditorSheet::save()
{
    m_rules.upsert(editedRule());
    accept();
}

} // namespace vellomar::filerules::screens
