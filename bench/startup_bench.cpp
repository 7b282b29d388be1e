// Start-up to the first window: the utility (its wizard, empty command
// line) against a Qt hello-world, both on one Xvfb, in alternating pairs.
// The time runs from just before the program is spawned to the MapNotify of
// its first top-level window on the root. The utility's own waits are taken
// out by the time scale. Goal: ratio at most 1.1.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <poll.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/paired_timing.h"
#include "bench/process_probe.h"
#include "tests/support/xvfb.h"


namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kPairs = 25;  // a start takes ~50 ms: 2.5 s in all, steadier than fewer

// VELTPAT_STARTUP_UTILITY times another build of the utility (one from
// before a change) against the same reference.
std::string Utility() {
    const char* other = std::getenv("VELTPAT_STARTUP_UTILITY");
    return other && *other ? other : VELT_STARTUP_UTILITY;
}

struct Display {
    velt::test::Xvfb server;
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    std::string rootDir;
};

std::unique_ptr<Display> display;

bool Open(std::string* error) {
    display = std::make_unique<Display>();
    if (!display->server.Start(error)) return false;
    display->connection = xcb_connect(display->server.Display().c_str(), nullptr);
    if (xcb_connection_has_error(display->connection)) {
        *error = "no connection to Xvfb";
        return false;
    }
    display->root = xcb_setup_roots_iterator(xcb_get_setup(display->connection)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(display->connection, display->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(display->connection);
    char pattern[] = "/tmp/veltstartupbenchXXXXXX";
    if (!mkdtemp(pattern)) {
        *error = "no temporary directory";
        return false;
    }
    display->rootDir = pattern;
    return true;
}

// Drops what earlier runs left queued, after a round trip.
void Drain() {
    free(xcb_get_input_focus_reply(display->connection, xcb_get_input_focus(display->connection), nullptr));
    while (xcb_generic_event_t* e = xcb_poll_for_event(display->connection)) free(e);
}

// Milliseconds from spawn to the first top-level MapNotify; -1 on failure.
double TimeToFirstWindow(const std::string& program) {
    Drain();
    std::vector<std::string> env = velt::bench::InheritedEnvironment();
    // One root for every run, as on a user's machine: the first, untimed
    // run sets it up.
    const std::string root = display->rootDir + "/root";
    env.push_back("DISPLAY=" + display->server.Display());
    env.push_back("QT_QPA_PLATFORM=xcb");
    env.push_back("VELTPAT_ROOT=" + root);
    // A million times: the 2 s wait before the first window takes 2
    // microseconds, where a thousand times left 2 ms of waiting in the figure.
    env.push_back("VELTPAT_TIME_SCALE=1000000");
    std::vector<char*> envp;
    for (auto& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string arg0 = program;
    char* argv[] = {arg0.data(), nullptr};

    const auto start = Clock::now();
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return -1;
    double ms = -1;
    const auto deadline = start + std::chrono::seconds(60);
    while (ms < 0 && Clock::now() < deadline) {
        xcb_generic_event_t* e = xcb_poll_for_event(display->connection);
        if (!e) {
            if (xcb_connection_has_error(display->connection)) break;
            pollfd p{xcb_get_file_descriptor(display->connection), POLLIN, 0};
            poll(&p, 1, 100);
            continue;
        }
        if ((e->response_type & 0x7f) == XCB_MAP_NOTIFY) {
            auto* map = reinterpret_cast<xcb_map_notify_event_t*>(e);
            if (map->event == display->root && !map->override_redirect) {
                ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            }
        }
        free(e);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return ms;
}

void BM_StartupVersusHelloPairs(benchmark::State& state) {
    velt::bench::PairedTiming timing;
    if (TimeToFirstWindow(Utility()) < 0 || TimeToFirstWindow(VELT_STARTUP_HELLO) < 0) {
        state.SkipWithError("a program showed no window");
        return;
    }
    for (auto _ : state) {
        for (int i = 0; i < kPairs; ++i) {
            // Alternate which goes first, so neither always runs on a warmer cache.
            double utility = -1, hello = -1;
            if (i % 2) {
                hello = TimeToFirstWindow(VELT_STARTUP_HELLO);
                utility = TimeToFirstWindow(Utility());
            } else {
                utility = TimeToFirstWindow(Utility());
                hello = TimeToFirstWindow(VELT_STARTUP_HELLO);
            }
            if (utility < 0 || hello < 0) {
                state.SkipWithError("a program showed no window");
                return;
            }
            timing.Add(utility, hello);
        }
    }
    timing.Report(state, "utility", "hello");
}
BENCHMARK(BM_StartupVersusHelloPairs)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    if (!Open(&error)) {
        std::fprintf(stderr, "startup_bench: %s\n", error.c_str());
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    xcb_disconnect(display->connection);
    std::error_code ec;
    fs::remove_all(display->rootDir, ec);
    display.reset();
    return 0;
}
