// A fetch job of 200 MiB over FTP (with a login, active mode, as the banner
// fetches) and over HTTP, each beside `curl -o` of the same file from the
// same server; and the CPU that a job and its owner take while the server
// never answers, with the owner polling once a second as the banner does.
//
// Printed after the run: the ratio of each job's time to curl's (goal: at
// most 1.2 for FTP, 1.1 for HTTP) and the CPU per second of waiting beside that of a process that
// only sleeps.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "bench/download_server.h"
#include "inet/fetch_job.h"
#include "inet/wininet_binding.h"
#include "platform/core/root.h"
#include "platform/files/files.h"
#include "platform/system/clock.h"
#include "tests/servers/servers.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kFileSize = 200ull << 20;

struct Fixture {
    std::string dir;
    std::string localHost;
    velt::bench::DownloadServer ftp;
    std::unique_ptr<velt::test::HttpServer> http;
    std::map<std::string, double> best;
};
Fixture* g = nullptr;

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void Record(const std::string& name, double seconds) {
    auto it = g->best.find(name);
    if (it == g->best.end() || seconds < it->second) g->best[name] = seconds;
}

bool Setup() {
    g = new Fixture;
    g->dir = velt::test::MakeTempDir("veltfetchbench");
    setenv("VELTPAT_ROOT", (g->dir + "/root").c_str(), 1);
    velt::test::BypassProxyForLoopback();
    const std::string served = g->dir + "/served";
    fs::create_directories(served + "/BENCH");
    if (!velt::bench::WritePatternFile(served + "/BENCH/BIG.BIN", kFileSize)) return false;
    std::ofstream(served + "/BENCH/SILENT.BIN") << "never sent";
    if (!g->ftp.Start(served)) return false;
    velt::test::HttpServerOptions o;
    o.root = served;
    o.script = R"({"delays": {"/BENCH/SILENT.BIN": 100000}})";
    g->http = std::make_unique<velt::test::HttpServer>(o);
    if (!g->http->Start()) return false;
    CreateDirectoryA("C:\\BENCH", nullptr);
    g->localHost = velt::RootDir() + "/drive_c/BENCH/BIG.BIN";
    return BindWinInet();
}

std::string FtpUrl() { return "ftp://127.0.0.1:" + std::to_string(g->ftp.port) + "/BENCH/BIG.BIN"; }
std::string HttpUrl(const char* path) { return "http://127.0.0.1:" + std::to_string(g->http->Port()) + path; }

// Runs the job to its end, polling every 10 ms so that the poll does not
// round the time up to the banner's second.
bool RunJob(CFetchJob& job) {
    job.Start();
    DWORD status = 1, done = 0;
    do {
        job.GetStatus(&status, &done, nullptr);
        if (status == 1 && done != 1) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (status == 1 && done != 1);
    CStdioFile* f = job.DetachFile();
    if (!f) return false;
    f->Close();
    delete f;
    return true;
}

bool Curl(const std::string& url, bool ftp) {
    pid_t pid = fork();
    if (pid == 0) {
        const std::string login = g->ftp.user + ":" + g->ftp.password;
        if (ftp) {
            execlp("curl", "curl", "-s", "-S", "--noproxy", "*", "-u", login.c_str(), "-P", "-", "-o",
                   g->localHost.c_str(), url.c_str(), static_cast<char*>(nullptr));
        } else {
            execlp("curl", "curl", "-s", "-S", "--noproxy", "*", "-o", g->localHost.c_str(), url.c_str(),
                   static_cast<char*>(nullptr));
        }
        _exit(127);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void CheckSize(benchmark::State& state) {
    std::error_code ec;
    if (fs::file_size(g->localHost, ec) != kFileSize) state.SkipWithError("the download is not whole");
}

// 0: FTP, 1: HTTP. The job and curl take turns, so that a change in the
// machine's load falls on both.
void BM_FetchJobBesideCurl(benchmark::State& state) {
    const bool ftp = state.range(0) == 0;
    const std::string url = ftp ? FtpUrl() : HttpUrl("/BENCH/BIG.BIN");
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        CFetchJob job(url.c_str(), "C:\\BENCH", "BIG.BIN", "", ftp ? g->ftp.user.c_str() : "",
                      ftp ? g->ftp.password.c_str() : "");
        if (!RunJob(job)) state.SkipWithError("the job failed");
        Record(ftp ? "job ftp" : "job http",
               std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        CheckSize(state);
        start = std::chrono::steady_clock::now();
        if (!Curl(url, ftp)) state.SkipWithError("curl failed");
        Record(ftp ? "curl ftp" : "curl http",
               std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        CheckSize(state);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize * 2));
}
BENCHMARK(BM_FetchJobBesideCurl)->ArgName("http")->Arg(0)->Arg(1)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// Five seconds of a job whose server never answers, polled once a second
// as the banner's fetch does; beside five seconds of sleeping.
void BM_SilentServerCpu(benchmark::State& state) {
    const bool job = state.range(0) == 1;
    for (auto _ : state) {
        const double cpuStart = CpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        if (job) {
            CFetchJob fetch(HttpUrl("/BENCH/SILENT.BIN").c_str(), "C:\\BENCH", "SILENT.BIN", "", "", "");
            fetch.Start();
            DWORD status = 1, done = 0;
            WORD progress = 0;
            for (int poll = 0; poll < 5; ++poll) {
                fetch.GetStatus(&status, &done, &progress);
                Sleep(1000);
            }
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            Record("cpu job", (CpuSeconds() - cpuStart) / seconds);
            fetch.Stop(3000);
        } else {
            Sleep(5000);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            Record("cpu idle", (CpuSeconds() - cpuStart) / seconds);
        }
    }
}
BENCHMARK(BM_SilentServerCpu)->ArgName("job")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void Summary() {
    auto get = [](const char* name) {
        auto it = g->best.find(name);
        return it == g->best.end() ? 0.0 : it->second;
    };
    std::printf("\nFTP server: %s, file: %llu MiB, best of 5\n", g->ftp.name.c_str(),
                static_cast<unsigned long long>(kFileSize >> 20));
    for (const char* kind : {"ftp", "http"}) {
        const double job = get((std::string("job ") + kind).c_str());
        const double curl = get((std::string("curl ") + kind).c_str());
        if (job > 0 && curl > 0)
            std::printf("%-4s fetch job %.3f s, curl -o %.3f s, ratio %.2f (goal <= %s)\n", kind, job, curl, job / curl,
                        std::string(kind) == "http" ? "1.1" : "1.2");
    }
    std::printf("waiting on a silent server: %.2f ms of CPU per second (a sleeping process: %.2f ms)\n",
                get("cpu job") * 1000, get("cpu idle") * 1000);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (!Setup()) {
        std::fprintf(stderr, "no servers or no WinINet library for the benchmark\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Summary();
    ReleaseWinInet();
    g->http->Stop();
    g->ftp.Stop();
    std::error_code ec;
    fs::remove_all(g->dir, ec);
    return 0;
}
