#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>

namespace vellomar::platform {
class NotificationCenter;
}

// Desktop notifications about filing. A burst of filing gives one notification that counts
// all of its files: every count restarts a 5-second wait, and the sum is told when the wait
// runs out. Nothing is shown in automated runs or without a notification center. Main thread.
namespace vellomar::filerules {

class FileRuleNotifier final : public QObject {
    Q_OBJECT

public:
    explicit FileRuleNotifier(bool automatedRun, int debounceMs = 5000, QObject *parent = nullptr);

    // None: nothing is posted (the center must outlive its use here).
    void setNotificationCenter(platform::NotificationCenter *center) { m_center = center; }

    // Adds `count` to the batch and restarts the wait; below 1 changes nothing.
    void noteFilesMoved(int64_t count);
    void postFilesMovedNotification(int64_t count);
    void postTrashNotification(const QString &body);
    // Asks whether a notification server answers, which starts one on demand.
    void requestPermission();

    [[nodiscard]] int64_t pendingCount() const { return m_pending; }

    static inline const QString kFilesFiledTitle = QStringLiteral("Files filed");
    static inline const QString kTrashTitle = QStringLiteral("Vellomar Trash");

private:
    void flush();
    void deliver(const QString &title, const QString &body);

    bool m_automatedRun;
    platform::NotificationCenter *m_center = nullptr;
    int64_t m_pending = 0;
    QTimer m_delivery;
};

} // namespace vellomar::filerules
