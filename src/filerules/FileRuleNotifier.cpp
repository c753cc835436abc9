/*
 * Sums up moved files and posts one notification for a burst. noteFilesMoved adds to the pending
 * sum and restarts a single-shot timer; its timeout runs flush, which clears the sum and passes it
 * through postFilesMovedNotification to deliver. Trash notices go to deliver without the wait.
 */
#include "filerules/FileRuleNotifier.h"

#include "platform/NotificationCenter.h"

#include <QPointer>

namespace vellomar::filerules {

FileRuleNotifier::FileRuleNotifier(bool automatedRun, int debounceMs, QObject *parent)
    : QObject(parent), m_automatedRun(automatedRun)
{
    m_delivery.setSingleShot(true);
    m_delivery.setInterval(debounceMs);
    connect(&m_delivery, &QTimer::timeout, this, &FileRuleNotifier::flush);
}

void FileRuleNotifier::noteFilesMoved(int64_t count)
{
    if (count < 1 || m_automatedRun)
        return;
    m_pending += count;
    // start() on a running timer begins the wait again: 2 files, then 3 within the interval, give
    // one notification for 5.
    m_delivery.start();
}

void FileRuleNotifier::flush()
{
    const int64_t count = m_pending;
    m_pending = 0;
    postFilesMovedNotification(count);
}

void FileRuleNotifier::postFilesMovedNotification(int64_t count)
{
    if (count < 1 || m_automatedRun)
        return;
    const QString body = count == 1 ? QStringLiteral("Vellomar moved 1 file from your watched folders.")
                                    : QStringLiteral("Vellomar moved %1 files from your watched folders.").arg(count);
    deliver(kFilesFiledTitle, body);
}

void FileRuleNotifier::postTrashNotification(const QString &body)
{
    if (!m_automatedRun)
        deliver(kTrashTitle, body);
}

void FileRuleNotifier::requestPermission()
{
    if (!m_automatedRun && m_center)
        m_center->queryServer(this, [](bool) {});
}

void FileRuleNotifier::deliver(const QString &title, const QString &body)
{
    if (!m_center)
        return;
    // A freedesktop server that answers is the permission; none means no notification.
    QPointer<FileRuleNotifier> self(this);
    // By the time the answer arrives this object could be destroyed or the center unset, so both
    // are checked again.
    m_center->queryServer(this, [self, title, body](bool available) {
        if (self && available && self->m_center)
            self->m_center->post(title, body);
    });
}

} // namespace vellomar::filerules
