// The product search page's search over 2,000 product directories (20
// [KestroDirs] entries of 100 each) and 200 Setup subkeys, or ten times as
// many (see Scale), with the page off screen and the pause after each
// product scaled away; beside it find(1) over the same tree. Prints a
// summary with the time per product and the peak resident set sizes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/bench_files.h"
#include "bench/process_probe.h"
#include "platform/core/root.h"
#include "platform/registry/registry.h"
#include "platform/user/application.h"
#include "platform/user/win_app.h"
#include "products/product_list.h"
#include "products/product_search_dlg.h"

// Builds a throwaway product tree with matching registry entries, then times the dialog's search
// and a spawned find over it. The first benchmark to run makes the shared fixture through F(), and
// the later ones reuse it. Both add their times to file-wide totals, which main turns into the
// summary once the benchmark library has finished. The fixture must still exist when main samples
// find's memory, and it is deleted there explicitly, before static objects are destroyed.
extern char** environ;

namespace {

using velt::bench::WriteFile;

// VELT_SEARCH_SCALE=10 makes it 22,000 products: 200 [KestroDirs] entries
// and 2,000 Setup subkeys.
int Scale() {
    // Text that is no number gives 0 from atoi and so falls back to 1, as does anything outside 1
    // to 50. At 50 there are 1,000 directories, numbered 0 to 999, which still fit the three
    // digits of DirName.
    const char* text = std::getenv("VELT_SEARCH_SCALE");
    int scale = text ? std::atoi(text) : 1;
    return scale >= 1 && scale <= 50 ? scale : 1;
}
// Worked out during static initialisation, so the variable has to be set before the program
// starts. At scale 1: 20 * 100 + 200 = 2,200 expected products.
const int kDirs = 20 * Scale();
constexpr int kProductsPerDir = 100;
const int kRegistryProducts = 200 * Scale();
const int kExpected = kDirs * kProductsPerDir + kRegistryProducts;

using Clock = std::chrono::steady_clock;

// Sums over all calls of a benchmark function, including the library's shorter trial calls made
// while it settles the iteration count. PerRun is therefore a mean over more runs than the library
// reports, and 0 if the benchmark was filtered out.
struct Timing {
    double seconds = 0;
    long runs = 0;
    double PerRun() const { return runs ? seconds / runs : 0; }
};
Timing g_search;
Timing g_find;
long g_findFound = 0;
long g_rssBeforeSearchKiB = 0;

std::string DirName(int d) {
    char name[16];
    std::snprintf(name, sizeof name, "DIR%03d", d);
    return name;
}

std::string ProductName(int p) {
    char name[16];
    std::snprintf(name, sizeof name, "GAME%03d", p);
    return name;
}

struct Fixture {
    std::string root;
    std::string driveC;
    CWinApp app;
    CVELTProductSearchDlg page;

    // The application and the page are constructed before this body runs; the page's window comes
    // last, once files and registry are filled. VELTPAT_ROOT is set ahead of the reset and of
    // EnsureRoot, so that both see the temporary root.
    Fixture() {
        char tmpl[] = "/tmp/veltpat-bench-XXXXXX";
        root = mkdtemp(tmpl);
        driveC = root + "/drive_c";
        setenv("VELTPAT_ROOT", root.c_str(), 1);
        velt::ResetPersonality();
        velt::EnsureRoot();

        std::string ini = "[KestroDirs]\r\n";
        for (int d = 0; d < kDirs; ++d) {
            ini += "C:\\KESTRO\\" + DirName(d) + "=1\r\n";
            for (int p = 0; p < kProductsPerDir; ++p) {
                std::string dir = driveC + "/KESTRO/" + DirName(d) + "/" + ProductName(p);
                WriteFile(dir + "/KESTRO.INF",
                          "[Ident]\r\nVersion=1.0.0.0\r\nPatchVersion=1.0.0.2\r\nPatchDate=03/14/98\r\n");
                WriteFile(dir + "/LANGUAGE.INF", "[Ident]\r\nTitle=Spiel " + DirName(d) + " " + ProductName(p) +
                                                     "\r\nDirName=" + ProductName(p) + "\r\n");
            }
        }
        WriteFile(driveC + "/WINDOWS/KESTRO.INI", ini);

        for (int r = 0; r < kRegistryProducts; ++r) {
            std::string name = "Product" + std::to_string(r);
            std::string path = "SOFTWARE\\KestroWorks\\Setup\\" + name;
            std::string fullName = "Registry Product " + std::to_string(r);
            // Points into directories the INI file lists as well: subkey 137 names DIR001\GAME037.
            // kExpected still counts these entries on top of the directory products, so the search
            // has to list both.
            std::string directory =
                "C:\\KESTRO\\" + DirName(r / kProductsPerDir) + "\\" + ProductName(r % kProductsPerDir);
            HKEY key = nullptr;
            if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                nullptr) != ERROR_SUCCESS) {
                std::fprintf(stderr, "cannot create %s\n", path.c_str());
                std::exit(1);
            }
            // The size of a REG_SZ value includes the terminating zero, hence the + 1 here and
            // below.
            RegSetValueExA(key, "Full Name", 0, REG_SZ, reinterpret_cast<const BYTE*>(fullName.c_str()),
                           static_cast<DWORD>(fullName.size() + 1));
            RegSetValueExA(key, "Directory", 0, REG_SZ, reinterpret_cast<const BYTE*>(directory.c_str()),
                           static_cast<DWORD>(directory.size() + 1));
            RegCloseKey(key);
        }

        if (!velt::ui::EnsureApplication() || !page.Create(CVELTProductSearchDlg::IDD, nullptr)) {
            std::fprintf(stderr, "cannot create the search page\n");
            std::exit(1);
        }
    }
    // The window is destroyed while the application object still lives: members go in reverse
    // order after this body, the page before app.
    ~Fixture() {
        page.DestroyWindow();
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
};

Fixture* g_fixture = nullptr;

Fixture& F() {
    // Built on first use, so a run that executes no benchmark creates no tree, and main has to
    // allow for a null pointer.
    if (!g_fixture) g_fixture = new Fixture;
    return *g_fixture;
}

void BM_ProductSearch(benchmark::State& state) {
    Fixture& f = F();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Taken once, on the first call. ru_maxrss is a high-water mark, so on a later call it would
    // already include earlier searches.
    if (!g_rssBeforeSearchKiB) g_rssBeforeSearchKiB = usage.ru_maxrss;
    for (auto _ : state) {
        // Emptied before the clock starts, so the count checked below belongs to this run and the
        // summary leaves the clearing out. The library's own figure includes it.
        ProductList().RemoveAll();
        auto start = Clock::now();
        f.page.SearchProducts();
        g_search.seconds += std::chrono::duration<double>(Clock::now() - start).count();
        ++g_search.runs;
        if (ProductList().GetCount() != kExpected) {
            state.SkipWithError("not every product was found");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kExpected);
    state.counters["products"] = kExpected;
}
BENCHMARK(BM_ProductSearch)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

using velt::bench::PeakRssKiB;

// find as a child process, its output counted through a pipe. With peakKiB
// its peak size is sampled while it runs: the children's figure of
// getrusage would be the parent's own, as the spawn shares our memory until
// the exec.
long RunFind(const std::string& tree, long* peakKiB = nullptr) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in the child in this order: the write end must become stdout before both
    // original descriptors are closed.
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    std::string arg0 = "find", arg2 = "-name", arg3 = "KESTRO.INF";
    char* argv[] = {arg0.data(), const_cast<char*>(tree.c_str()), arg2.data(), arg3.data(), nullptr};
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, "find", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end has to go, or read would never report end of file after
    // find exits.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return -1;
    }
    long lines = 0;
    char buf[65536];
    ssize_t n;
    pollfd out{fds[0], POLLIN, 0};
    for (;;) {
        // Without peakKiB the loop just blocks in read, so timed runs carry no sampling cost. With
        // it, a poll that times out after 1 ms leads to another sample; at end of file poll
        // reports the hang-up and read returns 0.
        if (peakKiB) {
            *peakKiB = std::max(*peakKiB, PeakRssKiB(pid));
            if (poll(&out, 1, 1) == 0) continue;
        }
        n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; ++i) lines += buf[i] == '\n';
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // The exit status is checked too, as find can print paths and still fail on part of the tree.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? lines : -1;
}

void BM_Find(benchmark::State& state) {
    Fixture& f = F();
    const std::string tree = f.driveC + "/KESTRO";
    for (auto _ : state) {
        auto start = Clock::now();
        g_findFound = RunFind(tree);
        g_find.seconds += std::chrono::duration<double>(Clock::now() - start).count();
        ++g_find.runs;
        // One KESTRO.INF lies in each product directory, so 2,000 at scale 1; registry entries add
        // no files. A failed run's -1 is caught here as well.
        if (g_findFound != kDirs * kProductsPerDir) {
            state.SkipWithError("find failed or found a different number");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kDirs * kProductsPerDir);
}
BENCHMARK(BM_Find)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // The pause after each product found, scaled to nothing; read when the
    // personality's clock first runs.
    setenv("VELTPAT_TIME_SCALE", "1000000", 1);
    // The last argument 0 keeps a platform the user has already chosen.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    long findPeakKiB = 0;
    // An extra, untimed run for the memory figure; it needs the tree, so it comes before the
    // delete.
    if (g_fixture && RunFind(g_fixture->driveC + "/KESTRO", &findPeakKiB) < 0) findPeakKiB = -1;
    // Before the application object goes at exit.
    delete g_fixture;

    rusage self{};
    getrusage(RUSAGE_SELF, &self);
    // Seconds to milliseconds; the summary then takes microseconds per product, so 44 ms over
    // 2,200 products prints as 20 us.
    const double searchMs = g_search.PerRun() * 1e3;
    const double findMs = g_find.PerRun() * 1e3;
    std::printf(
        "summary: search %d products (%d directories, %d Setup subkeys) %.3f ms per run, %.2f us per product "
        "(%ld runs); find %d KESTRO.INF %.3f ms per run, %.2f us per file (%ld runs); search/find %.1fx; "
        "peak RSS %ld KiB (%ld KiB with the page and tree set up, before searching), find %ld KiB\n",
        kExpected, kDirs * kProductsPerDir, kRegistryProducts, searchMs, searchMs * 1e3 / kExpected, g_search.runs,
        kDirs * kProductsPerDir, findMs, findMs * 1e3 / (kDirs * kProductsPerDir), g_find.runs,
        findMs > 0 ? searchMs / findMs : 0.0, self.ru_maxrss, g_rssBeforeSearchKiB, findPeakKiB);
    return 0;
}
