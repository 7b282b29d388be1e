#include "platform/windows/x_connection.h"

#include <cstdlib>
#include <cstring>

namespace velt::x11 {

XConnection::Lock::Lock(XConnection& owner) : lock_(owner.mutex_), owner_(owner) { owner_.Refresh(); }

xcb_atom_t XConnection::Lock::Atom(const char* name) {
    if (!owner_.conn_) return 0;
    auto it = owner_.atoms_.find(name);
    if (it != owner_.atoms_.end()) return it->second;
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        owner_.conn_, xcb_intern_atom(owner_.conn_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    if (!reply) return 0;
    xcb_atom_t atom = reply->atom;
    free(reply);
    owner_.atoms_[name] = atom;
    return atom;
}

void XConnection::Lock::Sync() {
    if (!owner_.conn_) return;
    free(xcb_get_input_focus_reply(owner_.conn_, xcb_get_input_focus(owner_.conn_), nullptr));
    owner_.DrainEvents();
}

XConnection::Lock XConnection::Acquire() {
    // Never destroyed: other static destructors may still ask for windows.
    static XConnection* instance = new XConnection;
    return Lock(*instance);
}

void XConnection::Refresh() {
    const char* env = std::getenv("DISPLAY");
    std::string display = env ? env : "";
    // Reading what is waiting also notices a server that has gone away.
    DrainEvents();
    if (conn_ && (display != display_ || xcb_connection_has_error(conn_))) Close();
    if (conn_ || display.empty()) return;
    // A server that is not there costs one failed connect per call; a
    // server that comes up later is then found without a restart.
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(display.c_str(), &screenNumber);
    if (!c || xcb_connection_has_error(c)) {
        if (c) xcb_disconnect(c);
        return;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
    if (!it.rem) {
        xcb_disconnect(c);
        return;
    }
    conn_ = c;
    root_ = it.data->root;
    display_ = display;
}

void XConnection::Close() {
    xcb_disconnect(conn_);
    conn_ = nullptr;
    root_ = 0;
    display_.clear();
    atoms_.clear();
}

void XConnection::DrainEvents() {
    // We select no events, but errors of unchecked requests land here.
    if (!conn_) return;
    while (xcb_generic_event_t* e = xcb_poll_for_event(conn_)) free(e);
}

}  // namespace velt::x11
