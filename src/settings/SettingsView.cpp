/*
 * Builds the Settings screen as one vertical column inside a scroll area: a header with a help
 * button, the sections that depend on optional services, the setting cards and a version line. The
 * constructor assembles everything once and hands AppState, or a part of it, to the cards that
 * need it. After that two things flow through this widget: a trust change in the file rules is
 * passed on to the permissions section, and a show event triggers a reload of the scan index. Help
 * opens in a separate sheet, tracked by a pointer that empties itself when the sheet is deleted.
 */
#include "settings/SettingsView.h"

#include "settings/CompressionSettingsCard.h"
#include "settings/SettingsDataCards.h"
#include "settings/SettingsScanCards.h"
#include "settings/UpdateSettingsSection.h"
#include "settings/VellomarPermissionsSection.h"
#include "state/AppState.h"
#include "filerules/FileRulesController.h"
#include "ui/Accessibility.h"
#include "ui/SectionHelpSheet.h"
#include "ui/Theme.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vellomar::settings {

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid for the help sheet and for outside callers.
const QList<ui::SectionHelpTopic> &SettingsView::helpTopics()
{
    static const QList<ui::SectionHelpTopic> topics = {
        {QStringLiteral("Auto-quarantine"),
         QStringLiteral("Exact scan matches can go to Quarantine automatically. Never permanent delete.")},
        {QStringLiteral("Quarantine folder"),
         QStringLiteral("Choose (or create) a folder to hold quarantined files so you can reach them in the file "
                        "manager. Scans skip that folder, so quarantined copies never come back as fresh duplicates.")},
        {QStringLiteral("Scan speed & types"),
         QStringLiteral("Faster uses more CPU. Pick which file kinds belong in duplicate scans.")},
        {QStringLiteral("Clear Vellomar data"),
         QStringLiteral("Wipes Quarantine, scan index, and caches inside the app — not your original folders.")},
        {QStringLiteral("Legal"), QStringLiteral("EULA, Privacy, and Disclaimer stay available here.")},
    };
    return topics;
}

// The state and any service passed in are kept by reference, here or in the child sections, so
// they must outlive this view. A null service just leaves its section out.
SettingsView::SettingsView(app::AppState &state, SettingsServices services, QWidget *parent)
    : QWidget(parent), m_state(state)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    new ui::UITestProbe(QStringLiteral("settingsView"), this);

    auto *column = new QWidget(scroll);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(24);

    auto *header = new QHBoxLayout;
    auto *title = new QLabel(QStringLiteral("Settings"), column);
    title->setFont(ui::textStyleFont(ui::TextStyle::largeTitle, QFont::Bold));
    header->addWidget(title);
    header->addStretch();
    header->addWidget(new ui::SectionHelpButton(QStringLiteral("settingsHelpButton"), [this] { showHelp(); }, column));
    layout->addLayout(header);

    // Without a monitor m_permissions stays null, which is why refreshGuidance tests it before
    // use.
    if (services.notificationMonitor) {
        // The guidance stays quiet when the user silenced file-move notifications on the File screen.
        m_permissions = new VellomarPermissionsSection(*services.notificationMonitor,
                                                       state.fileRules().trust().silentFileMoves, column);
        layout->addWidget(m_permissions);
    }
    if (services.updates)
        layout->addWidget(new UpdateSettingsSection(*services.updates, column));
    // Calling an empty std::function throws, so activeProcessorCount takes its place when no
    // counter was supplied.
    const std::function<int()> processors =
        services.processorCount ? services.processorCount : std::function<int()>(activeProcessorCount);
    // The order of this list is the order on screen. The column is the cards' parent and deletes
    // them, so m_cards holds plain pointers.
    m_cards = {new ExactDuplicatesCard(state, column), new QuarantineFolderCard(state, column),
               new CompressionSettingsCard(state.compression(), column), new ScanPerformanceCard(state, processors, column), new FileTypesCard(state, column),
               new ScanIndexCard(state, column),        new DataCard(state, column),
               new ConfidenceCard(column),              new LegalCard(column)};
    for (SettingsCard *card : m_cards)
        layout->addWidget(card);

    const QString version = QCoreApplication::applicationVersion();
    auto *versionLine =
        new QLabel(QStringLiteral("Vellomar ") + (version.isEmpty() ? QStringLiteral("1.0") : version), column);
    versionLine->setObjectName(QStringLiteral("settingsVersionLine"));
    versionLine->setFont(ui::textStyleFont(ui::TextStyle::caption));
    versionLine->setStyleSheet(QStringLiteral("color: %1;").arg(
        ui::cssColor(ui::color::withOpacity(ui::color::secondary(), 0.7))));
    layout->addWidget(versionLine);
    // Takes up spare height, so the cards stay together at the top when the window is taller than
    // the column.
    layout->addStretch();
    // The scroll area takes ownership of the column here, after its layout has been filled.
    scroll->setWidget(column);

    // Each card follows the properties it shows; the guidance follows the rules' trust settings.
    connect(&m_state.fileRules(), &filerules::FileRulesController::trustChanged, this, &SettingsView::refreshGuidance);
}

void SettingsView::refreshGuidance()
{
    if (m_permissions)
        m_permissions->setHideFileMoveGuidance(m_state.fileRules().trust().silentFileMoves);
}

// Each time the screen appears the index count is read again from the file on disk.
void SettingsView::showEvent(QShowEvent *event)
{
    // The result of the reload that follows is dropped on purpose: the screen appears whether or
    // not the count could be read.
    QWidget::showEvent(event);
    (void)m_state.reloadScanIndex();
}

void SettingsView::showHelp()
{
    // A second click while the sheet is open does nothing.
    if (m_helpSheet)
        return;
    m_helpSheet = new ui::SectionHelpSheet(QStringLiteral("How Settings work"), helpTopics(),
                                           QStringLiteral("settingsHelpSheet"), QStringLiteral("settingsHelpDone"),
                                           window());
    // Deleting the sheet on close is what resets m_helpSheet. If a closed sheet stayed alive, the
    // test above would keep help from opening again and isHelpShown would stay true.
    m_helpSheet->setAttribute(Qt::WA_DeleteOnClose);
    m_helpSheet->open();
}

} // namespace vellomar::settings
