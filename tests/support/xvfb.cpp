/*
 * Runs X programs as child processes for a test and looks at their windows over xcb. Spawn forks
 * them, EndChild ends them, and WaitUntil polls for the state wanted in between. Children and xcb
 * connections alike find the server through DISPLAY, so the variable must name it before a window
 * manager or an xterm is started. A lock file shared by the test programs covers the start and the
 * end of each server.
 */
#include "tests/support/xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace velt::test {

namespace {

using Clock = std::chrono::steady_clock;

// Starts argv with stdout on /dev/null and stderr into errFd (or
// /dev/null); keepFd stays open in the child. The child dies with the test
// if the test dies first.
pid_t Spawn(const std::vector<std::string>& args, int keepFd = -1, int errFd = -1) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid != 0) return pid;
    // The signal comes only for a parent that dies after this call. The comparison below catches
    // one that died between the fork and here.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    setpgid(0, 0);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(errFd >= 0 ? errFd : null, 2);
    // Closes what the test had open, the lock file among it. flock belongs to the open file, so a
    // copy left in the child would hold the lock after the test had closed its own.
    for (int fd = 3; fd < 1024; ++fd)
        if (fd != keepFd) close(fd);
    execvp(argv[0], argv.data());
    _exit(127);
}

// Ends a child we started and reaps it: politely first, then for sure.
void EndChild(pid_t& pid) {
    // Also covers a failed fork: with -1, the group kill would become a kill of process 1.
    if (pid <= 0) return;
    kill(-pid, SIGTERM);
    // The group does not exist until the child has reached setpgid, so the process is signalled
    // directly as well.
    kill(pid, SIGTERM);
    bool reaped = WaitUntil([&] { return waitpid(pid, nullptr, WNOHANG) == pid; }, 3000);
    if (!reaped) {
        kill(-pid, SIGKILL);
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    pid = -1;
}

// Servers that probe for a free display at the same time, or while another
// is going down, can both take one number; the test programs running side
// by side therefore start and stop their servers one at a time.
class StartStopLock {
public:
    StartStopLock() : fd_(open("/tmp/veltpat-xvfb.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666)) {
        // Blocks while another holder has it. If the file did not open, work goes on without the
        // lock.
        if (fd_ >= 0) flock(fd_, LOCK_EX);
    }
    ~StartStopLock() {
        if (fd_ >= 0) close(fd_);
    }

private:
    int fd_;
};

struct Freer {
    void operator()(void* p) const { free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, Freer>;

// One connection to the server in DISPLAY, with blocking queries. Errors are not asked for, so a
// window that vanishes meanwhile gives a null reply, which becomes 0, an empty value or false.
struct Connection {
    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0;
    Connection() {
        c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c)) return;
        root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    }
    ~Connection() { xcb_disconnect(c); }
    bool ok() const { return root != 0; }
    xcb_atom_t Atom(const char* name) const {
        Reply<xcb_intern_atom_reply_t> r(
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(strlen(name)), name), nullptr));
        return r ? r->atom : 0;
    }
    // The limit of 1024 counts 32-bit units, so at most 4096 bytes come back. Embedded zero bytes
    // are kept, which ClassPart needs.
    std::string Property(xcb_window_t w, xcb_atom_t prop) const {
        Reply<xcb_get_property_reply_t> r(
            xcb_get_property_reply(c, xcb_get_property(c, 0, w, prop, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr));
        if (!r || r->type == XCB_NONE) return {};
        return std::string(static_cast<const char*>(xcb_get_property_value(r.get())),
                           static_cast<size_t>(xcb_get_property_value_length(r.get())));
    }
    std::vector<uint32_t> Longs(xcb_window_t w, const char* name) const {
        std::string bytes = Property(w, Atom(name));
        std::vector<uint32_t> out(bytes.size() / 4);
        memcpy(out.data(), bytes.data(), out.size() * 4);
        return out;
    }
    // Viewable means that the window and all its ancestors are mapped; a client inside an unmapped
    // frame does not count.
    bool Viewable(xcb_window_t w) const {
        Reply<xcb_get_window_attributes_reply_t> r(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr));
        return r && r->map_state == XCB_MAP_STATE_VIEWABLE;
    }
    void Walk(xcb_window_t w, const std::function<void(xcb_window_t)>& visit) const {
        Reply<xcb_query_tree_reply_t> r(xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr));
        if (!r) return;
        xcb_window_t* kids = xcb_query_tree_children(r.get());
        std::vector<xcb_window_t> list(kids, kids + xcb_query_tree_children_length(r.get()));
        for (xcb_window_t k : list) {
            visit(k);
            Walk(k, visit);
        }
    }
};

// WM_CLASS holds instance and class, each ended by a zero byte. For "xterm", 0, "Foo", 0, first is
// 5 and end is 9, so substr(6, 3) gives "Foo". Without the last zero the rest is taken.
std::string ClassPart(const std::string& wmClass) {
    size_t first = wmClass.find('\0');
    if (first == std::string::npos) return {};
    size_t end = wmClass.find('\0', first + 1);
    return wmClass.substr(first + 1, end == std::string::npos ? std::string::npos : end - first - 1);
}

// The root property names a window of the manager, which must name itself in the same property. A
// value left by a manager that has gone fails the second look, as its window no longer exists.
bool ManagerRunning() {
    Connection x;
    if (!x.ok()) return false;
    auto check = x.Longs(x.root, "_NET_SUPPORTING_WM_CHECK");
    if (check.empty()) return false;
    auto self = x.Longs(check[0], "_NET_SUPPORTING_WM_CHECK");
    return !self.empty() && self[0] == check[0];
}

}  // namespace

bool WaitUntil(const std::function<bool()>& pred, int timeoutMs) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Comes before the deadline check, so pred runs at least once, even with a timeout of 0.
        if (pred()) return true;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

Xvfb::~Xvfb() { Stop(); }

bool Xvfb::Start(std::string* error) {
    int fds[2];
    if (pipe(fds) != 0) {
        *error = "pipe failed";
        return false;
    }
    StartStopLock lock;
    // -noreset: a server that resets when its last client leaves drops
    // the connection of a program that is just starting.
    server_ = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-nolisten", "tcp", "-noreset", "-screen", "0",
                     "1024x768x24"},
                    fds[1]);
    // With the test's own copy closed, the read below sees end of file once the server dies, and
    // the loop need not last 30 seconds.
    close(fds[1]);
    // Xvfb writes the display number it took once it accepts clients.
    std::string number;
    auto deadline = Clock::now() + std::chrono::seconds(30);
    // The number may come in pieces, and only the line end shows that it is whole: "1" and then
    // "2\n" must give ":12".
    while (number.find('\n') == std::string::npos && Clock::now() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 200) <= 0) continue;
        char buf[32];
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        number.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos) {
        *error = "Xvfb did not report a display";
        Stop();
        return false;
    }
    display_ = ":" + number.substr(0, number.find('\n'));
    return true;
}

bool Xvfb::StartWindowManager(std::string* error) {
    manager_ = Spawn({"openbox", "--sm-disable"});
    if (!WaitUntil(ManagerRunning)) {
        *error = "openbox did not take the screen";
        return false;
    }
    // The manager announces itself before it has finished starting, and a
    // window mapped in between is lost. It is ready once it shows a probe.
    Connection x;
    xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(x.c)).data;
    xcb_window_t probe = xcb_generate_id(x.c);
    xcb_create_window(x.c, XCB_COPY_FROM_PARENT, probe, s->root, 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      s->root_visual, 0, nullptr);
    // Each round unmaps and maps again, because a map request that the manager missed is not
    // repeated by itself and mapping a mapped window does nothing. A round waits 300 ms; the
    // rounds go on for about 20 seconds.
    bool shown = WaitUntil([&] {
        xcb_unmap_window(x.c, probe);
        xcb_map_window(x.c, probe);
        return WaitUntil([&] { return x.Viewable(probe); }, 300);
    });
    xcb_destroy_window(x.c, probe);
    // The answer is not used. It comes after the server has handled the destroy request, so the
    // probe is gone by then.
    free(xcb_get_input_focus_reply(x.c, xcb_get_input_focus(x.c), nullptr));
    if (!shown) *error = "openbox did not show a window";
    return shown;
}

void Xvfb::StopWindowManager() { EndChild(manager_); }

void Xvfb::Stop() {
    // The manager goes first, while its server still runs. Only the server's end needs the lock.
    EndChild(manager_);
    StartStopLock lock;
    EndChild(server_);
    display_.clear();
}

void XvfbTest::SetUp() {
    std::string error;
    ASSERT_TRUE(xvfb_.Start(&error)) << error;
    // The value is copied because the setenv below may invalidate the pointer from getenv.
    if (const char* d = std::getenv("DISPLAY")) {
        hadDisplay_ = true;
        oldDisplay_ = d;
    }
    setenv("DISPLAY", xvfb_.Display().c_str(), 1);
    if (withWindowManager_) {
        ASSERT_TRUE(xvfb_.StartWindowManager(&error)) << error;
    }
}

void XvfbTest::TearDown() {
    xvfb_.Stop();
    if (hadDisplay_)
        setenv("DISPLAY", oldDisplay_.c_str(), 1);
    else
        unsetenv("DISPLAY");
}

std::vector<uint32_t> FindClientWindows(const std::string& cls, const std::string& title) {
    std::vector<uint32_t> found;
    Connection x;
    if (!x.ok()) return found;
    x.Walk(x.root, [&](xcb_window_t w) {
        if ((cls.empty() || ClassPart(x.Property(w, XCB_ATOM_WM_CLASS)) == cls) &&
            x.Property(w, XCB_ATOM_WM_NAME) == title &&
            x.Viewable(w))
            found.push_back(w);
    });
    return found;
}

bool Xterm::Start(const std::string& cls, const std::string& title, std::string* error) {
    // A window already there with the same class and title must not be taken for the new one.
    auto before = FindClientWindows(cls, title);
    // What xterm says goes into a file that an error message can quote.
    FILE* log = tmpfile();
    pid_ = Spawn({"xterm", "-class", cls, "-T", title, "-e", "sleep", "600"}, -1, log ? fileno(log) : -1);
    bool shown = WaitUntil([&] {
        for (uint32_t w : FindClientWindows(cls, title)) {
            if (std::find(before.begin(), before.end(), w) != before.end()) continue;
            window_ = w;
            return true;
        }
        // An xterm that has ended stops the wait without setting window_, hence both tests below.
        return Exited();
    });
    if (!shown || !window_) {
        *error = "xterm window did not appear";
        if (log) {
            char buf[2048];
            // The child wrote through the same open file, so the shared position stands behind its
            // output.
            rewind(log);
            size_t n = fread(buf, 1, sizeof buf, log);
            *error += ": " + std::string(buf, n);
        }
    }
    if (log) fclose(log);
    if (!shown || !window_) return false;
    if (!ManagerRunning()) return true;
    // Under a window manager, wait until it has taken the window on.
    bool listed = WaitUntil([&] {
        Connection x;
        auto list = x.Longs(x.root, "_NET_CLIENT_LIST_STACKING");
        return std::find(list.begin(), list.end(), window_) != list.end();
    });
    if (!listed) *error = "the window manager did not list the xterm";
    return listed;
}

void Xterm::Kill() { EndChild(pid_); }

bool Xterm::Exited() {
    // An xterm that never started or was already reaped counts as ended too.
    if (pid_ <= 0) return true;
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return true;
    }
    return false;
}

}  // namespace velt::test
