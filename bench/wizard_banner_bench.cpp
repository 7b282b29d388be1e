// The real wizard idle on its intro page, each on an X server of its own
// (Xvfb), over the same stretches of time: once with its banner rotating two
// cached ads (VisibleTime 5 s, the list from a real HTTP ad server), once
// built without the banner (bench/wizard_without_banner.cpp: the frame keeps
// its header picture). Two stretches: the pointer as the X server started
// it, then moved onto the page (away from the banner). Prints the CPU each
// process used over each stretch (utime + stime from /proc) as a share of
// one core, and both peak resident sizes (VmHWM), with their differences.
// The banner's pixels are sampled from the X server throughout, so the
// figure is of a banner that rotated.
//   wizard_banner_bench [SECONDS]     (each stretch, default 60)
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/process_probe.h"
#include "tests/servers/servers.h"
#include "tests/support/xvfb.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr char kTitle[] = "Tolvane Software - Automatisches Produkt-Upgrade";
constexpr int kVisibleMs = 5000;
const char* const kAds[] = {"ad_summer.jpg", "ad_small.jpg"};

using velt::bench::ReadText;

// Starts argv with extra environment entries, in cwd, its output into outFile.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv, const std::string& cwd,
            const std::string& outFile) {
    std::vector<std::string> env = velt::bench::InheritedEnvironment();
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> envp, args;
    for (auto& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::vector<std::string> a = argv;
    for (auto& v : a) args.push_back(v.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    if (!outFile.empty()) {
        posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

bool RunTool(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    pid_t pid = Spawn(argv, env, "", "/dev/null");
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// CPU seconds the process has used, its threads (also ended ones) included.
double CpuSeconds(pid_t pid) {
    std::string stat = ReadText("/proc/" + std::to_string(pid) + "/stat");
    size_t close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream in(stat.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // Fields after the name start at the third (state); utime is the 14th.
    for (int i = 3; i <= 15 && in >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The same to the nanosecond, from the run times of the threads alive now
// (a thread that ended is missing here, not in CpuSeconds).
double ThreadRunSeconds(pid_t pid) {
    double total = 0;
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::istringstream in(ReadText(task.path() / "schedstat"));
        unsigned long long ns = 0;
        if (in >> ns) total += static_cast<double>(ns) / 1e9;
    }
    return total;
}

std::string LoadAverage() {
    std::string s = ReadText("/proc/loadavg");
    return s.substr(0, s.find(' ', s.find(' ', s.find(' ') + 1) + 1));
}

// A wizard on an X server of its own, with its own personality root.
struct Wizard {
    explicit Wizard(const char* n) : name(n) {}
    const char* name;
    velt::test::Xvfb xvfb;
    std::string root;
    pid_t pid = -1;
    xcb_connection_t* x = nullptr;
    xcb_window_t window = 0;

    ~Wizard() {
        End();
        if (x) xcb_disconnect(x);
    }

    void End() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        pid = -1;
    }

    bool Start(const std::string& program, std::string* error) {
        if (!xvfb.Start(error)) return false;
        x = xcb_connect(xvfb.Display().c_str(), nullptr);
        if (xcb_connection_has_error(x)) {
            *error = "no connection to Xvfb";
            return false;
        }
        std::string runtime = root + "/runtime";
        fs::create_directories(runtime);
        chmod(runtime.c_str(), 0700);
        fs::create_directories(root + "/drive_c");
        pid = Spawn({program}, {"DISPLAY=" + xvfb.Display(), "QT_QPA_PLATFORM=xcb", "VELTPAT_ROOT=" + root,
                                "XDG_RUNTIME_DIR=" + runtime},
                    root + "/drive_c", root + "/wizard.out");
        if (pid <= 0) *error = "cannot start " + program;
        return pid > 0;
    }

    bool Running() const { return pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0; }

    // The wizard's top-level window, once it is mapped.
    bool FindWindow() {
        xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(x, xcb_query_tree(x, s->root), nullptr);
        if (!tree) return false;
        xcb_window_t* kids = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree) && !window; ++i) {
            xcb_get_window_attributes_reply_t* a =
                xcb_get_window_attributes_reply(x, xcb_get_window_attributes(x, kids[i]), nullptr);
            bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
            free(a);
            if (!viewable) continue;
            xcb_get_property_reply_t* p = xcb_get_property_reply(
                x, xcb_get_property(x, 0, kids[i], XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
            if (p && std::string(static_cast<const char*>(xcb_get_property_value(p)),
                                 static_cast<size_t>(xcb_get_property_value_length(p))) == kTitle)
                window = kids[i];
            free(p);
        }
        free(tree);
        return window != 0;
    }

    // A fingerprint of the pixels where the banner lies (over the header
    // picture at the top left of the client area); 0 when unreadable.
    std::uint64_t BannerPixels() {
        xcb_get_image_reply_t* img = xcb_get_image_reply(
            x, xcb_get_image(x, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, 488, 71, ~0u), nullptr);
        if (!img) return 0;
        const uint8_t* data = xcb_get_image_data(img);
        std::uint64_t h = 1469598103934665603ull;
        for (int i = 0; i < xcb_get_image_data_length(img); ++i) h = (h ^ data[i]) * 1099511628211ull;
        free(img);
        return h;
    }
};

struct Stretch {
    double elapsed = 0, cpuWith = 0, cpuBare = 0, runWith = 0, runBare = 0;
    int rotations = 0;
    std::string loadBefore;
};

// Both idle at once for that long; the banner's pixels watched meanwhile
// (the X server reads them, not the wizard).
Stretch Measure(Wizard& banner, Wizard& bare, double seconds, std::uint64_t* last) {
    Stretch s;
    s.loadBefore = LoadAverage();
    const double with0 = CpuSeconds(banner.pid), bare0 = CpuSeconds(bare.pid);
    const double runWith0 = ThreadRunSeconds(banner.pid), runBare0 = ThreadRunSeconds(bare.pid);
    const auto start = Clock::now();
    const auto end = start + std::chrono::milliseconds(static_cast<long>(seconds * 1000));
    while (Clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        std::uint64_t now = banner.BannerPixels();
        if (now != *last) ++s.rotations;
        *last = now;
    }
    s.elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    s.cpuWith = CpuSeconds(banner.pid) - with0;
    s.cpuBare = CpuSeconds(bare.pid) - bare0;
    s.runWith = ThreadRunSeconds(banner.pid) - runWith0;
    s.runBare = ThreadRunSeconds(bare.pid) - runBare0;
    return s;
}

int AdRequests(const velt::test::HttpServer& server, const char* what) {
    int n = 0;
    for (const std::string& line : server.LogLines()) n += line.find(what) != std::string::npos;
    return n;
}

int Fail(const std::string& why) {
    std::fprintf(stderr, "wizard_banner_bench: %s\n", why.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 60;
    if (seconds <= 0) return Fail("usage: wizard_banner_bench [SECONDS]");
    velt::test::BypassProxyForLoopback();
    const std::string work = velt::test::MakeTempDir("wizard-banner-bench");

    // The ad server: a list of two ads, their pictures beside it.
    const std::string site = work + "/site";
    fs::create_directories(site + "/cgi-bin");
    fs::create_directories(site + "/ads");
    for (const char* ad : kAds) fs::copy_file(std::string(VELT_AD_PICTURES) + "/" + ad, site + "/ads/" + ad);
    velt::test::HttpServerOptions options;
    options.root = site;
    velt::test::HttpServer server(options);
    if (!server.Start()) return Fail("ad server: " + server.Error());
    const std::string base = "http://127.0.0.1:" + std::to_string(server.Port());
    std::string list = "[AdList]\r\n";
    for (int i = 0; i < 2; ++i) {
        std::string n = "0" + std::to_string(i);
        list += "File" + n + "=" + kAds[i] + "\r\nSrcPath" + n + "=" + base + "/ads/\r\nSize" + n + "=" +
                std::to_string(fs::file_size(site + "/ads/" + kAds[i])) + "\r\nVisibleTime" + n + "=" +
                std::to_string(kVisibleMs) + "\r\nURL" + n + "=http://www.zentrix.example/\r\nPopupText" + n +
                "=Zentrix\r\n";
    }
    std::ofstream(site + "/cgi-bin/AdDriver.exe", std::ios::binary) << list;

    Wizard banner("with banner"), bare("without banner");
    banner.root = work + "/with";
    bare.root = work + "/without";
    // The settings point the banner at the ad server; its pictures are in
    // the cache already.
    const std::string settings = "HKLM\\SOFTWARE\\KestroWorks\\VELTPatch";
    for (auto [name, value] : {std::pair<std::string, std::string>{"AdServerHost", "127.0.0.1"},
                               {"AdListUrl", base + "/cgi-bin/AdDriver.exe"}})
        if (!RunTool({VELT_REG_TOOL, "add", settings, "/v", name, "/t", "REG_SZ", "/d", value, "/f"},
                     {"VELTPAT_ROOT=" + banner.root}))
            return Fail("veltreg could not write " + name);
    const std::string cache = banner.root + "/drive_c/WINDOWS/kwocache";
    fs::create_directories(cache);
    for (const char* ad : kAds) fs::copy_file(site + "/ads/" + ad, cache + "/" + ad);

    std::string error;
    if (!banner.Start(VELT_WIZARD, &error) || !bare.Start(VELT_BARE_WIZARD, &error)) return Fail(error);
    for (Wizard* w : {&banner, &bare}) {
        if (!velt::test::WaitUntil([&] { return w->FindWindow() || !w->Running(); }, 60000) || !w->window)
            return Fail(std::string("the wizard ") + w->name + " showed no window:\n" + ReadText(w->root + "/wizard.out"));
    }
    // The banner has its list and rotates: its pixels change twice.
    if (!velt::test::WaitUntil([&] { return AdRequests(server, "AdDriver.exe") > 0; }, 60000))
        return Fail("the banner asked for no ad list");
    std::uint64_t last = banner.BannerPixels();
    for (int changes = 0; changes < 2;) {
        if (!velt::test::WaitUntil([&] { return banner.BannerPixels() != last; }, 4 * kVisibleMs))
            return Fail("the banner does not rotate");
        last = banner.BannerPixels();
        ++changes;
    }
    const int picturesBefore = AdRequests(server, ".jpg");

    std::printf("wizard on its intro page (processes %d with the banner, %d without)\n", banner.pid, bare.pid);
    // The pointer as the X server started (the wizard has had no mouse
    // event yet), then moved onto the page, away from the banner.
    int rotations = 0;
    for (bool moved : {false, true}) {
        if (moved) {
            for (Wizard* w : {&banner, &bare}) {
                xcb_warp_pointer(w->x, XCB_NONE, w->window, 0, 0, 0, 0, 300, 250);
                free(xcb_get_input_focus_reply(w->x, xcb_get_input_focus(w->x), nullptr));
            }
        }
        Stretch s = Measure(banner, bare, seconds, &last);
        rotations = s.rotations;
        if (!banner.Running() || !bare.Running()) return Fail("a wizard ended during the measurement");
        const double shareWith = 100 * s.cpuWith / s.elapsed, shareBare = 100 * s.cpuBare / s.elapsed;
        std::printf("%s: load %s before, %s after; banner changes seen %d (expected about %.0f); "
                    "pictures fetched before %d, meanwhile %d\n",
                    moved ? "pointer moved onto the page" : "pointer untouched", s.loadBefore.c_str(),
                    LoadAverage().c_str(), s.rotations, s.elapsed * 1000 / kVisibleMs,
                    picturesBefore, AdRequests(server, ".jpg") - picturesBefore);
        std::printf("  CPU over %.1f s: with the rotating banner %.3f s = %.3f %% of a core (goal <= 0.2 %%); "
                    "without it %.3f s = %.3f %%; difference %.3f %% of a core\n",
                    s.elapsed, s.cpuWith, shareWith, s.cpuBare, shareBare, shareWith - shareBare);
        std::printf("  the threads' run times (to the nanosecond): with %.3f %%, without %.3f %%, difference %.3f %%\n",
                    100 * s.runWith / s.elapsed, 100 * s.runBare / s.elapsed, 100 * (s.runWith - s.runBare) / s.elapsed);
        std::fflush(stdout);
        if (rotations == 0) break;
    }
    const long peakWith = velt::bench::PeakRssKiB(banner.pid), peakBare = velt::bench::PeakRssKiB(bare.pid);
    std::printf("peak RSS: with the banner %ld KiB, without %ld KiB, difference %ld KiB (%.1f MiB); ratio %.2f\n",
                peakWith, peakBare, peakWith - peakBare, (peakWith - peakBare) / 1024.0,
                static_cast<double>(peakWith) / static_cast<double>(peakBare));
    banner.End();
    bare.End();
    std::error_code ec;
    fs::remove_all(work, ec);
    return rotations > 0 ? 0 : Fail("the banner stopped rotating");
}
