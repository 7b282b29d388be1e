// The whole update engine with the real download page (offscreen), in a
// stand-in frame, fetching a 200 MiB archive from vsftpd on loopback
// (pyftpdlib where vsftpd cannot run), against `curl -o` of the same file
// from the same server in the same run. The status pauses of the session
// are taken out by the time scale. Afterwards: the ratio (goal at most 1.1)
// and the peak RSS of this process against a bare Qt dialog program.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/root.h"
#include "platform/files/files.h"
#include "platform/registry/registry.h"
#include "platform/user/application.h"
#include "platform/dialogs/dialog.h"
#include "platform/controls/list_ctrl.h"
#include "products/product_list.h"
#include "bench/download_server.h"
#include "bench/paired_timing.h"
#include "tests/servers/servers.h"
#include "update/download_progress.h"
#include "update/update_settings.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kFileSize = 200ull << 20;

struct Fixture {
    std::string dir, serverRoot, archiveHost, localHost, serverName, user, password;
    int port = 0;
    velt::bench::DownloadServer server;
    std::map<std::string, double> best;
};
Fixture* g = nullptr;


velt::ui::DialogTemplate Frame() {
    using velt::ui::ControlKind;
    return velt::ui::DialogTemplate{
        9000, "Rahmen", 0, 0, 340, 200, WS_POPUP | WS_CAPTION | WS_SYSMENU, "MS Sans Serif", 8,
        {
            {1002, ControlKind::PushButton, "< &Zurück", 150, 180, 50, 14, WS_VISIBLE | WS_TABSTOP},
            {1003, ControlKind::PushButton, "&Weiter >", 200, 180, 50, 14, WS_VISIBLE | WS_TABSTOP},
            {2, ControlKind::PushButton, "Abbrechen", 260, 180, 50, 14, WS_VISIBLE | WS_TABSTOP},
        }};
}

bool Setup() {
    g = new Fixture;
    g->dir = velt::test::MakeTempDir("veltenginebench");
    setenv("VELTPAT_ROOT", (g->dir + "/root").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("VELTPAT_TIME_SCALE", "1000000", 1);
    velt::test::BypassProxyForLoopback();
    g->serverRoot = g->dir + "/served";
    fs::create_directories(g->serverRoot + "/private/update/BENCH");
    fs::create_directories(g->serverRoot + "/private/update/VELTPATCH");
    g->archiveHost = g->serverRoot + "/private/update/BENCH/1005ABCD.EXE";
    if (!velt::bench::WritePatternFile(g->archiveHost, kFileSize)) return false;
    if (!g->server.Start(g->serverRoot)) return false;
    g->port = g->server.port;
    g->serverName = g->server.name;
    g->user = g->server.user;
    g->password = g->server.password;
    velt::bench::PointUpdateSettingsAt(g->server);
    // The served file is a pattern, not a signed archive: only its transfer is measured.
    velt::bench::SetUpdateSetting("AllowUnsigned", DWORD{1});
    CreateDirectoryA("C:\\BENCH", nullptr);
    g->localHost = velt::RootDir() + "/drive_c/BENCH/~VELTPat/1005ABCD.EXE";
    ProductList().AddProduct("Bench", "BENCH", "C:\\BENCH\\", "Unbekannt", "1.0.0.5", "1.0.0.0");
    return velt::ui::EnsureApplication() != nullptr;
}

void Record(const std::string& name, double seconds) {
    auto it = g->best.find(name);
    if (it == g->best.end() || seconds < it->second) g->best[name] = seconds;
}

void CheckSize(benchmark::State& state) {
    std::error_code ec;
    if (fs::file_size(g->localHost, ec) != kFileSize) state.SkipWithError("the download is not whole");
}

// One run of the engine on its page in a frame, set up and torn down
// outside the timed part.
class EngineOnPage {
public:
    EngineOnPage() {
        fs::remove(g->localHost);
        ProductList().GetAt(0).PatchVersion = "1.0.0.5";
        ProductList().GetAt(0).DirName = "BENCH";
        frame_.CreateIndirect(Frame());
        frame_.ShowWindow(SW_SHOW);
        page_ = std::make_unique<CVELTDownLoadProgress>(&frame_);
        page_->Create(CVELTDownLoadProgress::IDD, &frame_);
        page_->ShowWindow(SW_SHOW);
    }
    ~EngineOnPage() {
        page_->DestroyWindow();
        page_.reset();
        frame_.DestroyWindow();
    }
    // Seconds the run took.
    double Run() {
        const auto start = std::chrono::steady_clock::now();
        page_->OnStartButton();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    bool Fetched() {
        CListCtrl* list = static_cast<CListCtrl*>(page_->GetDlgItem(IDC_PRODUCT_LIST));
        return list->GetItemText(0, 1) == "Abgerufen";
    }

private:
    CDialog frame_;
    std::unique_ptr<CVELTDownLoadProgress> page_;
};

void BM_EngineRun(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        {
            EngineOnPage run;
            state.ResumeTiming();
            Record("engine", run.Run());
            state.PauseTiming();
            if (!run.Fetched()) state.SkipWithError("the archive was not fetched");
        }
        state.ResumeTiming();
    }
    CheckSize(state);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
}
BENCHMARK(BM_EngineRun)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The engine with its page and curl in alternating pairs; the root lies
// where TMPDIR points (run once with TMPDIR=/dev/shm for tmpfs).
void BM_EngineVersusCurlPairs(benchmark::State& state) {
    velt::bench::PairedTiming timing;
    int pair = 0;
    for (auto _ : state) {
        auto engine = [&] {
            EngineOnPage run;
            const double ms = run.Run() * 1000;
            if (!run.Fetched()) state.SkipWithError("the archive was not fetched");
            return ms;
        };
        auto curl = [&] {
            const auto start = std::chrono::steady_clock::now();
            // Active mode, as the engine uses.
            if (!velt::bench::CurlDownload(g->server, "/private/update/BENCH/1005ABCD.EXE", g->localHost, false))
                state.SkipWithError("curl failed");
            return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        };
        double e = 0, c = 0;
        if (pair++ % 2 == 0) {
            e = engine();
            c = curl();
        } else {
            c = curl();
            e = engine();
        }
        timing.Add(e, c);
    }
    timing.Report(state, "engine", "curl");
}
BENCHMARK(BM_EngineVersusCurlPairs)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CurlDownload(benchmark::State& state) {
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // Active mode, as the engine uses.
        if (!velt::bench::CurlDownload(g->server, "/private/update/BENCH/1005ABCD.EXE", g->localHost, false))
            state.SkipWithError("curl failed");
        Record("curl", std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    CheckSize(state);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
}
BENCHMARK(BM_CurlDownload)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// Peak RSS in KiB of the bare dialog program, run beside this one.
long BareDialogPeakKiB(const std::string& program) {
    pid_t pid = fork();
    if (pid == 0) {
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? usage.ru_maxrss : -1;
}

void Summary(const std::string& bareProgram) {
    const double engine = g->best.count("engine") ? g->best["engine"] : 0;
    const double curl = g->best.count("curl") ? g->best["curl"] : 0;
    std::printf("\nserver: %s, archive: %llu MiB, best of 3\n", g->serverName.c_str(),
                static_cast<unsigned long long>(kFileSize >> 20));
    if (engine > 0 && curl > 0)
        std::printf("engine with page %.3f s, curl -o %.3f s, ratio %.2f (goal <= 1.1)\n", engine, curl,
                    engine / curl);
    rusage self{};
    getrusage(RUSAGE_SELF, &self);
    std::printf("peak RSS: engine run %ld KiB, bare Qt dialog program %ld KiB\n", self.ru_maxrss,
                BareDialogPeakKiB(bareProgram));
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (!Setup()) {
        std::fprintf(stderr, "no server for the benchmark\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Summary((fs::path(argv[0]).parent_path() / "engine_bare_dialog").string());
    g->server.Stop();
    std::error_code ec;
    fs::remove_all(g->dir, ec);
    return 0;
}
