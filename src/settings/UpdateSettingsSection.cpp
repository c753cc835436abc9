/*
 * Builds the Updates panel and keeps its two changing parts current: the last-check summary and
 * the enabled state of the check button. Whether the updater is configured is asked once, in the
 * constructor, and decides between the button and a link to the download page. Clicks go to the
 * coordinator, and the updater's checkingChanged signal comes back to refresh, which rereads both
 * values instead of storing any.
 */
#include "settings/UpdateSettingsSection.h"

#include "settings/updates/AppVersion.h"
#include "settings/updates/DirectFeedUpdater.h"
#include "settings/updates/UpdateCoordinator.h"
#include "ui/Accessibility.h"
#include "ui/Theme.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vellomar::settings {

// The coordinator is kept by reference and must outlive the panel.
UpdateSettingsSection::UpdateSettingsSection(UpdateCoordinator &updates, QWidget *parent)
    : ui::RoundedPanel(16, parent), m_updates(updates)
{
    ui::setAccessibilityIdentifier(this, QStringLiteral("updateSection"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);

    auto *heading = new QLabel(QStringLiteral("Updates"), this);
    heading->setFont(ui::textStyleFont(ui::TextStyle::headline));
    auto *version = new QLabel(versionLine(appVersion()), this);
    version->setObjectName(QStringLiteral("updateVersionLine"));
    version->setFont(ui::textStyleFont(ui::TextStyle::subheadline));
    ui::applySecondaryColor(version);
    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("updateLastCheckSummary"));
    m_summary->setFont(ui::textStyleFont(ui::TextStyle::caption));
    ui::applySecondaryColor(m_summary);
    layout->addWidget(heading);
    layout->addWidget(version);
    layout->addWidget(m_summary);

    DirectFeedUpdater &updater = updates.updater();
    // In this branch m_checkButton stays null and no signal is connected, so the summary keeps the
    // text it gets from the first refresh.
    if (!updater.isConfigured()) {
        const QString page = updater.configuration().downloadPage.toString();
        auto *note = new QLabel(QStringLiteral("Auto-update is not configured in this build yet. Download newer builds "
                                               "from the Vellomar website."),
                                this);
        note->setObjectName(QStringLiteral("updateNotConfiguredNote"));
        note->setWordWrap(true);
        note->setFont(ui::textStyleFont(ui::TextStyle::caption));
        note->setStyleSheet(QStringLiteral("color: rgb(255, 149, 0);"));
        // Escaping keeps the address intact inside the quoted attribute: an & between two query
        // parameters is written as &amp; and read back as &.
        auto *link = new QLabel(QStringLiteral("<a href=\"%1\">Download page</a>").arg(page.toHtmlEscaped()), this);
        link->setObjectName(QStringLiteral("updateDownloadPageLink"));
        link->setTextFormat(Qt::RichText);
        link->setTextInteractionFlags(Qt::TextBrowserInteraction);
        // Lets the label open the page in the user's browser; without it a click would just emit
        // linkActivated, which nothing here handles.
        link->setOpenExternalLinks(true);
        layout->addWidget(note);
        layout->addWidget(link);
    } else {
        m_checkButton = new QPushButton(QStringLiteral("Check for Updates…"), this);
        ui::setAccessibilityIdentifier(m_checkButton, QStringLiteral("checkForUpdatesButton"));
        connect(m_checkButton, &QPushButton::clicked, &m_updates, &UpdateCoordinator::checkForUpdates);
        auto *note = new QLabel(QStringLiteral("Vellomar checks once per day in the background and only prompts when a "
                                               "newer build is available."),
                                this);
        note->setWordWrap(true);
        note->setFont(ui::textStyleFont(ui::TextStyle::caption));
        ui::applySecondaryColor(note);
        layout->addWidget(m_checkButton, 0, Qt::AlignLeft);
        layout->addWidget(note);
        connect(&updater, &DirectFeedUpdater::checkingChanged, this, &UpdateSettingsSection::refresh);
    }
    // Both branches need this first call, because the summary label was created empty and the
    // button's state has not been set yet.
    refresh();
}

void UpdateSettingsSection::refresh()
{
    m_summary->setText(m_updates.lastCheckSummary());
    // Null when the updater was not configured at construction.
    if (m_checkButton)
        m_checkButton->setEnabled(m_updates.updater().canCheckForUpdates());
}

} // namespace vellomar::settings
