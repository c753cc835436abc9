/*
 * Maps permission panes to ids, titles and the desktop programs that can show them. Opening a pane
 * goes through settingsCommands, which orders the candidates by the running desktop and keeps the
 * installed ones, and then through the launcher until one start succeeds. Finding and starting
 * programs go through two replaceable functions held in static storage, so a replacement set by a
 * test stays in force for later calls in the process.
 */
#include "notifications/MacPermissionPane.h"

#include <QProcess>
#include <QStandardPaths>

namespace vellomar::notifications {
namespace {

using Pane = MacPermissionPane::Pane;

// Returns a reference, so assigning to the result replaces the finder for later calls. The default
// searches PATH and gives an empty string when the program is not found.
MacPermissionPane::ProgramFinder &programFinder()
{
    static MacPermissionPane::ProgramFinder finder = [](const QString &program) {
        return QStandardPaths::findExecutable(program);
    };
    return finder;
}

MacPermissionPane::Launcher &launcher()
{
    // startDetached reports whether the process started and does not wait for it to finish.
    static MacPermissionPane::Launcher launch = [](const QString &program, const QStringList &arguments) {
        return QProcess::startDetached(program, arguments);
    };
    return launch;
}

} // namespace

// fromId searches this list only, so a new enumerator must be added here as well as to the
// switches in id and title.
const QList<Pane> &MacPermissionPane::allCases()
{
    static const QList<Pane> cases = {Pane::notifications,     Pane::screenRecording, Pane::accessibility,
                                      Pane::microphone,        Pane::camera,          Pane::speechRecognition,
                                      Pane::localNetwork,      Pane::filesAndFolders};
    return cases;
}

QString MacPermissionPane::id(Pane pane)
{
    switch (pane) {
    case Pane::notifications: return QStringLiteral("notifications");
    case Pane::screenRecording: return QStringLiteral("screenRecording");
    case Pane::accessibility: return QStringLiteral("accessibility");
    case Pane::microphone: return QStringLiteral("microphone");
    case Pane::camera: return QStringLiteral("camera");
    case Pane::speechRecognition: return QStringLiteral("speechRecognition");
    case Pane::localNetwork: return QStringLiteral("localNetwork");
    case Pane::filesAndFolders: return QStringLiteral("filesAndFolders");
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return {};
}

// Inverts id by comparing against each pane's text. The match is exact and case-sensitive:
// "camera" finds the pane, "Camera" does not.
std::optional<Pane> MacPermissionPane::fromId(const QString &id)
{
    for (Pane pane : allCases()) {
        if (MacPermissionPane::id(pane) == id)
            return pane;
    }
    return std::nullopt;
}

QString MacPermissionPane::title(Pane pane)
{
    switch (pane) {
    case Pane::notifications: return QStringLiteral("Notifications");
    case Pane::screenRecording: return QStringLiteral("Screen Recording");
    case Pane::accessibility: return QStringLiteral("Accessibility");
    case Pane::microphone: return QStringLiteral("Microphone");
    case Pane::camera: return QStringLiteral("Camera");
    case Pane::speechRecognition: return QStringLiteral("Speech Recognition");
    case Pane::localNetwork: return QStringLiteral("Local Network");
    case Pane::filesAndFolders: return QStringLiteral("Files and Folders");
    }
    return {};
}

// Runs the full search on each call, so the answer follows programs being installed or removed
// while the application runs.
std::optional<MacPermissionPane::Command> MacPermissionPane::settingsCommand(Pane pane)
{
    const QList<Command> commands = settingsCommands(pane);
    if (commands.isEmpty())
        return std::nullopt;
    return commands.first();
}

QList<MacPermissionPane::Command> MacPermissionPane::settingsCommands(Pane pane)
{
    if (pane != Pane::notifications)
        return {};
    const Command gnome{QStringLiteral("gnome-control-center"), {QStringLiteral("notifications")}};
    const Command kde{QStringLiteral("systemsettings"), {QStringLiteral("kcm_notifications")}};
    // The running desktop's own settings program first, then whichever is installed.
    const QString desktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
    // The variable may hold a colon-separated list such as "ubuntu:GNOME", hence a substring test.
    // When it is unset or names another desktop, GNOME's program comes first.
    QList<Command> order = desktop.contains(QLatin1String("KDE"), Qt::CaseInsensitive) ? QList{kde, gnome}
                                                                                        : QList{gnome, kde};
    QList<Command> installed;
    for (const Command &command : order) {
        // The finder's result replaces the bare name, so the launcher starts the very file that
        // was found.
        const QString program = programFinder()(command.program);
        if (!program.isEmpty())
            installed.append(Command{program, command.arguments});
    }
    return installed;
}

void MacPermissionPane::open(Pane pane)
{
    // A program can be installed and still fail to start (a broken package, a missing
    // library); the other desktop's program may then still open the page.
    for (const Command &command : settingsCommands(pane)) {
        // True means the program started, not that the page is showing. When each start fails, the
        // caller is not told.
        if (launcher()(command.program, command.arguments))
            return;
    }
}

void MacPermissionPane::openNotificationSettings(const QString &bundleID)
{
    Q_UNUSED(bundleID)
    open(Pane::notifications);
}

void MacPermissionPane::setProgramFinderForTesting(ProgramFinder finder)
{
    programFinder() = std::move(finder);
}

void MacPermissionPane::setLauncherForTesting(Launcher launcher_)
{
    // Calling an empty std::function throws, so an empty launcher restores the default instead.
    // Keep this lambda the same as the initial one in launcher().
    if (!launcher_) {
        launcher_ = [](const QString &program, const QStringList &arguments) {
            return QProcess::startDetached(program, arguments);
        };
    }
    launcher() = std::move(launcher_);
}

} // namespace vellomar::notifications
