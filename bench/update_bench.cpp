// RetrieveFile of a 200 MiB file through the update session with a minimal
// owner, against `curl -o` of the same file from the same server, in active
// and in passive mode; and InternetReadFile in 512-byte pulls against large
// pulls and against plain 512-byte copies out of a buffer.
//
// The figures that matter are printed after the run: the ratio of the
// session's time to curl's (goal: at most 1.1) and the extra cost of one
// 512-byte read over a 512-byte copy.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/root.h"
#include "platform/files/files.h"
#include "platform/net/wininet.h"
#include "platform/registry/registry.h"
#include "bench/download_server.h"
#include "bench/paired_timing.h"
#include "tests/servers/servers.h"
#include "update/internet_hook.h"

namespace {

namespace fs = std::filesystem;

// 209,715,200 bytes, a whole multiple of both block sizes used below: 409,600 blocks of 512 or
// 3,200 of 65,536. The copy and write loops rely on this to end exactly at the file's size.
constexpr std::uint64_t kFileSize = 200ull << 20;
// The path as given to the session. Curl and the InternetReadFile benchmark put /private/update in
// front of it, and Setup writes the file to that longer path under the served root.
constexpr const char* kServerPath = "/BENCH/BIG.BIN";

// State shared by the benchmarks, filled by Setup before the first one runs. The best map links
// them to Summary: its keys are plain strings such as "session passive" or "read cpu 512", so a
// renamed key or changed block size must be changed in Summary too, or its line silently
// disappears.
struct Fixture {
    std::string dir;
    std::string serverRoot;
    std::string localHost;  // host path of the download target (drive C:)
    std::string serverName;
    std::string user, password;
    int port = 0;
    velt::bench::DownloadServer server;
    std::map<std::string, double> best;  // seconds per iteration
};

Fixture* g = nullptr;

// This process's CPU time: the network's waits do not count in it.
double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Fixes the type to DWORD, so that an int expression such as passive ? 1 : 0 is stored as a
// number.
void SetNumber(const char* name, DWORD v) { velt::bench::SetUpdateSetting(name, v); }

// The order matters: the root variable is set before the settings and drive C: are touched, the
// file is written before the server starts, and port, name and login are copied after Start has
// filled them in.
bool Setup() {
    g = new Fixture;
    g->dir = velt::test::MakeTempDir("veltupdatebench");
    setenv("VELTPAT_ROOT", (g->dir + "/root").c_str(), 1);
    g->serverRoot = g->dir + "/served";
    fs::create_directories(g->serverRoot + "/private/update/BENCH");
    if (!velt::bench::WritePatternFile((g->serverRoot + "/private/update" + kServerPath), kFileSize)) return false;
    if (!g->server.Start(g->serverRoot)) return false;
    g->port = g->server.port;
    g->serverName = g->server.name;
    g->user = g->server.user;
    g->password = g->server.password;
    velt::bench::PointUpdateSettingsAt(g->server);
    CreateDirectoryA("C:\\BENCH", nullptr);
    // The same file as C:\BENCH\BIG.BIN, named by its host path for curl, write(2) and the size
    // check, which do not go through the emulated drive.
    g->localHost = velt::RootDir() + "/drive_c/BENCH/BIG.BIN";
    return true;
}

// Keeps the smallest time per name, since disturbance from the rest of the machine can only
// lengthen a run: 2.1, 1.9 and 2.0 s leave 1.9.
void Record(const std::string& name, double seconds) {
    auto it = g->best.find(name);
    if (it == g->best.end() || seconds < it->second) g->best[name] = seconds;
}

void CheckSize(benchmark::State& state) {
    std::error_code ec;
    // With the error code, a missing file yields the largest value instead of an exception, so it
    // too counts as not whole. Called after the loops, this sees what the last download left.
    if (fs::file_size(g->localHost, ec) != kFileSize) state.SkipWithError("the download is not whole");
}

void BM_SessionRetrieveFile(benchmark::State& state) {
    const bool passive = state.range(0) != 0;
    // Written before the hook exists, so that the session opens with the mode under test.
    SetNumber("PassiveFtp", passive ? 1 : 0);
    // Declared ahead of the hook, which holds its address, and so destroyed after it.
    velt::bench::QuietTransferOwner owner;
    CVELTInternetHook hook(&owner);
    // One session serves all iterations; opening it stays outside the measured time.
    if (!hook.OpenSession()) {
        state.SkipWithError("no session");
        return;
    }
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!hook.RetrieveFile(kServerPath, "C:\\BENCH\\BIG.BIN", kFileSize)) state.SkipWithError("RetrieveFile failed");
        Record(passive ? "session passive" : "session active",
               std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    CheckSize(state);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
}
BENCHMARK(BM_SessionRetrieveFile)->ArgName("passive")->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CurlDownload(benchmark::State& state) {
    const bool passive = state.range(0) != 0;
    for (auto _ : state) {
        // The whole CurlDownload call is timed, whatever it needs to start and log in included,
        // while the session above is already open when its clock starts.
        const auto start = std::chrono::steady_clock::now();
        if (!velt::bench::CurlDownload(g->server, std::string("/private/update") + kServerPath, g->localHost, passive))
            state.SkipWithError("curl failed");
        Record(passive ? "curl passive" : "curl active",
               std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    CheckSize(state);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
}
BENCHMARK(BM_CurlDownload)->ArgName("passive")->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The session and curl in alternating pairs (passive mode); the root lies
// where TMPDIR points (run once with TMPDIR=/dev/shm for tmpfs).
void BM_SessionVersusCurlPairs(benchmark::State& state) {
    // Matches the true passed to CurlDownload below, so both sides transfer in passive mode.
    SetNumber("PassiveFtp", 1);
    velt::bench::QuietTransferOwner owner;
    CVELTInternetHook hook(&owner);
    if (!hook.OpenSession()) {
        state.SkipWithError("no session");
        return;
    }
    velt::bench::PairedTiming timing;
    int pair = 0;
    for (auto _ : state) {
        auto session = [&] {
            const auto start = std::chrono::steady_clock::now();
            if (!hook.RetrieveFile(kServerPath, "C:\\BENCH\\BIG.BIN", kFileSize)) state.SkipWithError("RetrieveFile failed");
            return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        };
        auto curl = [&] {
            const auto start = std::chrono::steady_clock::now();
            if (!velt::bench::CurlDownload(g->server, std::string("/private/update") + kServerPath, g->localHost, true))
                state.SkipWithError("curl failed");
            return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        };
        double s = 0, c = 0;
        // Even pairs start with the session, odd ones with curl: over ten iterations each goes
        // first five times, and neither gains from always following the other.
        if (pair++ % 2 == 0) {
            s = session();
            c = curl();
        } else {
            c = curl();
            s = session();
        }
        // Session first, whichever ran first, in the order of the labels given to Report.
        timing.Add(s, c);
    }
    // Both sides write the same local file. The tenth pair has index 9 and ends with the session,
    // so its download is the one checked.
    CheckSize(state);
    timing.Report(state, "session", "curl");
}
BENCHMARK(BM_SessionVersusCurlPairs)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

// The library alone, nothing written: the whole file in pulls of one size.
void BM_InternetReadFile(benchmark::State& state) {
    const DWORD block = static_cast<DWORD>(state.range(0));
    HINTERNET session = InternetOpenA("VELT Patch", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    std::vector<char> buffer(block);
    std::uint64_t calls = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = CpuSeconds();
        // Connecting and opening the file fall inside the measured time, for small and large
        // blocks alike, so they largely cancel out when Summary subtracts one from the other.
        HINTERNET c = InternetConnectA(session, "127.0.0.1", static_cast<INTERNET_PORT>(g->port), g->user.c_str(),
                                       g->password.c_str(), INTERNET_SERVICE_FTP, 0, 0);
        HINTERNET f = c ? FtpOpenFileA(c, (std::string("/private/update") + kServerPath).c_str(), GENERIC_READ,
                                       FTP_TRANSFER_TYPE_BINARY, 0)
                        : nullptr;
        if (!f) {
            state.SkipWithError("no file");
            break;
        }
        std::uint64_t total = 0;
        // A successful read of 0 bytes marks the end of the file, and a failed read ends the loop
        // too; the total below tells them apart. Only pulls that brought data are counted: 409,600
        // at 512 bytes if all come back full, more if some are short.
        for (DWORD got = 0; InternetReadFile(f, buffer.data(), block, &got) && got; total += got) ++calls;
        InternetCloseHandle(c);
        if (total != kFileSize) state.SkipWithError("short read");
        Record("read " + std::to_string(block), std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        // Summary uses this CPU figure rather than the elapsed time, in which waiting for the
        // server would hide the cost of a call.
        Record("read cpu " + std::to_string(block), CpuSeconds() - cpuStart);
    }
    InternetCloseHandle(session);
    // The lower bound of 1 avoids dividing by zero when no iteration was completed.
    state.counters["calls"] = static_cast<double>(calls) / static_cast<double>(std::max<std::int64_t>(1, state.iterations()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
}
BENCHMARK(BM_InternetReadFile)->ArgName("block")->Arg(512)->Arg(65536)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor for 512-byte reads: copying the same bytes in 512-byte pieces
// out of a 64 KiB buffer.
void BM_CopyOutOfBuffer(benchmark::State& state) {
    std::vector<char> library(64 * 1024, 'x');
    char block[512];
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (std::uint64_t done = 0; done < kFileSize; done += sizeof block) {
            // The offset wraps after 128 copies; the last one before that starts at 65,024 and
            // ends exactly at the buffer's end.
            std::memcpy(block, library.data() + (done % library.size()), sizeof block);
            // Together with the clobber below, this keeps the compiler from dropping copies whose
            // result nobody reads.
            benchmark::DoNotOptimize(block);
            benchmark::ClobberMemory();
        }
        Record("copy 512", std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
}
BENCHMARK(BM_CopyOutOfBuffer)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The local side alone: 200 MiB written in 512-byte WriteFile calls, in
// 512-byte write(2) calls, and in 64 KiB WriteFile calls.
void BM_LocalWrites(benchmark::State& state) {
    // 0 is WriteFile with 512 bytes, 1 is write(2) with 512 bytes, 2 is WriteFile with 64 KiB.
    // Comparing 0 with 1 shows what the WriteFile layer adds, 0 with 2 what small blocks cost.
    const int how = static_cast<int>(state.range(0));
    const DWORD block = how == 2 ? 65536 : 512;
    std::vector<char> data(block, 'x');
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (how == 1) {
            // The stream serves just to create or truncate the file and to close it. Writing to
            // its descriptor bypasses the stdio buffer, so each block is a system call of its own.
            std::FILE* f = std::fopen(g->localHost.c_str(), "wb");
            const int fd = fileno(f);
            for (std::uint64_t done = 0; done < kFileSize; done += block)
                if (::write(fd, data.data(), block) != static_cast<ssize_t>(block)) state.SkipWithError("write");
            std::fclose(f);
        } else {
            HANDLE h = CreateFileA("C:\\BENCH\\BIG.BIN", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
            DWORD written = 0;
            for (std::uint64_t done = 0; done < kFileSize; done += block)
                if (!WriteFile(h, data.data(), block, &written, nullptr)) state.SkipWithError("WriteFile");
            CloseHandle(h);
        }
        Record(how == 0 ? "WriteFile 512" : how == 1 ? "write 512" : "WriteFile 65536",
               std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
}
BENCHMARK(BM_LocalWrites)->ArgName("how")->Arg(0)->Arg(1)->Arg(2)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void Summary() {
    // A benchmark left out by a filter has no entry and reads as 0, and the checks below then skip
    // the lines that need it.
    auto get = [](const char* name) {
        auto it = g->best.find(name);
        return it == g->best.end() ? 0.0 : it->second;
    };
    std::printf("\nserver: %s, file: %llu MiB, best of 3\n", g->serverName.c_str(),
                static_cast<unsigned long long>(kFileSize >> 20));
    for (const char* mode : {"active", "passive"}) {
        const double session = get((std::string("session ") + mode).c_str());
        const double curl = get((std::string("curl ") + mode).c_str());
        if (session > 0 && curl > 0)
            std::printf("%-8s session %.3f s, curl -o %.3f s, ratio %.2f (goal <= 1.1)\n", mode, session, curl,
                        session / curl);
    }
    // The 64 KiB run stands for the cost of moving the data at all; what the 512-byte run takes
    // beyond it is put down to the extra calls. With 0.35 s against 0.10 s, 0.25 s over 409,600
    // calls gives about 610 ns per call.
    const double r512 = get("read cpu 512"), r64k = get("read cpu 65536"), copy = get("copy 512");
    const double calls = static_cast<double>(kFileSize / 512);
    if (r512 > 0 && r64k > 0 && copy > 0)
        std::printf("512-byte reads: %.1f ns of CPU per call more than 64 KiB pulls; a 512-byte copy costs %.1f ns\n",
                    (r512 - r64k) / calls * 1e9, copy / calls * 1e9);
    const double w512 = get("WriteFile 512"), raw512 = get("write 512"), w64k = get("WriteFile 65536");
    if (w512 > 0 && raw512 > 0 && w64k > 0)
        std::printf("local writes of 200 MiB: WriteFile 512 B %.3f s, write(2) 512 B %.3f s, WriteFile 64 KiB %.3f s\n",
                    w512, raw512, w64k);
}

}  // namespace

int main(int argc, char** argv) {
    // Arguments are checked before Setup, so a mistyped option ends the program before a 200 MiB
    // file is written or a server started.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (!Setup()) {
        std::fprintf(stderr, "no server for the benchmark\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Summary();
    // Stopped before the directory it serves is removed.
    g->server.Stop();
    std::error_code ec;
    fs::remove_all(g->dir, ec);
    return 0;
}
