// A private X server for one test, a window manager on it if wanted, and
// real xterm windows as the other programs. Every X11 test brings its own
// server, so tests run side by side. Programs using this link xcb (the
// windows library brings it).
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <vector>
#include <string>

namespace velt::test {

// Polls pred every few milliseconds until it holds or timeoutMs passes.
bool WaitUntil(const std::function<bool()>& pred, int timeoutMs = 20000);

class Xvfb {
public:
    Xvfb() = default;
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;
    ~Xvfb();

    // Starts Xvfb on a free display; the display name (":7") is in Display().
    bool Start(std::string* error);
    // Starts openbox on the server and waits until it manages the screen.
    bool StartWindowManager(std::string* error);
    void StopWindowManager();
    void Stop();
    const std::string& Display() const { return display_; }

private:
    pid_t server_ = -1;
    pid_t manager_ = -1;
    std::string display_;
};

// Fixture: a fresh server with DISPLAY pointing at it for the whole test;
// the previous DISPLAY comes back afterwards. Set withWindowManager_ before
// SetUp (in the constructor) to run under openbox.
class XvfbTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    bool withWindowManager_ = false;
    Xvfb xvfb_;

private:
    bool hadDisplay_ = false;
    std::string oldDisplay_;
};

// A real xterm: `xterm -class <cls> -T <title> -e sleep 600`.
class Xterm {
public:
    Xterm() = default;
    Xterm(const Xterm&) = delete;
    Xterm& operator=(const Xterm&) = delete;
    ~Xterm() { Kill(); }

    // Starts it on $DISPLAY and waits until its window is shown (and, under
    // a window manager, listed by it). Window() is then its client window.
    bool Start(const std::string& cls, const std::string& title, std::string* error);
    // Ends the process and reaps it.
    void Kill();
    // True once the process has ended (reaps it).
    bool Exited();
    pid_t Pid() const { return pid_; }
    uint32_t Window() const { return window_; }

private:
    pid_t pid_ = -1;
    uint32_t window_ = 0;
};

// Client windows with this class and title (WM_CLASS class part, WM_NAME)
// that are mapped on $DISPLAY, searched through the whole window tree. An
// empty class matches any.
std::vector<uint32_t> FindClientWindows(const std::string& cls, const std::string& title);

}  // namespace velt::test
