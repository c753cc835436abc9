/*
 * Builds the cards for the quarantine folder, the scan index and the wiping of stored data, all
 * working on a shared AppState. A click passes the request to AppState and leaves the card's own
 * widgets alone; the first two cards redraw when AppState signals a change, so a change made
 * elsewhere shows in the same way. Their constructors connect those signals and call refresh()
 * last, because refresh() uses widgets that must all exist by then. The data card shows fixed
 * text, so it listens to nothing and only asks for confirmation before it clears.
 */
#include "settings/SettingsDataCards.h"

#include "ui/AlertTitle.h"
#include "core/files/FolderChoosers.h"
#include "core/quarantine/QuarantineStore.h"
#include "platform/FileOps.h"
#include "state/AppState.h"
#include "ui/Accessibility.h"
#include "ui/ElidedLabel.h"
#include "ui/RevealInFileManager.h"
#include "ui/SymbolIcons.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>

namespace vellomar::settings {
namespace {
const QString kOwnFolder = QStringLiteral("Vellomar’s own folder");
} // namespace

QuarantineFolderCard::QuarantineFolderCard(app::AppState &state, QWidget *parent)
    : SettingsCard(QStringLiteral("Quarantine folder"), QStringLiteral("quarantineFolderSection"), parent),
      m_state(state)
{
    addExplanation(QStringLiteral(
        "Choose where quarantined files are kept. Vellomar’s own folder keeps them out of sight; any folder you pick "
        "lets you open them in the file manager, on an external drive, or in a cloud folder. Either way they stay "
        "listed in Quarantine, and Restore still puts them back where they came from."));

    auto *folderRow = new QHBoxLayout;
    folderRow->setSpacing(10);
    m_symbol = new QLabel(this);
    // Elided again at every width, in its own font.
    m_value = new ui::ElidedLabel(this);
    ui::setAccessibilityIdentifier(m_value, QStringLiteral("quarantineFolderValue"));
    m_value->setFont(ui::textStyleFont(ui::TextStyle::callout, QFont::Medium));
    // A floor of 80 keeps part of the path readable on a narrow card; the stretch factor of 1
    // given below hands the label the width that the buttons leave over.
    m_value->setMinimumWidth(80);
    m_reveal = new QPushButton(QStringLiteral("Reveal"), this);
    m_reveal->setFlat(true);
    ui::setAccessibilityIdentifier(m_reveal, QStringLiteral("quarantineFolderRevealButton"));
    auto *choose = new QPushButton(QStringLiteral("Choose…"), this);
    ui::setAccessibilityIdentifier(choose, QStringLiteral("quarantineFolderChooseButton"));
    m_reset = new QPushButton(QStringLiteral("Use Vellomar’s folder"), this);
    ui::setAccessibilityIdentifier(m_reset, QStringLiteral("quarantineFolderResetButton"));
    folderRow->addWidget(m_symbol);
    folderRow->addWidget(m_value, 1);
    folderRow->addSpacing(8);
    // "Choose…" keeps the end of the row: the two buttons a chosen folder brings come and go
    // before it, where the path gives them room, so neither choosing nor going back to the own
    // folder moves it, and nothing slides under the pointer that pressed "Use Vellomar’s folder".
    folderRow->addWidget(m_reveal);
    folderRow->addWidget(m_reset);
    folderRow->addWidget(choose);
    rows()->addLayout(folderRow);

    m_unavailable = makeWarningLabel(QStringLiteral("That folder isn’t there right now, so new quarantines go to "
                                                    "Vellomar’s own folder until it is back."),
                                     QStringLiteral("quarantineFolderUnavailableWarning"), this);
    m_inside = makeWarningLabel(QStringLiteral("This folder sits inside one you scan, so the next scan will find the "
                                               "quarantined copies again. Pick a folder outside your scanned folders."),
                                QStringLiteral("quarantineFolderInsideWarning"), this);
    rows()->addWidget(m_unavailable);
    rows()->addWidget(m_inside);

    // Button and note sit in a widget of their own because a layout cannot be hidden: refresh()
    // shows or hides both with one call on m_moveRow.
    m_moveRow = new QWidget(this);
    auto *moveLayout = new QHBoxLayout(m_moveRow);
    moveLayout->setContentsMargins(0, 0, 0, 0);
    moveLayout->setSpacing(8);
    m_move = new QPushButton(m_moveRow);
    ui::setAccessibilityIdentifier(m_move, QStringLiteral("quarantineFolderMoveExistingButton"));
    auto *moveNote = new QLabel(QStringLiteral("Files already in Quarantine stay where they are until you move them."),
                                m_moveRow);
    moveNote->setFont(ui::textStyleFont(ui::TextStyle::caption));
    moveNote->setWordWrap(true);
    ui::applySecondaryColor(moveNote);
    moveLayout->addWidget(m_move);
    moveLayout->addWidget(moveNote, 1);
    rows()->addWidget(m_moveRow);

    // The path is read at the click, not captured here, so a folder chosen later is the one
    // revealed. With no folder configured the click does nothing, and a failure to open is
    // reported through AppState's last error.
    connect(m_reveal, &QPushButton::clicked, this, [this] {
        if (const auto &path = m_state.quarantineFolderPath())
            if (const platform::Status shown = ui::revealInFileManager(*path); !shown.ok())
                m_state.setLastError(shown.error().message);
    });
    connect(choose, &QPushButton::clicked, this, &QuarantineFolderCard::chooseFolder);
    // An empty optional stands for the own folder throughout this card: the icon, the button
    // visibility, the move title and the move target all branch on it.
    connect(m_reset, &QPushButton::clicked, this, [this] { (void)m_state.setQuarantineFolder(std::nullopt); });
    connect(m_move, &QPushButton::clicked, this, &QuarantineFolderCard::moveExisting);
    // Each signal feeds something refresh() draws: the path and its buttons, the
    // inside-a-scanned-folder warning, the record count, and whether a move may start. Looping
    // over them in a braced list works only while the signals share one pointer-to-member type.
    for (const auto shown : {&app::AppState::quarantineFolderPathChanged, &app::AppState::scannedFoldersChanged,
                             &app::AppState::quarantineChanged, &app::AppState::quarantineBulkChanged})
        connect(&m_state, shown, this, &QuarantineFolderCard::refresh);
    refresh();
}

// Without a configured folder the answer is false, and so it is for an empty list, since any_of
// finds nothing there. With "/home/u/Pictures/kept" and the scanned folders "/home/u/Music" and
// "/home/u/Pictures", the first does not match, the second does, and the result is true.
bool QuarantineFolderCard::isInsideScannedFolder(const std::optional<QString> &folder, const QStringList &scannedFolders)
{
    if (!folder)
        return false;
    return std::any_of(scannedFolders.cbegin(), scannedFolders.cend(),
                       [&](const QString &scanned) { return platform::isSameOrInside(*folder, scanned); });
}

// The last piece brings its own leading space because %3 follows %2 directly. One record with a
// folder configured gives "Move 1 file here"; three without one give "Move 3 files back to
// Vellomar’s folder". A count of 0 would read "0 files", but refresh() hides the row in that case.
QString QuarantineFolderCard::moveExistingTitle(qsizetype recordCount, bool folderConfigured)
{
    return QStringLiteral("Move %1 %2%3")
        .arg(recordCount)
        .arg(recordCount == 1 ? QStringLiteral("file") : QStringLiteral("files"))
        .arg(folderConfigured ? QStringLiteral(" here") : QStringLiteral(" back to Vellomar’s folder"));
}

// Recomputes everything variable from AppState and keeps nothing between calls, so it may run any
// number of times and in any order of signals.
void QuarantineFolderCard::refresh()
{
    const std::optional<QString> &folder = m_state.quarantineFolderPath();
    m_symbol->setPixmap(ui::symbolPixmap(folder ? QStringLiteral("folder") : QStringLiteral("archivebox"), 18,
                                         ui::color::appAccent(), devicePixelRatioF()));
    const QString display = m_state.quarantineFolderDisplayPath();
    m_value->setFullText(display);
    // The label may show only part of a long path, so the tooltip carries the whole configured
    // folder, or the fixed name when there is none.
    m_value->setToolTip(folder.value_or(kOwnFolder));
    m_value->setAccessibleDescription(display);
    m_reveal->setVisible(folder.has_value());
    m_reset->setVisible(folder.has_value());
    // Asked anew at each redraw from the store's static query; the card keeps no flag of its own
    // for it.
    m_unavailable->setVisible(core::QuarantineStore::isConfiguredFolderUnavailable());
    m_inside->setVisible(isInsideScannedFolder(folder, m_state.scannedFolders()));
    m_moveRow->setVisible(!m_state.quarantine().isEmpty());
    m_move->setText(moveExistingTitle(m_state.quarantine().size(), folder.has_value()));
    // Disabled while a bulk operation runs, so this card cannot start a move on top of it. The
    // bulk-changed signal brings the card back here, which enables the button again at idle.
    m_move->setEnabled(m_state.quarantineBulk().kind == core::QuarantineBulkProgress::Kind::idle);
}

void QuarantineFolderCard::chooseFolder()
{
    const auto chosen = core::chooseFolder(QStringLiteral("Use Folder"),
                                           QStringLiteral("Choose or create a folder to hold quarantined files"),
                                           m_state.quarantineFolderPath());
    // An empty result must stop here: handed on to setQuarantineFolder, it would read as a request
    // to go back to the own folder.
    if (chosen)
        (void)m_state.setQuarantineFolder(*chosen);
}

// Sends the ids of all current records, whichever folder each one lies in now. The target depends
// on the same optional as the button's title, so "here" goes to the configured folder and "back"
// to the store's home path.
void QuarantineFolderCard::moveExisting()
{
    // The ids are collected before the move is requested, so the request does not depend on the
    // record list staying the same meanwhile.
    QSet<QUuid> ids;
    for (const core::QuarantineRecord &record : m_state.quarantine())
        ids.insert(record.id);
    // Back to the running store's own folder, which a test suite or a given home may move.
    const QString target = m_state.quarantineFolderPath().value_or(m_state.quarantineStore().homePath());
    (void)m_state.moveQuarantinedFiles(ids, target);
}

ScanIndexCard::ScanIndexCard(app::AppState &state, QWidget *parent)
    : SettingsCard(QStringLiteral("Scan index"), {}, parent), m_state(state)
{
    // Created empty to claim its place above the button; refresh() writes the sentence, because
    // the entry count in it changes.
    m_explanation = addExplanation({});
    m_explanation->setObjectName(QStringLiteral("scanIndexExplanation"));
    auto *clear = new QPushButton(QStringLiteral("Clear index"), this);
    ui::setAccessibilityIdentifier(clear, QStringLiteral("clearIndexButton"));
    rows()->addWidget(clear, 0, Qt::AlignLeft);
    // The click does not redraw the card: the new count arrives through indexEntryCountChanged, as
    // it does after a scan changes the index.
    connect(clear, &QPushButton::clicked, this, [this] { (void)m_state.clearScanIndex(); });
    connect(&m_state, &app::AppState::indexEntryCountChanged, this, &ScanIndexCard::refresh);
    refresh();
}

void ScanIndexCard::refresh()
{
    m_explanation->setText(QStringLiteral("Vellomar caches hashes by path, size, and modification date so re-scans "
                                          "skip unchanged files. %1 entries stored.")
                               .arg(m_state.indexEntryCount()));
}

DataCard::DataCard(app::AppState &state, QWidget *parent)
    : SettingsCard(QStringLiteral("Data"), {}, parent), m_state(state)
{
    addExplanation(QStringLiteral(
        "Vellomar also self-cleans in the background: if its own memory or cache disk grows too large it drops "
        "in-memory scan catalogs, prunes stale hash-index entries, expired Stability samples, leftover temp folders, "
        "and Disk Analysis cache. Quarantine is never auto-deleted."));
    addExplanation(QStringLiteral(
        "Clear all Vellomar-stored data on this computer: Quarantine (permanently deletes quarantined files), scan "
        "results, scan index, Disk Analysis cache, and Stability monitor samples. Stops the background monitor if it "
        "is running. Does not change Settings toggles or legal acceptance."));
    auto *clear = new QPushButton(QStringLiteral("Clear all Vellomar data…"), this);
    ui::setAccessibilityIdentifier(clear, QStringLiteral("clearAllDataButton"));
    clear->setStyleSheet(QStringLiteral("QPushButton { color: rgb(220, 50, 40); }"));
    rows()->addWidget(clear, 0, Qt::AlignLeft);
    // The button only opens the question; clearAllData is called from the alert's answer and from
    // nowhere else on this card.
    connect(clear, &QPushButton::clicked, this, &DataCard::confirmClearAll);
}

// Returns as soon as the alert is open, and the answer comes later through buttonClicked. The
// alert belongs to the window and deletes itself on closing, so no member has to track it.
void DataCard::confirmClearAll()
{
    // NoButton leaves out the standard buttons, so the two added below are the only choices.
    auto *alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Clear all Vellomar data?"),
                                  QStringLiteral("Clear all Vellomar data?"), QMessageBox::NoButton, window());
    alert->setObjectName(QStringLiteral("clearAllDataAlert"));
    alert->setInformativeText(QStringLiteral("This permanently deletes Quarantine contents and wipes scan results, "
                                             "caches, and Stability samples. This cannot be undone."));
    QPushButton *cancel = alert->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    QPushButton *clearEverything = alert->addButton(QStringLiteral("Clear everything"), QMessageBox::DestructiveRole);
    cancel->setObjectName(QStringLiteral("clearAllCancelButton"));
    clearEverything->setObjectName(QStringLiteral("clearAllConfirmButton"));
    // The destructive choice is never the default: Return and Escape cancel.
    alert->setDefaultButton(cancel);
    alert->setEscapeButton(cancel);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    // The answer is compared by pointer, so any button other than the destructive one leaves the
    // data alone. Naming this card as the context drops the connection if the card is destroyed
    // while the alert is open, which keeps the handler from using a dead m_state.
    connect(alert, &QMessageBox::buttonClicked, this, [this, clearEverything](QAbstractButton *clicked) {
        if (clicked == clearEverything)
            (void)m_state.clearAllData();
    });
    ui::keepTitleWhole(*alert);
    alert->open();
}

} // namespace vellomar::settings
