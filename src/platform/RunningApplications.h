#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace vellomar::platform {

// One application of this user that owns at least one top-level window.
struct RunningApplication {
    int32_t pid = 0;
    QString name;                     // from its desktop entry, else its window class; may be empty
    std::optional<QString> desktopId; // the matching desktop entry without ".desktop"
    QList<uint32_t> windows;          // its top-level windows, in the window manager's order

    friend bool operator==(const RunningApplication &, const RunningApplication &) = default;
};

// The applications with windows on the user's desktop, in the window manager's order of their
// first window. Main thread.
class RunningApplications {
public:
    virtual ~RunningApplications() = default;
    [[nodiscard]] virtual QList<RunningApplication> list() const = 0;
};

// The X11 implementation (_NET_CLIENT_LIST with _NET_WM_PID and WM_CLASS, this user's
// processes only), or one that lists nothing when no X display can be reached.
[[nodiscard]] std::unique_ptr<RunningApplications> makeRunningApplications();

} // namespace vellomar::platform
