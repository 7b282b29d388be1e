// window_watch SECONDS TITLE PROGRAM [ARGUMENTS...]
//
// Starts PROGRAM on $DISPLAY (an X server without a window manager) and
// watches every top-level window that gets mapped. It passes (status 0)
// when a window titled TITLE is mapped first and, for SECONDS after that,
// no other window is mapped and the program keeps running; it fails
// (status 1, the reason on stderr) on any other window, on an early end of
// the program (a library that cannot be loaded ends it with status 127),
// or when TITLE does not show within a minute. The program's process group
// is ended either way. Waits are on X events and on the program's pidfd.
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr),
        &std::free);
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

std::string Property(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property) {
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr),
        &std::free);
    if (!reply) return {};
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                       xcb_get_property_value_length(reply.get()));
}

void EndGroup(pid_t pid) {
    kill(-pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

int Fail(pid_t pid, const std::string& why) {
    std::fprintf(stderr, "window_watch: %s\n", why.c_str());
    if (pid > 0) EndGroup(pid);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: window_watch SECONDS TITLE PROGRAM [ARGUMENTS...]\n");
        return 2;
    }
    const int seconds = std::atoi(argv[1]);
    const std::string title = argv[2];
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) return Fail(0, "cannot connect to the display");
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    // Checked, so that the mask is in force before the program starts.
    if (std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(
            xcb_request_check(c, xcb_change_window_attributes_checked(c, root, XCB_CW_EVENT_MASK, &mask)), &std::free);
        error)
        return Fail(0, "cannot watch the root window");
    const xcb_atom_t netName = Atom(c, "_NET_WM_NAME");

    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        execv(argv[3], argv + 3);
        std::fprintf(stderr, "window_watch: %s: %s\n", argv[3], std::strerror(errno));
        _exit(127);
    }
    setpgid(pid, pid);
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0) return Fail(pid, "pidfd_open failed");

    bool wizardSeen = false;
    Clock::time_point deadline = Clock::now() + std::chrono::seconds(60);
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(event, &std::free);
            if ((event->response_type & 0x7F) != XCB_MAP_NOTIFY) continue;
            const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
            if (map->event != root || map->override_redirect) continue;  // tool tips and popups
            std::string name = Property(c, map->window, netName);
            if (name.empty()) name = Property(c, map->window, XCB_ATOM_WM_NAME);
            if (!wizardSeen && name == title) {
                wizardSeen = true;
                std::printf("window_watch: \"%s\" shown; watching for %d s\n", name.c_str(), seconds);
                std::fflush(stdout);
                deadline = Clock::now() + std::chrono::seconds(seconds);
                continue;
            }
            return Fail(pid, "another window was shown: \"" + name + "\"");
        }
        if (xcb_connection_has_error(c)) return Fail(pid, "the display connection broke");
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) break;
        pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {pidfd, POLLIN, 0}};
        poll(fds, 2, static_cast<int>(left));
        if (fds[1].revents & POLLIN) {
            int status = 0;
            waitpid(pid, &status, 0);
            const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            std::fprintf(stderr, "window_watch: the program ended with status %d\n", code);
            return 1;
        }
    }
    if (!wizardSeen) return Fail(pid, "\"" + title + "\" was not shown within a minute");
    EndGroup(pid);
    std::printf("window_watch: only \"%s\" was shown\n", title.c_str());
    return 0;
}
