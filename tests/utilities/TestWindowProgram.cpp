// A tiny X11 application for the Memory Relief tests: one window that takes part in
// WM_DELETE_WINDOW and either closes when asked or, like an application with unsaved work
// whose save prompt nobody answers, stays open. With "nopid" it sets no _NET_WM_PID, as older
// X programs (xmessage, xev) do; a class of "-" sets no WM_CLASS (xev sets none); a title,
// when given, becomes the window's WM_NAME.
//   vellomar_test_window <window class>|- close|refuse [pid|nopid] [title]
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : XCB_ATOM_NONE;
    std::free(reply);
    return value;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3 || argc > 5)
        return 2;
    const bool refuses = std::strcmp(argv[2], "refuse") == 0;
    const bool setsPid = argc == 3 || std::strcmp(argv[3], "nopid") != 0;
    const bool setsClass = std::strcmp(argv[1], "-") != 0;
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection))
        return 3;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t window = xcb_generate_id(connection);
    const uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 200, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK, &events);

    // WM_CLASS is "instance\0Class\0".
    char wmClass[256];
    const int instanceLength = std::snprintf(wmClass, sizeof wmClass, "%s", argv[1]);
    const int classLength = std::snprintf(wmClass + instanceLength + 1, sizeof wmClass - instanceLength - 1, "%s", argv[1]);
    if (setsClass)
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            uint32_t(instanceLength + classLength + 2), wmClass);
    if (argc == 5)
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            uint32_t(std::strlen(argv[4])), argv[4]);
    const uint32_t pid = uint32_t(getpid());
    if (setsPid)
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atom(connection, "_NET_WM_PID"),
                            XCB_ATOM_CARDINAL, 32, 1, &pid);
    const xcb_atom_t protocols = atom(connection, "WM_PROTOCOLS");
    const xcb_atom_t deleteWindow = atom(connection, "WM_DELETE_WINDOW");
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, protocols, XCB_ATOM_ATOM, 32, 1, &deleteWindow);
    xcb_map_window(connection, window);
    xcb_flush(connection);

    // Some memory of its own, so its resident size is clearly above nothing.
    const size_t held = 8u << 20;
    char *memory = static_cast<char *>(std::malloc(held));
    std::memset(memory, 1, held);

    while (xcb_generic_event_t *event = xcb_wait_for_event(connection)) {
        const bool isDelete = (event->response_type & 0x7f) == XCB_CLIENT_MESSAGE
            && reinterpret_cast<xcb_client_message_event_t *>(event)->data.data32[0] == deleteWindow;
        std::free(event);
        if (isDelete && !refuses)
            break;
    }
    std::free(memory);
    xcb_disconnect(connection);
    return 0;
}
