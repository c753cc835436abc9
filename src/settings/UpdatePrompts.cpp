/*
 * Turns the updater's signals into dialogs over one window. A finished check goes to showOutcome,
 * which may offer a download; accepting it calls the updater, whose progress signals create and
 * move a progress dialog until a finished or cancelled signal closes it. All dialogs open without
 * blocking and delete themselves on close, so control returns to the event loop at once and the
 * answers arrive later as signals. The progress dialog is the one piece of state shared between
 * the handlers.
 */
#include "settings/UpdatePrompts.h"

#include "settings/updates/AppVersion.h"
#include "settings/updates/DirectFeedUpdater.h"
#include "ui/RevealInFileManager.h"

#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>

namespace vellomar::settings {

// The window is also the QObject parent, so this object and its connections go away with it. The
// updater is held by reference and must live at least as long.
UpdatePrompts::UpdatePrompts(DirectFeedUpdater &updater, QWidget *window)
    : QObject(window), m_updater(updater), m_window(window)
{
    connect(&updater, &DirectFeedUpdater::checkFinished, this, &UpdatePrompts::showOutcome);
    connect(&updater, &DirectFeedUpdater::downloadFinished, this, &UpdatePrompts::showDownloadResult);
    connect(&updater, &DirectFeedUpdater::downloadProgress, this, &UpdatePrompts::showDownloadProgress);
    connect(&updater, &DirectFeedUpdater::downloadCancelled, this, &UpdatePrompts::closeDownloadProgress);
}

void UpdatePrompts::showDownloadProgress(qint64 received, qint64 total)
{
    // The dialog is created by the first progress signal. The pointer empties when a closed dialog
    // is deleted, so a later download gets a new one.
    if (!m_progress) {
        // Not modal: a large download can take minutes, and the window stays usable meanwhile.
        m_progress = new QProgressDialog(QStringLiteral("Downloading the update…"), QStringLiteral("Cancel"), 0, 1000,
                                         m_window);
        m_progress->setObjectName(QStringLiteral("updateDownloadProgress"));
        m_progress->setAttribute(Qt::WA_DeleteOnClose);
        // Reaching the maximum would otherwise reset and hide the dialog by itself; here it stays
        // until closeDownloadProgress runs.
        m_progress->setAutoClose(false);
        m_progress->setAutoReset(false);
        m_progress->setMinimumDuration(0);
        // QProgressDialog emits canceled when it is closed as well as on the button, so
        // cancelDownload is also called when closeDownloadProgress closes the dialog.
        connect(m_progress, &QProgressDialog::canceled, &m_updater, &DirectFeedUpdater::cancelDownload);
        m_progress->show();
    }
    // The bar counts thousandths: 5,000,000 of 20,000,000 bytes gives 250. A total of zero or
    // less, as for an unknown size, keeps it at 0 and avoids dividing by zero.
    m_progress->setValue(total > 0 ? int(received * 1000 / total) : 0);
}

void UpdatePrompts::closeDownloadProgress()
{
    if (m_progress)
        m_progress->close();
}

void UpdatePrompts::showOutcome(const UpdateCheckOutcome &outcome)
{
    using Kind = UpdateCheckOutcome::Kind;
    // A background check that fails or finds nothing newer ends here without a dialog.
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
        // Copied because the box outlives this call and the outcome is only a reference. A
        // newerBuild outcome must carry an item, since the optional is dereferenced unchecked.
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
    // The progress dialog goes first, so it does not remain beside the result. An empty path then
    // means failure, with the reason in the error text.
    closeDownloadProgress();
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
        // Shown unasked, beside a box that names the folder: one the file manager cannot show
        // is still found there.
        (void)ui::revealInFileManager(path);
    }
    box->open();
}

} // namespace vellomar::settings
