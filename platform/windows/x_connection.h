// The process's one connection to the X server, opened on first use.
#pragma once

#include <xcb/xcb.h>

#include <map>
#include <mutex>
#include <string>

namespace velt::x11 {

// A locked view of the connection: every X request of the personality goes
// through one, so threads never interleave requests. conn is null when
// DISPLAY is unset or the server cannot be reached.
class XConnection {
public:
    class Lock {
    public:
        explicit Lock(XConnection& owner);
        xcb_connection_t* conn() const { return owner_.conn_; }
        xcb_window_t root() const { return owner_.root_; }
        explicit operator bool() const { return owner_.conn_ != nullptr; }
        // Interned atom of the name; 0 when the server did not answer.
        xcb_atom_t Atom(const char* name);
        // Sends what is queued and waits until the server has handled it.
        void Sync();

    private:
        std::unique_lock<std::recursive_mutex> lock_;
        XConnection& owner_;
    };

    // Reconnects when DISPLAY changed or the connection broke since the last call.
    static Lock Acquire();

private:
    void Refresh();
    void Close();
    void DrainEvents();

    std::recursive_mutex mutex_;
    xcb_connection_t* conn_ = nullptr;
    xcb_window_t root_ = 0;
    std::string display_;
    std::map<std::string, xcb_atom_t> atoms_;
};

}  // namespace velt::x11
