#include "settings/UpdatePrompts.h"

#include "settings/updates/AppVersion.h"
#include "settings/updates/DirectFeedUpdater.h"
#include "ui/RevealInFileManager.h"

#include <QMessageBox>
#include <QPushButton>

namespace vellomar::settings {

UpdatePrompts::UpdatePrompts(DirectFeedUpdater &updater, QWidget *window)
    : QObject(window), m_updater(updater), m_window(window)
{
    connect(&updater, &DirectFeedUpdater::checkFinished, this, &UpdatePrompts::showOutcome);
    connect(&updater, &DirectFeedUpdater::downloadFinished, this, &UpdatePrompts::showDownloadResult);
}

void UpdatePrompts::showOutcome(const UpdateCheckOutcome &outcome)
{
    using Kind = UpdateCheckOutcome::Kind;
    if (outcome.kind != Kind::newerBuild && !outcome.userInitiated)
        return;
    auto *box = new QMessageBox(m_window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("updateAlert"));
    if (outcome.kind == Kind::upToDate) {
        box->setIcon(QMessageBox::Information);
        box->setText(QStringLiteral("You’re up to date!"));
        box->setInformativeText(QStringLiteral("Vellomar %1 is currently the newest version available.")
                                    .arg(appVersion().shortVersion));
    } else if (outcome.kind == Kind::failed) {
        box->setIcon(QMessageBox::Warning);
        box->setText(QStringLiteral("Update Error!"));
        box->setInformativeText(outcome.message);
    } else {
        const AppcastItem item = *outcome.item;
        box->setIcon(QMessageBox::Information);
        box->setText(QStringLiteral("A new version of Vellomar is available!"));
        box->setInformativeText(QStringLiteral("Vellomar %1 is now available — you have %2. Download it to your "
                                               "Downloads folder?")
                                    .arg(item.shortVersion, appVersion().shortVersion));
        QPushButton *download = box->addButton(QStringLiteral("Download"), QMessageBox::AcceptRole);
        box->addButton(QStringLiteral("Later"), QMessageBox::RejectRole);
        box->setDefaultButton(download);
        connect(box, &QMessageBox::buttonClicked, this, [this, download, item](QAbstractButton *clicked) {
            if (clicked == download)
                m_updater.download(item);
        });
    }
    box->open();
}

void UpdatePrompts::showDownloadResult(const QString &path, const QString &error)
{
    auto *box = new QMessageBox(m_window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("updateAlert"));
    if (path.isEmpty()) {
        box->setIcon(QMessageBox::Warning);
        box->setText(QStringLiteral("Update Error!"));
        box->setInformativeText(error);
    } else {
        box->setIcon(QMessageBox::Information);
        box->setText(QStringLiteral("The update was downloaded and verified."));
        box->setInformativeText(QStringLiteral("It is in %1. Quit Vellomar and install it from there.").arg(path));
        (void)ui::revealInFileManager(path);
    }
    box->open();
}

} // namespace vellomar::settings
