// A message box that a worker thread asks for, in the real utility on a
// real X server under a window manager: the banner's ping finds no ICMP
// module (the utility runs from a directory without libicmp.so) and asks
// for "Ping Failure" from its job thread. The box must be painted with its
// text, and Return must end the box alone: the wizard stays and still
// turns its pages.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/root.h"
#include "tests/support/temp_root.h"
#include "tests/support/xvfb.h"

namespace {

namespace fs = std::filesystem;
using velt::test::BinDir;
using velt::test::FindClientWindows;
using velt::test::WaitUntil;

const char kBoxTitle[] = "Ping Failure";
const char kWizardTitle[] = "Tolvane Software - Automatisches Produkt-Upgrade";

struct Counts {
    int dark = 0, light = 0, total = 0;
};

// The window's pixels (24-bit TrueColor), as dark and light ones.
Counts CountPixels(uint32_t window, std::vector<uint8_t>* copy = nullptr) {
    Counts counts;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return counts;
    }
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr), &std::free);
    if (geometry) {
        std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> image(
            xcb_get_image_reply(c,
                                xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, geometry->width,
                                              geometry->height, ~0u),
                                nullptr),
            &std::free);
        if (image) {
            const uint8_t* p = xcb_get_image_data(image.get());
            const int n = xcb_get_image_data_length(image.get());
            if (copy) copy->assign(p, p + n);
            for (int i = 0; i + 3 < n; i += 4) {
                const int b = p[i], g = p[i + 1], r = p[i + 2];
                counts.dark += r < 80 && g < 80 && b < 80;
                counts.light += r > 200 && g > 200 && b > 200;
                ++counts.total;
            }
        }
    }
    xcb_disconnect(c);
    return counts;
}

std::vector<uint8_t> Pixels(uint32_t window) {
    std::vector<uint8_t> pixels;
    CountPixels(window, &pixels);
    return pixels;
}

// Keys through XTEST to the window, focused first (xdotool).
void PressKeys(uint32_t window, const char* keys) {
    const std::string command =
        "xdotool windowfocus --sync " + std::to_string(window) + " key --clearmodifiers " + keys + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

uint32_t OneWindow(const char* title) {
    auto found = FindClientWindows("", title);
    return found.size() == 1 ? found.front() : 0;
}

class WorkerBox : public velt::test::XvfbTest {
protected:
    WorkerBox() { withWindowManager_ = true; }

    void SetUp() override {
        XvfbTest::SetUp();
        // The utility with its WinINet and printing modules, without its ICMP module.
        dir_ = velt::RootDir() + "/program";
        fs::create_directories(dir_);
        fs::copy_file(BinDir() + "/VELTPat.exe", dir_ + "/VELTPat.exe");
        for (const char* module : {"libwininet.so", "libveltprint.so"})
            fs::create_symlink(fs::canonical(BinDir() + "/" + module), dir_ + "/" + module);
    }

    void TearDown() override {
        if (pid_ > 0) {
            kill(-pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        XvfbTest::TearDown();
    }

    void StartUtility() {
        const std::string program = dir_ + "/VELTPat.exe";
        const pid_t parent = getpid();
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent) _exit(127);
            setpgid(0, 0);
            setenv("QT_QPA_PLATFORM", "xcb", 1);
            unsetenv("WAYLAND_DISPLAY");
            unsetenv("VELTPAT_MESSAGEBOX_LOG");
            setenv("VELTPAT_TIME_SCALE", "10", 1);
            execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }

    bool Running() { return waitpid(pid_, nullptr, WNOHANG) == 0; }

    std::string dir_;
    pid_t pid_ = -1;
};

TEST_F(WorkerBox, IsPaintedAndReturnEndsOnlyTheBox) {
    StartUtility();
    uint32_t box = 0;
    ASSERT_TRUE(WaitUntil([&] { return (box = OneWindow(kBoxTitle)) != 0 || !Running(); }, 60000));
    ASSERT_NE(box, 0u) << "the utility ended before its box showed";
    ASSERT_TRUE(WaitUntil([&] { return OneWindow(kWizardTitle) != 0; }, 60000));

    // Painted: the box's light face with the dark strokes of its text, not
    // a black or empty window. Painting takes milliseconds; ten seconds is
    // far beyond any load and well below an unpainted box's wait.
    Counts counts;
    EXPECT_TRUE(WaitUntil(
        [&] {
            counts = CountPixels(box);
            return counts.total > 0 && counts.light * 2 > counts.total && counts.dark > 50;
        },
        10000))
        << counts.dark << " dark and " << counts.light << " light of " << counts.total << " pixels";

    PressKeys(box, "Return");
    ASSERT_TRUE(WaitUntil([&] { return OneWindow(kBoxTitle) == 0 || !Running(); }));
    ASSERT_TRUE(Running()) << "Return on the box ended the utility";
    const uint32_t wizard = OneWindow(kWizardTitle);
    ASSERT_NE(wizard, 0u) << "the wizard went with the box";

    // The wizard still answers: "&Weiter" moves on from the introduction,
    // which changes what the window shows.
    const std::vector<uint8_t> intro = Pixels(wizard);
    PressKeys(wizard, "alt+w");
    EXPECT_TRUE(WaitUntil([&] { return Pixels(wizard) != intro || !Running(); }));
    EXPECT_TRUE(Running());
}

}  // namespace
