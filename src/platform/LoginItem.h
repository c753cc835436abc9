#pragma once

#include "platform/Error.h"

#include <QSet>
#include <QString>

namespace vellomar::platform {

// Who wants the application to start at login. The entry stays while either wants it.
enum class LoginItemOwner { fileRules, stabilityMonitor };

// The application's one login item: the XDG autostart entry
// $XDG_CONFIG_HOME/autostart/vellomar.desktop. It decides for both of its owners, so one
// owner letting go never removes the entry the other still wants. Main thread.
class LoginItem final {
public:
    // `executable` is what the entry starts (this program by default).
    explicit LoginItem(QString entryPath = defaultEntryPath(), QString executable = {});
    Q_DISABLE_COPY_MOVE(LoginItem)

    [[nodiscard]] static QString defaultEntryPath();

    // Records the owner's wish and writes the entry (atomically) when it is missing.
    [[nodiscard]] Status want(LoginItemOwner owner);
    // Drops the owner's wish and removes the entry when no owner wants it any more.
    [[nodiscard]] Status release(LoginItemOwner owner);
    // Records a wish carried over from an earlier run without touching the entry.
    void noteWanted(LoginItemOwner owner);

    [[nodiscard]] bool isWantedBy(LoginItemOwner owner) const { return m_owners.contains(owner); }
    [[nodiscard]] bool isRegistered() const;
    [[nodiscard]] QString entryPath() const { return m_entryPath; }

private:
    [[nodiscard]] QByteArray entryText() const;

    QString m_entryPath;
    QString m_executable;
    QSet<LoginItemOwner> m_owners;
};

} // namespace vellomar::platform
