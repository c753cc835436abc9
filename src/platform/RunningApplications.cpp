#include "platform/RunningApplications.h"

#include "platform/DesktopEntries.h"

#include <QFile>
#include <QHash>

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>
#include <xcb/xcb_icccm.h>

#include <sys/stat.h>
#include <unistd.h>

namespace vellomar::platform {
namespace {

class NoRunningApplications final : public RunningApplications {
public:
    [[nodiscard]] QList<RunningApplication> list() const override { return {}; }
};

bool ownedByThisUser(int32_t pid)
{
    struct stat info {};
    const QByteArray path = "/proc/" + QByteArray::number(pid);
    return ::stat(path.constData(), &info) == 0 && info.st_uid == getuid();
}

// The X connection is opened for each listing and closed after it, so a restarted X server or
// window manager never leaves a stale connection behind.
class X11RunningApplications final : public RunningApplications {
public:
    [[nodiscard]] QList<RunningApplication> list() const override
    {
        QList<RunningApplication> applications;
        int screenNumber = 0;
        xcb_connection_t *connection = xcb_connect(nullptr, &screenNumber);
        if (!connection || xcb_connection_has_error(connection)) {
            if (connection)
                xcb_disconnect(connection);
            return applications;
        }
        xcb_ewmh_connection_t ewmh {};
        xcb_intern_atom_cookie_t *cookies = xcb_ewmh_init_atoms(connection, &ewmh);
        if (!xcb_ewmh_init_atoms_replies(&ewmh, cookies, nullptr)) {
            xcb_disconnect(connection);
            return applications;
        }
        xcb_ewmh_get_windows_reply_t clients {};
        if (xcb_ewmh_get_client_list_reply(&ewmh, xcb_ewmh_get_client_list(&ewmh, screenNumber), &clients, nullptr)) {
            const DesktopEntries entries;
            QHash<int32_t, qsizetype> indexByPid;
            for (uint32_t i = 0; i < clients.windows_len; ++i) {
                const xcb_window_t window = clients.windows[i];
                uint32_t pid = 0;
                if (!xcb_ewmh_get_wm_pid_reply(&ewmh, xcb_ewmh_get_wm_pid(&ewmh, window), &pid, nullptr) || pid == 0
                    || pid > static_cast<uint32_t>(INT32_MAX))
                    continue;
                const auto signedPid = static_cast<int32_t>(pid);
                if (const auto found = indexByPid.constFind(signedPid); found != indexByPid.cend()) {
                    applications[*found].windows.append(window);
                    continue;
                }
                if (!ownedByThisUser(signedPid))
                    continue;
                RunningApplication application;
                application.pid = signedPid;
                application.windows.append(window);
                QStringList classes;
                xcb_icccm_get_wm_class_reply_t wmClass {};
                if (xcb_icccm_get_wm_class_reply(connection, xcb_icccm_get_wm_class(connection, window), &wmClass, nullptr)) {
                    classes = {QString::fromLocal8Bit(wmClass.class_name), QString::fromLocal8Bit(wmClass.instance_name)};
                    xcb_icccm_get_wm_class_reply_wipe(&wmClass);
                }
                if (const auto entry = entries.match(classes)) {
                    application.name = entry->name;
                    application.desktopId = entry->id;
                } else {
                    application.name = classes.value(0);
                }
                indexByPid.insert(signedPid, applications.size());
                applications.append(application);
            }
            xcb_ewmh_get_windows_reply_wipe(&clients);
        }
        xcb_ewmh_connection_wipe(&ewmh);
        xcb_disconnect(connection);
        return applications;
    }
};

} // namespace

std::unique_ptr<RunningApplications> makeRunningApplications()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return std::make_unique<NoRunningApplications>();
    return std::make_unique<X11RunningApplications>();
}

} // namespace vellomar::platform
