#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace vellomar::app {

// The messages waiting for the user, oldest first. The window shows the oldest; dismissing it
// brings the next, so a failure reported while another is on screen is never lost.
//
// An exact repeat of the newest waiting message is dropped (a flow that fails the same way
// for every file says it once), and at most kCapacity wait: when full, the oldest waiting
// message after the one shown makes room, so what is on screen never changes under the user.
// Main thread.
class ErrorQueue final : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype kCapacity = 8;

    explicit ErrorQueue(QObject *parent = nullptr) : QObject(parent) {}
    Q_DISABLE_COPY_MOVE(ErrorQueue)

    // The message to show: the oldest not yet dismissed, or none.
    [[nodiscard]] const std::optional<QString> &shown() const { return m_shown; }
    [[nodiscard]] qsizetype size() const { return m_messages.size(); }
    // Appends a message.
    void report(const QString &message);
    // The user is done with the shown message: the next one shows.
    void dismiss();
    // What the window's property setter does: a message is reported, none dismisses.
    void set(const std::optional<QString> &message);

Q_SIGNALS:
    // The shown message changed.
    void shownChanged();

private:
    void showFront(bool always = false);

    QList<QString> m_messages;
    std::optional<QString> m_shown;
};

} // namespace vellomar::app
