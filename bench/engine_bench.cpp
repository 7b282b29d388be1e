// The whole update engine with the real download page (offscreen), in a
// stand-in frame, fetching a 200 MiB archive from vsftpd on loopback
// (pyftpdlib where vsftpd cannot run), against `curl -o` of the same file
// from the same server in the same run. The status pauses of the session
// are taken out by the time scale. Afterwards: the ratio (goal at most 1.5)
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
#include "platform/ui/application.h"
#include "platform/ui/dialog.h"
#include "platform/ui/list_ctrl.h"
#include "products/product_list.h"
#include "tests/servers/servers.h"
#include "update/download_progress.h"
#include "update/update_settings.h"

namespace {

namespace fs = std::filesystem;
using velt::test::FtpServer;
using velt::test::FtpServerOptions;
using velt::test::VsftpdServer;

constexpr std::uint64_t kFileSize = 200ull << 20;

struct Fixture {
    std::string dir, serverRoot, archiveHost, localHost, serverName, user, password;
    int port = 0;
    std::unique_ptr<VsftpdServer> vsftpd;
    std::unique_ptr<FtpServer> pyftpd;
    std::map<std::string, double> best;
};
Fixture* g = nullptr;

void SetValue(const char* name, DWORD type, const void* data, DWORD size) {
    HKEY key = nullptr;
    RegCreateKeyExA(HKEY_LOCAL_MACHINE, kUpdateSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(key);
}
void SetString(const char* name, const std::string& v) {
    SetValue(name, REG_SZ, v.c_str(), static_cast<DWORD>(v.size() + 1));
}
void SetNumber(const char* name, DWORD v) { SetValue(name, REG_DWORD, &v, sizeof v); }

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
    setenv("VELTPAT_TIME_SCALE", "1000", 1);
    velt::test::BypassProxyForLoopback();
    g->serverRoot = g->dir + "/served";
    fs::create_directories(g->serverRoot + "/private/update/BENCH");
    fs::create_directories(g->serverRoot + "/private/update/VELTPATCH");
    g->archiveHost = g->serverRoot + "/private/update/BENCH/1005ABCD.EXE";
    {
        std::vector<char> chunk(1 << 20);
        std::FILE* f = std::fopen(g->archiveHost.c_str(), "wb");
        if (!f) return false;
        for (std::uint64_t written = 0; written < kFileSize; written += chunk.size()) {
            for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>((i * 7 + written / 4096) & 0xFF);
            std::fwrite(chunk.data(), 1, chunk.size(), f);
        }
        std::fclose(f);
    }
    if (VsftpdServer::Unavailable().empty()) {
        g->vsftpd = std::make_unique<VsftpdServer>(g->serverRoot);
        if (!g->vsftpd->Start()) return false;
        g->port = g->vsftpd->Port();
        g->serverName = "vsftpd";
        g->user = "anonymous";
        g->password = "bench@";
    } else {
        std::fprintf(stderr, "vsftpd cannot run here (%s): pyftpdlib instead\n", VsftpdServer::Unavailable().c_str());
        FtpServerOptions o;
        o.root = g->serverRoot;
        g->pyftpd = std::make_unique<FtpServer>(o);
        if (!g->pyftpd->Start()) return false;
        g->port = g->pyftpd->Port();
        g->serverName = "pyftpdlib";
        g->user = "update";
        g->password = "moonpetal";
    }
    SetString("UpdateServer", "127.0.0.1");
    SetNumber("UpdatePort", static_cast<DWORD>(g->port));
    SetString("UpdateUser", g->user);
    SetString("UpdatePassword", g->password);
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

void BM_EngineRun(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(g->localHost);
        ProductList().GetAt(0).PatchVersion = "1.0.0.5";
        ProductList().GetAt(0).DirName = "BENCH";
        CDialog frame;
        frame.CreateIndirect(Frame());
        frame.ShowWindow(SW_SHOW);
        auto page = std::make_unique<CVELTDownLoadProgress>(&frame);
        page->Create(CVELTDownLoadProgress::IDD, &frame);
        page->ShowWindow(SW_SHOW);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        page->OnStartButton();
        Record("engine", std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        state.PauseTiming();
        CListCtrl* list = static_cast<CListCtrl*>(page->GetDlgItem(CVELTDownLoadProgress::IDC_PRODUCT_LIST));
        if (list->GetItemText(0, 1) != "Abgerufen") state.SkipWithError("the archive was not fetched");
        page->DestroyWindow();
        page.reset();
        frame.DestroyWindow();
        state.ResumeTiming();
    }
    CheckSize(state);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
}
BENCHMARK(BM_EngineRun)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CurlDownload(benchmark::State& state) {
    const std::string url = "ftp://127.0.0.1:" + std::to_string(g->port) + "/private/update/BENCH/1005ABCD.EXE";
    const std::string login = g->user + ":" + g->password;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        pid_t pid = fork();
        if (pid == 0) {
            // Active mode, as the engine uses.
            const char* argv[] = {"curl", "-s", "-S", "--noproxy", "*", "-u", login.c_str(), "-P", "-", "-o",
                                  g->localHost.c_str(), url.c_str(), nullptr};
            execvp("curl", const_cast<char* const*>(argv));
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("curl failed");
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
        std::printf("engine with page %.3f s, curl -o %.3f s, ratio %.2f (goal <= 1.5)\n", engine, curl,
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
    g->vsftpd.reset();
    g->pyftpd.reset();
    std::error_code ec;
    fs::remove_all(g->dir, ec);
    return 0;
}
