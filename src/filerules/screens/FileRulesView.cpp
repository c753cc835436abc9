/*
 * Builds the two-column File screen and runs the actions that open a window of their own: help,
 * the rule editor, the Trash confirmation, and rules import and export. The cards and sections get
 * AppState or its rules controller when they are built, and they reach back here through callbacks
 * and signals. The controller's changed signal leads to a redraw of the Watching and Trust cards.
 * Import and export follow one path: choose a file, stop quietly on cancel, put a failure in
 * AppState's last error, and put success in the controller's last notice.
 */
#include "filerules/screens/FileRulesView.h"

#include "ui/AlertTitle.h"
#include "filerules/FileRuleTexts.h"
#include "filerules/FileRulesController.h"
#include "filerules/screens/FileRuleEditorSheet.h"
#include "filerules/screens/FoldersSection.h"
#include "filerules/screens/PreviewColumn.h"
#include "filerules/screens/RulesFilePanels.h"
#include "filerules/screens/RulesSection.h"
#include "filerules/screens/TrustCard.h"
#include "filerules/screens/WatchingCard.h"
#include "platform/AtomicWrite.h"
#include "platform/FileContents.h"
#include "platform/JsonFile.h"
#include "state/AppState.h"
#include "ui/Divider.h"
#include "ui/Theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vellomar::filerules::screens {
namespace {

// The 1-point line between the two columns, in the colour of the other dividers.
QFrame *makeColumnDivider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFixedWidth(1);
    // The colour is written into the style sheet text when the line is built, so a later change of
    // the theme colour does not reach a line that already exists.
    line->setStyleSheet(QStringLiteral("background: %1;").arg(ui::cssColor(ui::color::subtleFill())));
    return line;
}

// The left column: 380 to 480 wide, 420 when the window has the room.
class RulesColumn final : public QWidget {
public:
    using QWidget::QWidget;
    // Only the width is replaced; the height still comes from the layout. The column is added
    // without stretch and the preview with a stretch of 1, so extra window width goes to the
    // preview while this column stays at 420. In a narrow window it can shrink to its minimum of
    // 380.
    [[nodiscard]] QSize sizeHint() const override { return {420, QWidget::sizeHint().height()}; }
};

} // namespace

const QList<ui::SectionHelpTopic> &FileRulesView::helpTopics()
{
    // Built on the first call and kept until the program ends, so callers may hold the returned
    // reference.
    static const QList<ui::SectionHelpTopic> topics = {
        {QStringLiteral("Watch folders"),
         QStringLiteral("Add Downloads, Desktop, or any folder. Pause one folder or all anytime.")},
        {QStringLiteral("Rules top to bottom"),
         QStringLiteral("The first match wins. Turn off “Stop after match” to chain actions.")},
        {QStringLiteral("Where files land"),
         QStringLiteral("Default rules file PDFs into ~/Documents/Filed by type and name (Finance, Insurance, etc.). "
                        "Avoid the bare Documents folder — it clutters fast.")},
        {QStringLiteral("Preview & dry-run"),
         QStringLiteral("Preview lists planned moves. Dry-run plans without writing.")},
        {QStringLiteral("Notifications"),
         QStringLiteral("When files move, Vellomar shows a system alert (batched after a few seconds). Turn off "
                        "“Notify when files move” in Watching to keep Activity-only updates.")},
        {QStringLiteral("Duplicate-aware"),
         QStringLiteral("After a Library scan, rules can match exact dupes, near photos, or unique files. Near "
                        "matches go to Review.")},
        {QStringLiteral("Quarantine & Trash"),
         QStringLiteral("Quarantine is restorable. Trash auto-empty needs one confirmation, then permanently deletes "
                        "aged or oversized items.")},
        {QStringLiteral("Name tokens"),
         QStringLiteral("{name} {ext} {yyyy} {MM} {dd} {HH} {mm} {ss} work in rename and folder patterns.")},
    };
    return topics;
}

FileRulesView::FileRulesView(app::AppState &state, notifications::NotificationPermissionMonitor *monitor,
                             QWidget *parent)
    : QWidget(parent), m_state(state)
{
    new ui::UITestProbe(QStringLiteral("fileRulesView"), this);
    auto *screen = new QHBoxLayout(this);
    screen->setContentsMargins(0, 0, 0, 0);
    screen->setSpacing(0);

    // Left column: header, then the cards and lists in one scroll view.
    auto *left = new RulesColumn(this);
    left->setMinimumWidth(380);
    left->setMaximumWidth(480);
    new ui::UITestProbe(QStringLiteral("fileRulesColumn"), left);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, 16, 16, 16);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(6);
    auto *title = new QLabel(QStringLiteral("File"), left);
    title->setFont(ui::textStyleFont(ui::TextStyle::largeTitle, QFont::Bold));
    auto *subtitle = new QLabel(QStringLiteral("Watch folders. Match rules. File safely."), left);
    subtitle->setFont(ui::textStyleFont(ui::TextStyle::subheadline));
    ui::applySecondaryColor(subtitle);
    titles->addWidget(title);
    titles->addWidget(subtitle);
    header->addLayout(titles);
    header->addStretch();
    // The button calls back into this view through a captured pointer. That holds because the
    // button sits in the left column, which the view owns, so it is destroyed along with the view.
    header->addWidget(new ui::SectionHelpButton(QStringLiteral("fileRulesHelpButton"), [this] { showHelp(); }, left),
                      0, Qt::AlignTop);
    leftLayout->addLayout(header);
    leftLayout->addWidget(ui::makeDivider(left));

    auto *scroll = new QScrollArea(left);
    // The scroll area resizes the list to its viewport. Together with the ignored horizontal size
    // policy below, this is what makes the column's width bind the content.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A bar that is always present keeps the viewport width the same whether or not the list
    // overflows, so wrapped texts do not reflow when a rule or folder is added.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab goes straight to the cards' controls (the area scrolls to each); a focused scroll
    // area itself would show no focus at all.
    scroll->setFocusPolicy(Qt::NoFocus);
    new ui::UITestProbe(QStringLiteral("fileRulesList"), scroll);
    auto *list = new QWidget(scroll);
    // The column's width decides the content's, never the other way round: a text too long
    // for it is cut short or wrapped rather than pushed under the scroll bar.
    list->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(16, 16, 16, 16);
    listLayout->setSpacing(20);
    // The two callbacks are matched by position: import first, export second.
    m_watching = new WatchingCard(state, monitor, {[this] { importRules(); }, [this] { exportRules(); }}, list);
    m_trust = new TrustCard(state, list);
    listLayout->addWidget(m_watching);
    listLayout->addWidget(m_trust);
    listLayout->addWidget(new FoldersSection(state.fileRules(), list));
    m_rulesSection = new RulesSection(state.fileRules(), list);
    listLayout->addWidget(m_rulesSection);
    // Blocks keep the height their wrapped texts need at the column's width; what is left
    // stays below them.
    listLayout->addStretch();
    scroll->setWidget(list);
    // The stretch gives the list all the height left under the header, so the header stays in
    // place while the list scrolls.
    leftLayout->addWidget(scroll, 1);
    screen->addWidget(left);
    screen->addWidget(makeColumnDivider(this));

    m_preview = new PreviewColumn(state, this);
    screen->addWidget(m_preview, 1);

    connect(m_rulesSection, &RulesSection::editRequested, this, &FileRulesView::editRule);
    connect(m_trust, &TrustCard::confirmationRequested, this, &FileRulesView::confirmTrash);
    connect(&state.fileRules(), &FileRulesController::changed, this, &FileRulesView::refresh);
    // The changed signal reports later changes only, so the two cards need this first call to show
    // the current state.
    refresh();
}

void FileRulesView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only edits, passes and "Preview" plan the preview. Without watching, a screen opened
    // over a Downloads folder full of matching files would otherwise claim that nothing
    // matches until the user pressed "Preview".
    if (!m_plannedOnShow) {
        // Show events come again whenever the screen is hidden and shown, and this flag limits the
        // planning to the first one. It is set before the call so that a show event arriving
        // during the planning cannot start it again.
        m_plannedOnShow = true;
        m_state.fileRules().refreshPreview();
    }
}

void FileRulesView::refresh()
{
    m_watching->refresh();
    m_trust->refresh();
}

void FileRulesView::showHelp()
{
    // The pointer is a QPointer and the sheet deletes itself on close, so it turns null by itself
    // and the next click opens a new sheet. Without the delete-on-close attribute a closed sheet
    // would block this check for good.
    if (m_helpSheet)
        return;
    m_helpSheet = new ui::SectionHelpSheet(QStringLiteral("How File works"), helpTopics(),
                                           QStringLiteral("fileRulesHelpSheet"), QStringLiteral("fileRulesHelpDone"), this);
    m_helpSheet->setAttribute(Qt::WA_DeleteOnClose);
    m_helpSheet->open();
}

void FileRulesView::editRule(const FileRule &rule)
{
    // A second request while an editor is open is dropped, even for another rule, so edits in
    // progress are not replaced. As with the help sheet, the check relies on the editor deleting
    // itself on close.
    if (m_editor)
        return;
    m_editor = new FileRuleEditorSheet(m_state.fileRules(), rule, this);
    m_editor->setAttribute(Qt::WA_DeleteOnClose);
    // Returns at once and leaves the editor open, so nothing after this call could count on a
    // saved rule.
    m_editor->open();
}

void FileRulesView::confirmTrash()
{
    if (m_trashAlert)
        return;
    // The age and size limits are read when the alert is built. Its text keeps those numbers while
    // it is open.
    const FileRulesTrustSettings &trust = m_state.fileRules().trust();
    const QString title = QStringLiteral("Empty Trash automatically?");
    // The question is passed both as window title and as message text, because macOS does not show
    // the window title of a message box.
    m_trashAlert = new QMessageBox(QMessageBox::Warning, title, title, QMessageBox::NoButton, this);
    m_trashAlert->setInformativeText(QStringLiteral("Vellomar will permanently delete Trash items older than %1 days, "
                                                    "or when Trash grows past %2. This cannot be undone.")
                                         .arg(trust.trashAgeDays)
                                         .arg(formatByteCountShort(trust.trashSizeCapBytes)));
    m_trashAlert->setObjectName(QStringLiteral("fileRulesTrashAlert"));
    QPushButton *cancel = m_trashAlert->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    QPushButton *enable = m_trashAlert->addButton(QStringLiteral("Enable"), QMessageBox::DestructiveRole);
    enable->setObjectName(QStringLiteral("fileRulesTrashEnable"));
    cancel->setObjectName(QStringLiteral("fileRulesTrashCancel"));
    // Cancel answers both Return and Escape, so a stray key press cannot turn on permanent
    // deletion.
    m_trashAlert->setDefaultButton(cancel);
    m_trashAlert->setEscapeButton(cancel);
    m_trashAlert->setWindowModality(Qt::WindowModal);
    m_trashAlert->setAttribute(Qt::WA_DeleteOnClose);
    // Tied to the Enable button itself rather than to the alert closing, so every other way out
    // leaves the setting as it was.
    connect(enable, &QPushButton::clicked, this, [this] { m_trust->enableTrashEmpty(); });
    ui::keepTitleWhole(*m_trashAlert);
    m_trashAlert->open();
}

void FileRulesView::importRules()
{
    const std::optional<QString> path = rulesFilePanelPresenter().chooseImportFile();
    if (!path)
        return;
    FileRulesController &rules = m_state.fileRules();
    const auto bytes = platform::readFileBytes(*path);
    // Two cases end here: the read failed, or it succeeded without a value, which means there is
    // no such file. The second carries no error, so its message is made here.
    if (!bytes.ok() || !bytes.value()) {
        m_state.setLastError(bytes.ok() ? QStringLiteral("The file “%1” could not be found.").arg(*path)
                                        : bytes.error().message);
        return;
    }
    // Decoding comes before any call that changes the rules, so an unreadable document ends with
    // an error and the current rules stay as they are.
    const auto document = FileRulesController::decodeImport(*bytes.value(), rules.paths());
    if (!document.ok()) {
        m_state.setLastError(document.error().message);
        return;
    }
    // The folders left out are named after the count, so neither notice hides the other.
    QStringList notice{QStringLiteral("Imported %1 rules.").arg(document->rules.size())};
    notice += rules.importDocument(document->rules, document->folders);
    rules.setLastNotice(notice.join(QLatin1Char(' ')));
}

void FileRulesView::exportRules()
{
    const std::optional<QString> path = rulesFilePanelPresenter().chooseExportFile();
    if (!path)
        return;
    FileRulesController &rules = m_state.fileRules();
    // file-effect: "Export rules…" writes where the user chose in the save panel
    const platform::Status written =
        platform::writeFileAtomically(*path, FileRulesController::exportData(rules.rules(), rules.folders()));
    // A failed write returns before the notice below, so success is announced only once the file
    // is written.
    if (!written.ok()) {
        m_state.setLastError(written.error().message);
        return;
    }
    rules.setLastNotice(QStringLiteral("Exported rules."));
}

} // namespace vellomar::filerules::screens
