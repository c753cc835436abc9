/*
 * Turns the window manager's client list into one entry per process, and later asks such a process
 * to quit by way of its windows. An X11Session opened for each call answers questions about
 * windows, while /proc answers those about processes. The pid and start time stored by list() tie
 * an entry to its process, so requestQuit() and isRunning() compare both before they trust an
 * entry handed back to them. Close requests are only queued when made, so the session has to wait
 * for the server before it is closed.
 */
#include "platform/RunningApplications.h"

#include "platform/DesktopEntries.h"
#include "platform/WindowTitleText.h"

#include <QFile>
#include <QHash>

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>
#include <xcb/xcb_icccm.h>
#include <xcb/res.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace vellomar::platform {
namespace {

// Used when there is no display to ask. It lists nothing and sends nothing, but isRunning() still
// gives a real answer, because that needs only /proc.
class NoRunningApplications final : public RunningApplications {
public:
    [[nodiscard]] QList<RunningApplication> list() const override { return {}; }
    [[nodiscard]] bool requestQuit(const RunningApplication &) const override { return false; }
    [[nodiscard]] bool isRunning(const RunningApplication &application) const override
    {
        const auto started = processStartTime(application.pid);
        return started && *started == application.startTime;
    }
};

// The owner of /proc/<pid> follows the effective user of the process. A process that has gone
// makes stat fail, which counts as not ours.
bool ownedByThisUser(int32_t pid)
{
    struct stat info {};
    const QByteArray path = "/proc/" + QByteArray::number(pid);
    return ::stat(path.constData(), &info) == 0 && info.st_uid == getuid();
}

bool containsAtom(const xcb_ewmh_get_atoms_reply_t &atoms, xcb_atom_t atom)
{
    for (uint32_t i = 0; i < atoms.atoms_len; ++i) {
        if (atoms.atoms[i] == atom)
            return true;
    }
    return false;
}

// One connection to the display with the window manager's atoms, closed when done. Opened for
// each call, so a restarted X server or window manager never leaves a stale connection.
class X11Session {
public:
    // Any failure here leaves m_ready false, so callers must check ready() before they ask about
    // windows. xcb_connect also fills m_screen with the display's default screen number, which the
    // client list and close requests need.
    X11Session()
    {
        m_connection = xcb_connect(nullptr, &m_screen);
        if (!m_connection || xcb_connection_has_error(m_connection))
            return;
        xcb_intern_atom_cookie_t *cookies = xcb_ewmh_init_atoms(m_connection, &m_ewmh);
        m_ready = xcb_ewmh_init_atoms_replies(&m_ewmh, cookies, nullptr) != 0;
        m_hasResources = resourceExtensionAnswers();
    }
    // The two tests are separate because a failed connection still has an object to free:
    // xcb_connect hands one back even on error, while the atoms exist only after a complete
    // set-up. The atoms go first, as they belong to the connection.
    ~X11Session()
    {
        if (m_ready)
            xcb_ewmh_connection_wipe(&m_ewmh);
        if (m_connection)
            xcb_disconnect(m_connection);
    }
    // A copy would disconnect the same connection a second time in its destructor.
    X11Session(const X11Session &) = delete;
    X11Session &operator=(const X11Session &) = delete;

    [[nodiscard]] bool ready() const { return m_ready; }
    [[nodiscard]] xcb_connection_t *connection() const { return m_connection; }
    [[nodiscard]] xcb_ewmh_connection_t *ewmh() { return &m_ewmh; }
    [[nodiscard]] int screen() const { return m_screen; }

    // The process that owns the window: its _NET_WM_PID, else what the X server knows of the
    // client that created it (older programs such as xmessage or xev set no _NET_WM_PID).
    [[nodiscard]] std::optional<uint32_t> windowPid(xcb_window_t window)
    {
        uint32_t pid = 0;
        // A pid of 0 is treated like a missing property and goes on to the X Resource lookup.
        if (xcb_ewmh_get_wm_pid_reply(&m_ewmh, xcb_ewmh_get_wm_pid(&m_ewmh, window), &pid, nullptr) && pid != 0)
            return pid;
        return clientPid(window);
    }

    // Desktop backgrounds and panels are part of the desktop, not applications to quit.
    [[nodiscard]] bool isDesktopOrDock(xcb_window_t window)
    {
        xcb_ewmh_get_atoms_reply_t types {};
        // A window that states no type counts as an ordinary one and stays in the list.
        if (!xcb_ewmh_get_wm_window_type_reply(&m_ewmh, xcb_ewmh_get_wm_window_type(&m_ewmh, window), &types, nullptr))
            return false;
        const bool skipped = containsAtom(types, m_ewmh._NET_WM_WINDOW_TYPE_DESKTOP)
            || containsAtom(types, m_ewmh._NET_WM_WINDOW_TYPE_DOCK);
        // The atoms point into the reply's memory, so both tests must be done before this frees
        // it.
        xcb_ewmh_get_atoms_reply_wipe(&types);
        return skipped;
    }

    // _NET_WM_NAME (UTF-8), else the older WM_NAME.
    [[nodiscard]] QString windowTitle(xcb_window_t window)
    {
        xcb_ewmh_get_utf8_strings_reply_t name {};
        if (xcb_ewmh_get_wm_name_reply(&m_ewmh, xcb_ewmh_get_wm_name(&m_ewmh, window), &name, nullptr)) {
            // The length is passed because the property's bytes carry no closing zero; fromUtf8
            // copies them, so the reply can be freed next.
            const QString title = QString::fromUtf8(name.strings, name.strings_len);
            xcb_ewmh_get_utf8_strings_reply_wipe(&name);
            // An empty _NET_WM_NAME is no better than none, so the older property gets its chance.
            if (!title.isEmpty())
                return title;
        }
        xcb_icccm_get_text_property_reply_t text {};
        if (!xcb_icccm_get_wm_name_reply(m_connection, xcb_icccm_get_wm_name(m_connection, window), &text, nullptr))
            return {};
        const QString title = decodeX11Text(QByteArrayView(text.name, text.name_len), textType(text.encoding));
        xcb_icccm_get_text_property_reply_wipe(&text);
        return title;
    }

    // Maps the type atom of a text property to the decoder's own type. COMPOUND_TEXT comes last
    // because its atom may cost a round trip to the server, while the other two are already known.
    [[nodiscard]] X11TextType textType(xcb_atom_t encoding)
    {
        if (encoding == XCB_ATOM_STRING)
            return X11TextType::string;
        if (encoding == m_ewmh.UTF8_STRING)
            return X11TextType::utf8String;
        if (encoding == compoundTextAtom())
            return X11TextType::compoundText;
        return X11TextType::other;
    }

    [[nodiscard]] xcb_atom_t compoundTextAtom()
    {
        // The atom is asked for with only_if_exists set, so the server answers none when no client
        // has ever named it. Such an answer is not remembered, and the next call asks again; a
        // real atom is kept for the life of the session.
        if (m_compoundText == XCB_ATOM_NONE) {
            static constexpr char name[] = "COMPOUND_TEXT";
            xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
                m_connection, xcb_intern_atom(m_connection, 1, sizeof name - 1, name), nullptr);
            if (reply)
                m_compoundText = reply->atom;
            std::free(reply);
        }
        return m_compoundText;
    }

    // Looks for _NET_CLOSE_WINDOW in the root window's _NET_SUPPORTED list. When no such list can
    // be read the answer is false, which sends requestQuit() down the WM_DELETE_WINDOW path.
    [[nodiscard]] bool windowManagerClosesWindows()
    {
        xcb_ewmh_get_atoms_reply_t supported {};
        if (!xcb_ewmh_get_supported_reply(&m_ewmh, xcb_ewmh_get_supported(&m_ewmh, m_screen), &supported, nullptr))
            return false;
        const bool closes = containsAtom(supported, m_ewmh._NET_CLOSE_WINDOW);
        xcb_ewmh_get_atoms_reply_wipe(&supported);
        return closes;
    }

    // Waits for a reply, so the server has carried out every request sent before. Requests
    // of a connection closed straight after sending them can be dropped unread when the server
    // notices the hang-up first: a close request then never reaches the window.
    [[nodiscard]] bool waitUntilProcessed()
    {
        // The focus itself is of no interest. The server handles the requests of one client in
        // order, so the answer to this one shows that those before it have been read.
        xcb_get_input_focus_reply_t *reply =
            xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr);
        free(reply);
        return reply != nullptr && !xcb_connection_has_error(m_connection);
    }

    // WM_DELETE_WINDOW straight to a window that takes part in that protocol.
    bool sendDeleteWindow(xcb_window_t window)
    {
        const QByteArray name("WM_DELETE_WINDOW");
        xcb_intern_atom_reply_t *atom =
            xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 1, uint16_t(name.size()), name.constData()), nullptr);
        if (!atom)
            return false;
        const xcb_atom_t deleteWindow = atom->atom;
        free(atom);
        // With only_if_exists set, no atom means that no client has ever named the protocol, so
        // this window cannot take part in it either.
        if (deleteWindow == XCB_ATOM_NONE)
            return false;
        xcb_icccm_get_wm_protocols_reply_t protocols {};
        if (!xcb_icccm_get_wm_protocols_reply(
                m_connection, xcb_icccm_get_wm_protocols(m_connection, window, m_ewmh.WM_PROTOCOLS), &protocols, nullptr))
            return false;
        bool takesPart = false;
        for (uint32_t i = 0; i < protocols.atoms_len; ++i)
            takesPart |= protocols.atoms[i] == deleteWindow;
        xcb_icccm_get_wm_protocols_reply_wipe(&protocols);
        // A window that does not list the protocol in WM_PROTOCOLS would not know what to do with
        // the message, so nothing is sent and the caller does not count it.
        if (!takesPart)
            return false;
        xcb_client_message_event_t event {};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = m_ewmh.WM_PROTOCOLS;
        // In a WM_PROTOCOLS message the first value names the protocol and the second is the time.
        event.data.data32[0] = deleteWindow;
        event.data.data32[1] = XCB_CURRENT_TIME;
        // With an empty event mask the server delivers the event to the client that created the
        // window, whatever events that client has selected.
        xcb_send_event(m_connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
        // True means queued, not delivered; waitUntilProcessed() has to follow before the session
        // ends.
        return true;
    }

private:
    // The X Resource extension (1.2 and later) tells the pid of a local client.
    [[nodiscard]] bool resourceExtensionAnswers()
    {
        // This reply belongs to the connection's own cache and must not be freed, unlike the
        // version reply below.
        const xcb_query_extension_reply_t *extension = xcb_get_extension_data(m_connection, &xcb_res_id);
        if (!extension || !extension->present)
            return false;
        xcb_res_query_version_reply_t *version = xcb_res_query_version_reply(
            m_connection, xcb_res_query_version(m_connection, XCB_RES_MAJOR_VERSION, XCB_RES_MINOR_VERSION), nullptr);
        // Accepts 1.2, 1.3 or 2.0 and turns down 1.1: the minor number counts only when the major
        // one is exactly 1.
        const bool answers = version && (version->server_major > 1 || (version->server_major == 1 && version->server_minor >= 2));
        free(version);
        return answers;
    }

    [[nodiscard]] std::optional<uint32_t> clientPid(xcb_window_t window)
    {
        if (!m_hasResources)
            return std::nullopt;
        const xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
        xcb_res_query_client_ids_reply_t *reply =
            xcb_res_query_client_ids_reply(m_connection, xcb_res_query_client_ids(m_connection, 1, &spec), nullptr);
        if (!reply)
            return std::nullopt;
        std::optional<uint32_t> pid;
        // The server may return several ids for one client. The first that is marked as a local
        // pid and really holds a value is taken; the length is checked before the value is read.
        for (auto ids = xcb_res_query_client_ids_ids_iterator(reply); ids.rem > 0; xcb_res_client_id_value_next(&ids)) {
            if ((ids.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID)
                && xcb_res_client_id_value_value_length(ids.data) >= 1) {
                pid = *xcb_res_client_id_value_value(ids.data);
                break;
            }
        }
        free(reply);
        // An empty optional does not equal 0, so it passes this test and is returned empty below.
        // Only a reported pid of 0 is turned into none here.
        if (pid == 0u)
            return std::nullopt;
        return pid;
    }

    xcb_connection_t *m_connection = nullptr;
    xcb_ewmh_connection_t m_ewmh {};
    int m_screen = 0;
    bool m_ready = false;
    bool m_hasResources = false;
    xcb_atom_t m_compoundText = XCB_ATOM_NONE;
};

class X11RunningApplications final : public RunningApplications {
public:
    [[nodiscard]] QList<RunningApplication> list() const override
    {
        QList<RunningApplication> applications;
        X11Session session;
        if (!session.ready())
            return applications;
        xcb_ewmh_connection_t *ewmh = session.ewmh();
        xcb_ewmh_get_windows_reply_t clients {};
        if (!xcb_ewmh_get_client_list_reply(ewmh, xcb_ewmh_get_client_list(ewmh, session.screen()), &clients, nullptr))
            return applications;
        const DesktopEntries entries;
        // Maps a pid to its place in the list rather than to a pointer, since appending may move
        // the entries.
        QHash<int32_t, qsizetype> indexByPid;
        for (uint32_t i = 0; i < clients.windows_len; ++i) {
            const xcb_window_t window = clients.windows[i];
            const std::optional<uint32_t> pid = session.windowPid(window);
            // The pid may come from a property the client sets itself, so it can hold any 32-bit
            // value. Those above INT32_MAX would turn negative in the cast below. The window type
            // is asked last, which saves a round trip for windows already ruled out.
            if (!pid || *pid == 0 || *pid > static_cast<uint32_t>(INT32_MAX) || session.isDesktopOrDock(window))
                continue;
            const auto signedPid = static_cast<int32_t>(*pid);
            // Later windows of a known process only add their id; name, title and start time stay
            // those of its first window. Windows A, B and C with pids 10, 20 and 10 give two
            // entries: 10 with A and C, then 20 with B.
            if (const auto found = indexByPid.constFind(signedPid); found != indexByPid.cend()) {
                applications[*found].windows.append(window);
                continue;
            }
            const std::optional<uint64_t> started = processStartTime(signedPid);
            if (!started || !ownedByThisUser(signedPid))
                continue;
            RunningApplication application;
            application.pid = signedPid;
            application.startTime = *started;
            application.windows.append(window);
            QStringList classes;
            xcb_icccm_get_wm_class_reply_t wmClass {};
            xcb_connection_t *connection = session.connection();
            if (xcb_icccm_get_wm_class_reply(connection, xcb_icccm_get_wm_class(connection, window), &wmClass, nullptr)) {
                // The class goes before the instance name, and the fallback below relies on that
                // order when it takes element 0 as the application's name.
                classes = {QString::fromLocal8Bit(wmClass.class_name), QString::fromLocal8Bit(wmClass.instance_name)};
                xcb_icccm_get_wm_class_reply_wipe(&wmClass);
            }
            if (const auto entry = entries.match(classes)) {
                application.name = entry->name;
                application.desktopId = entry->id;
            } else {
                application.name = classes.value(0);
            }
            // A window without a class (xev, say) still belongs to a program with a name.
            if (application.name.isEmpty())
                application.name = processName(signedPid);
            application.title = session.windowTitle(window);
            // The size before the append is the index the new entry will get, so this line has to
            // stay ahead of the append.
            indexByPid.insert(signedPid, applications.size());
            applications.append(application);
        }
        xcb_ewmh_get_windows_reply_wipe(&clients);
        return applications;
    }

    [[nodiscard]] bool requestQuit(const RunningApplication &application) const override
    {
        // Guards against a pid that now belongs to another process. The test on each window below
        // guards against window ids that have changed hands; neither covers the other's case.
        if (!isRunning(application))
            return false;
        X11Session session;
        if (!session.ready())
            return false;
        const bool windowManagerCloses = session.windowManagerClosesWindows();
        bool sent = false;
        for (const uint32_t window : application.windows) {
            // A window id may have been handed to another client since the listing.
            const std::optional<uint32_t> pid = session.windowPid(window);
            if (!pid || *pid != static_cast<uint32_t>(application.pid))
                continue;
            if (windowManagerCloses) {
                // The source type "other" marks the request as a direct user action passed on by a
                // tool such as a pager, not as one from the window's own application.
                xcb_ewmh_request_close_window(session.ewmh(), session.screen(), window, XCB_CURRENT_TIME,
                                              XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER);
                sent = true;
            } else {
                // Gathers with |= so that a window without the protocol does not undo an earlier
                // success.
                sent |= session.sendDeleteWindow(window);
            }
        }
        // With nothing sent there is nothing to wait for. Otherwise a connection lost before the
        // server answers gives false, even though requests were queued.
        return sent && session.waitUntilProcessed();
    }

    [[nodiscard]] bool isRunning(const RunningApplication &application) const override
    {
        const auto started = processStartTime(application.pid);
        return started && *started == application.startTime;
    }
};

} // namespace

// The set is built once, at the first call, and lives until the program ends, so callers may keep
// the reference.
const QSet<QString> &ownApplicationIdentifiers()
{
    static const QSet<QString> identifiers{QStringLiteral("app.vellomar.Vellomar"), QStringLiteral("vellomar")};
    return identifiers;
}

QString processName(int32_t pid, const QString &procRoot)
{
    if (pid <= 0)
        return {};
    const QString folder = procRoot + QLatin1Char('/') + QString::number(pid);
    QFile commFile(folder + QStringLiteral("/comm"));
    if (!commFile.open(QIODevice::ReadOnly))
        return {};
    const QString command = QString::fromLocal8Bit(commFile.readAll()).trimmed();
    // The kernel keeps only the first 15 bytes of the name; argv[0] has all of it.
    QFile commandLine(folder + QStringLiteral("/cmdline"));
    if (commandLine.open(QIODevice::ReadOnly)) {
        // Arguments in cmdline are separated by zero bytes, so the first piece is argv[0]. When it
        // has no slash, lastIndexOf gives -1 and mid(0) keeps it whole.
        const QByteArray first = commandLine.read(4096).split('\0').value(0);
        const QString program = QString::fromLocal8Bit(first.mid(first.lastIndexOf('/') + 1));
        // A command name of "gnome-terminal-", cut at 15 bytes, is completed to
        // "gnome-terminal-server" from argv[0]. For a script run by an interpreter argv[0] is
        // usually the interpreter, which does not begin with the script's name, so the command
        // name stands.
        if (!command.isEmpty() && program.startsWith(command))
            return program;
    }
    return command;
}

std::optional<uint64_t> processStartTime(int32_t pid, const QString &procRoot)
{
    if (pid <= 0)
        return std::nullopt;
    QFile file(procRoot + QLatin1Char('/') + QString::number(pid) + QStringLiteral("/stat"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray stat = file.readAll();
    // The command name in parentheses may hold spaces and parentheses; the fields after the
    // last ")" start with the state (field 3), so the start time (field 22) is the 20th.
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    // simplified() also removes the space after the parenthesis. Without that, split would yield
    // an empty first field and every index below would be off by one.
    const QList<QByteArray> fields = stat.mid(close + 1).simplified().split(' ');
    // States Z and X (or x) mean a zombie or a dead process: its entry in /proc can remain for a
    // while, but it no longer counts as running.
    if (fields.size() < 20 || fields.at(0) == "Z" || fields.at(0) == "X" || fields.at(0) == "x")
        return std::nullopt;
    bool ok = false;
    const qulonglong started = fields.at(19).toULongLong(&ok);
    if (!ok)
        return std::nullopt;
    return started;
}

std::unique_ptr<RunningApplications> makeRunningApplications()
{
    // True both for an unset and for an empty DISPLAY. A display that is named but cannot be
    // reached still gets the X11 implementation, whose sessions then are not ready, so its list is
    // empty.
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return std::make_unique<NoRunningApplications>();
    return std::make_unique<X11RunningApplications>();
}

} // namespace vellomar::platform
