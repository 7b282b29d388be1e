// A download cut at 90 % and resumed within the run, beside the same
// download uncut, through the update session against pyftpdlib on loopback
// (the fault server cuts the data connection once).
//
// Printed after the run: the bytes the server sent for the cut download
// (the cut transfer and the resumed rest) over the file's size (goal: at
// most 1.02), and the cut download's time over the uncut one's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "bench/download_server.h"
#include "platform/core/root.h"
#include "platform/files/files.h"
#include "tests/servers/servers.h"
#include "update/internet_hook.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kFileSize = 64ull << 20;
constexpr std::uint64_t kCut = kFileSize / 10 * 9;

struct Fixture {
    std::string dir;
    std::map<std::string, double> best;
    long long sentBytes = 0;  // of the last cut download
};
Fixture* g = nullptr;

bool Setup() {
    g = new Fixture;
    g->dir = velt::test::MakeTempDir("veltresumebench");
    setenv("VELTPAT_ROOT", (g->dir + "/root").c_str(), 1);
    setenv("VELTPAT_TIME_SCALE", "1000", 1);  // the session's status pauses
    velt::test::BypassProxyForLoopback();
    fs::create_directories(g->dir + "/served/private/update/BENCH");
    if (!velt::bench::WritePatternFile(g->dir + "/served/private/update/BENCH/BIG.BIN", kFileSize)) return false;
    return CreateDirectoryA("C:\\BENCH", nullptr) || fs::is_directory(velt::RootDir() + "/drive_c/BENCH");
}

// The REST offset the server's log names, or -1.
long long RestOffset(const velt::test::FtpServer& server) {
    for (const auto& line : server.LogLines()) {
        const size_t at = line.find(R"("cmd": "REST", "arg": ")");
        if (at == std::string::npos) continue;
        const long long offset = std::atoll(line.c_str() + at + 23);
        if (offset > 0) return offset;
    }
    return -1;
}

void Download(benchmark::State& state, bool cut) {
    for (auto _ : state) {
        state.PauseTiming();
        velt::test::FtpServerOptions o;
        o.root = g->dir + "/served";
        if (cut)
            o.script = R"({"cut_once": true, "cut": {"BIG.BIN": )" + std::to_string(kCut) + R"(}, "cut_mode": "data"})";
        velt::test::FtpServer server(o);
        if (!server.Start()) {
            state.SkipWithError("no server");
            return;
        }
        velt::bench::SetUpdateSetting("UpdateServer", "127.0.0.1");
        velt::bench::SetUpdateSetting("UpdatePort", static_cast<DWORD>(server.Port()));
        velt::bench::SetUpdateSetting("UpdateUser", "update");
        velt::bench::SetUpdateSetting("UpdatePassword", "moonpetal");
        velt::bench::SetUpdateSetting("PassiveFtp", 1u);
        velt::bench::QuietTransferOwner owner;
        CVELTInternetHook hook(&owner);
        if (!hook.OpenSession()) {
            state.SkipWithError("no login");
            return;
        }
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const bool ok = hook.RetrieveFile("/BENCH/BIG.BIN", "C:\\BENCH\\BIG.BIN", kFileSize);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        if (!ok || fs::file_size(velt::RootDir() + "/drive_c/BENCH/BIG.BIN") != kFileSize) {
            state.SkipWithError("download failed");
            return;
        }
        const std::string name = cut ? "cut" : "whole";
        if (!g->best.count(name) || seconds < g->best[name]) g->best[name] = seconds;
        if (cut) {
            const long long rest = RestOffset(server);
            // The cut transfer sent exactly kCut bytes; the resumed one the rest after REST.
            g->sentBytes = rest < 0 ? -1 : static_cast<long long>(kCut) + static_cast<long long>(kFileSize) - rest;
        }
        state.ResumeTiming();
    }
}

void BM_UncutDownload(benchmark::State& state) { Download(state, false); }
void BM_CutAndResumedDownload(benchmark::State& state) { Download(state, true); }
BENCHMARK(BM_UncutDownload)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CutAndResumedDownload)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    if (!Setup()) {
        std::fprintf(stderr, "resume_bench: set-up failed\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nbytes sent for a download cut at 90 %% and resumed: %lld of %llu (%.4fx the file, goal <= 1.02)\n",
                g->sentBytes, static_cast<unsigned long long>(kFileSize),
                static_cast<double>(g->sentBytes) / static_cast<double>(kFileSize));
    if (g->best.count("cut") && g->best.count("whole"))
        std::printf("time of the cut download over the uncut one (best of 3): %.3f s / %.3f s = %.2fx\n",
                    g->best["cut"], g->best["whole"], g->best["cut"] / g->best["whole"]);
    fs::remove_all(g->dir);
    return 0;
}
