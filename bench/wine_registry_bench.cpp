// The registry of a fresh wineboot prefix (system.reg of some 45,000 lines)
// with a product that a 32-bit installer registered. Open to first query:
// a new store reads the files and answers one value, beside `wine reg
// query` of the same value with no wineserver running (it starts one,
// which loads the same files). One query: a value read through an open
// key, beside `wine reg query` answered by a running wineserver. Both
// references are measured in the same run, in alternating pairs.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/paired_timing.h"
#include "platform/core/root.h"
#include "platform/registry/registry.h"

namespace {

constexpr int kPairs = 7;
const char kKey[] = "SOFTWARE\\KestroWorks\\Setup\\Spiel";

double Ms(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

struct Prefix {
    std::string dir;
    std::string env;
    long lines = 0;
    bool ok = false;

    Prefix() {
        char tmpl[] = "/tmp/veltpat-bench-wine-XXXXXX";
        dir = mkdtemp(tmpl);
        dir += "/prefix";
        env = "WINEPREFIX='" + dir + "' WINEDEBUG=-all ";
        ok = Sh("WINEDLLOVERRIDES=mscoree,mshtml= DISPLAY= wineboot -i") &&
             Sh("wine reg add 'HKLM\\Software\\KestroWorks\\Setup\\Spiel' /v Directory /d 'C:\\Spiele\\Spiel' /f "
                "/reg:32") &&
             Sh("wineserver -w");
        std::ifstream in(dir + "/system.reg");
        for (std::string line; std::getline(in, line);) ++lines;
        unsetenv("VELTPAT_ROOT");
        setenv("WINEPREFIX", dir.c_str(), 1);
        velt::ResetPersonality();
        // The utility's settings go in once, as on its first use.
        HKEY key;
        if (ok && RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &key) == ERROR_SUCCESS) RegCloseKey(key);
    }
    ~Prefix() {
        Sh("wineserver -k");
        std::error_code ec;
        std::filesystem::remove_all(std::filesystem::path(dir).parent_path(), ec);
    }
    bool Sh(const std::string& command) const {
        int status = std::system((env + command + " >/dev/null 2>&1").c_str());
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    bool WineQuery() const {
        return Sh("wine reg query 'HKLM\\Software\\KestroWorks\\Setup\\Spiel' /v Directory /reg:32");
    }
};

Prefix& Shared() {
    static Prefix p;
    return p;
}

bool QueryOnce(HKEY key) {
    char buf[260];
    DWORD n = sizeof buf;
    return RegQueryValueExA(key, "Directory", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &n) == ERROR_SUCCESS &&
           std::string(buf) == "C:\\Spiele\\Spiel";
}

bool OpenAndQuery() {
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &key)) return false;
    bool ok = QueryOnce(key);
    RegCloseKey(key);
    return ok;
}

void BM_OpenToFirstQuery(benchmark::State& state) {
    Prefix& p = Shared();
    if (!p.ok) return state.SkipWithError("wineboot failed");
    velt::bench::PairedTiming timing;
    for (auto _ : state) {
        for (int i = 0; i < kPairs; ++i) {
            velt::ResetPersonality();  // a new store: the files are read again
            auto start = std::chrono::steady_clock::now();
            if (!OpenAndQuery()) return state.SkipWithError("query failed");
            double ours = Ms(start);
            start = std::chrono::steady_clock::now();
            if (!p.WineQuery()) return state.SkipWithError("wine reg query failed");
            double wine = Ms(start);
            p.Sh("wineserver -k; wineserver -w");
            timing.Add(ours, wine);
        }
    }
    state.counters["system_reg_lines"] = static_cast<double>(p.lines);
    timing.Report(state, "open_query", "wine_reg_query_cold");
}
BENCHMARK(BM_OpenToFirstQuery)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_OneQuery(benchmark::State& state) {
    Prefix& p = Shared();
    if (!p.ok) return state.SkipWithError("wineboot failed");
    velt::ResetPersonality();
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &key)) return state.SkipWithError("open failed");
    p.Sh("wineserver -p");
    velt::bench::PairedTiming timing;
    for (auto _ : state) {
        for (int i = 0; i < kPairs; ++i) {
            constexpr int kReads = 1000;
            auto start = std::chrono::steady_clock::now();
            for (int r = 0; r < kReads; ++r)
                if (!QueryOnce(key)) return state.SkipWithError("query failed");
            double ours = Ms(start) / kReads;
            start = std::chrono::steady_clock::now();
            if (!p.WineQuery()) return state.SkipWithError("wine reg query failed");
            timing.Add(ours, Ms(start));
        }
    }
    RegCloseKey(key);
    p.Sh("wineserver -k; wineserver -w");
    timing.Report(state, "query", "wine_reg_query_warm");
}
BENCHMARK(BM_OneQuery)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
