#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace vellomar::notifications {

// The desktop's settings pages that the guidance can open. Only Notifications has a page on
// Linux desktops (GNOME's and KDE's settings programs, whichever is installed for the running
// desktop); the privacy panes have none and open nothing.
class MacPermissionPane final {
public:
    enum class Pane {
        notifications,
        screenRecording,
        accessibility,
        microphone,
        camera,
        speechRecognition,
        localNetwork,
        filesAndFolders,
    };

    [[nodiscard]] static const QList<Pane> &allCases();
    [[nodiscard]] static QString id(Pane pane);
    [[nodiscard]] static std::optional<Pane> fromId(const QString &id);
    [[nodiscard]] static QString title(Pane pane);

    // The program and arguments that open the pane here, if any: for notifications
    // "gnome-control-center notifications" or "systemsettings kcm_notifications", chosen by
    // XDG_CURRENT_DESKTOP and by what is installed.
    struct Command {
        QString program;
        QStringList arguments;
    };
    [[nodiscard]] static std::optional<Command> settingsCommand(Pane pane);
    // Every installed program that opens the pane, the running desktop's own first.
    [[nodiscard]] static QList<Command> settingsCommands(Pane pane);

    // Starts the pane's commands detached, with an argument list (never a shell), one after
    // the other until one starts; nothing when none is installed.
    static void open(Pane pane);
    // The Notifications page. The bundle identifier selects the application where a desktop
    // can; neither of ours can, so it is not passed on.
    static void openNotificationSettings(const QString &bundleID);

    // Tests replace how programs are found and started.
    using ProgramFinder = std::function<QString(const QString &program)>;
    using Launcher = std::function<bool(const QString &program, const QStringList &arguments)>;
    static void setProgramFinderForTesting(ProgramFinder finder);
    static void setLauncherForTesting(Launcher launcher);
};

} // namespace vellomar::notifications
