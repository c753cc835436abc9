#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace vellomar::platform {

// One application of this user that owns at least one top-level window.
struct RunningApplication {
    int32_t pid = 0;
    QString name;                     // its desktop entry's, else its window class, else its process's
    std::optional<QString> desktopId; // the matching desktop entry without ".desktop"
    QList<uint32_t> windows;          // its top-level windows, in the window manager's order
    // When the process started (field 22 of /proc/<pid>/stat, clock ticks since boot), taken
    // at listing, so a pid the system hands to a new process later is never taken for it.
    uint64_t startTime = 0;
    QString title; // its first window's title; may be empty

    friend bool operator==(const RunningApplication &, const RunningApplication &) = default;
};

// The applications with windows on the user's desktop, in the window manager's order of their
// first window. Any thread: every call opens its own connection to the display.
class RunningApplications {
public:
    virtual ~RunningApplications() = default;
    [[nodiscard]] virtual QList<RunningApplication> list() const = 0;

    // Asks the application to quit the way a user closing its windows would: the window
    // manager's close request for each of its windows (_NET_CLOSE_WINDOW, or WM_DELETE_WINDOW
    // to the window itself when the window manager does not offer it), so an application with
    // unsaved work can ask to save or refuse. Never a signal, never forced. Nothing is sent
    // when the process is no longer the one listed. True when at least one request was sent.
    [[nodiscard]] virtual bool requestQuit(const RunningApplication &application) const = 0;

    // Whether the process listed as `application` still runs: the same pid with the same
    // start time, and not a zombie.
    [[nodiscard]] virtual bool isRunning(const RunningApplication &application) const = 0;
};

// The identifiers of Vellomar itself (its bundle identifier and its desktop id): another
// Vellomar process is never offered to quit nor sampled as someone else's application.
[[nodiscard]] const QSet<QString> &ownApplicationIdentifiers();

// The name a process goes by: its program's file name (argv[0] without its folder) when the
// kernel's short command name is a beginning of it, else that command name (a script's own
// name); empty when the process is gone.
[[nodiscard]] QString processName(int32_t pid, const QString &procRoot = QStringLiteral("/proc"));

// The start time of a live process (clock ticks since boot, field 22 of <proc>/<pid>/stat);
// none when it is gone, a zombie, or its stat cannot be read.
[[nodiscard]] std::optional<uint64_t> processStartTime(int32_t pid, const QString &procRoot = QStringLiteral("/proc"));

// The X11 implementation (_NET_CLIENT_LIST without desktop and dock windows, with
// _NET_WM_PID, else the client's pid from the X Resource extension, and WM_CLASS, else the
// process's name; this user's processes only), or one that lists nothing when no X
// display can be reached. Under Wayland only applications running through XWayland show.
[[nodiscard]] std::unique_ptr<RunningApplications> makeRunningApplications();

} // namespace vellomar::platform
