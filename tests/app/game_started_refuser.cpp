// A game window that ignores close requests: game_started_refuser CLASS
// TITLE N maps a top-level window with that class and title that takes part
// in WM_DELETE_WINDOW, ignores the first N requests and ends at the next.
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Runs a bare X client that sets up one window, then sits in an event loop counting down the close
// requests it may ignore. Atoms are looked up first because the properties and the later
// comparison of messages both need them. Class, title and protocols are in place before the window
// is mapped, so whoever finds it mapped can already identify it and ask it to close.
xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    auto cookie = xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
    xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

void SetText(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, xcb_atom_t type, const std::string& text) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, property, type, 8, static_cast<uint32_t>(text.size()),
                        text.data());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    std::string cls = argv[1], title = argv[2];
    int refusals = std::atoi(argv[3]);
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) return 1;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_window_t w = xcb_generate_id(c);
    // The values must follow the order of the mask bits: back pixel first, then event mask.
    const uint32_t values[] = {screen->white_pixel, XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 40, 40, 240, 120, 1, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    // WM_CLASS holds two strings, instance and class, each ended by a NUL. For VeltGame that makes
    // 8 + 9 = 17 bytes, and the size passed on counts the NULs.
    std::string wmClass = "refuser";
    wmClass += '\0';
    wmClass += cls;
    wmClass += '\0';
    SetText(c, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, wmClass);
    SetText(c, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, title);
    SetText(c, w, Atom(c, "_NET_WM_NAME"), Atom(c, "UTF8_STRING"), title);
    xcb_atom_t protocols = Atom(c, "WM_PROTOCOLS");
    xcb_atom_t deleteWindow = Atom(c, "WM_DELETE_WINDOW");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, protocols, XCB_ATOM_ATOM, 32, 1, &deleteWindow);
    xcb_map_window(c, w);
    xcb_flush(c);

    while (xcb_generic_event_t* e = xcb_wait_for_event(c)) {
        bool close = false;
        // The top bit marks events sent by another client, as close requests are, so it is masked
        // off before comparing.
        if ((e->response_type & 0x7F) == XCB_CLIENT_MESSAGE) {
            auto* m = reinterpret_cast<xcb_client_message_event_t*>(e);
            // With N = 1 the first request tests 1 <= 0 and is ignored, leaving 0; the second
            // tests 0 <= 0 and closes.
            if (m->type == protocols && m->data.data32[0] == deleteWindow) close = refusals-- <= 0;
        }
        std::free(e);
        if (close) break;
    }
    xcb_disconnect(c);
    return 0;
}
