// Looking up mixed-case Windows paths in a tree of a few hundred files, as
// product search and patch installation do.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/paths.h"
#include "platform/core/root.h"
#include "platform/files/files.h"

namespace {

namespace fs = std::filesystem;

// Five product directories, each with three sub-directories of 20 files:
// 300 files, found through paths written in another case.
struct Tree {
    std::vector<std::string> winPaths;
    std::string root;

    Tree() {
        std::string tmpl = (fs::temp_directory_path() / "veltpat-bench-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) std::abort();
        root = tmpl;
        ::setenv("VELTPAT_ROOT", root.c_str(), 1);
        velt::ResetPersonality();
        std::string c = velt::RootDir() + "/drive_c";
        for (int p = 0; p < 5; ++p) {
            for (const char* sub : {"Data", "Sounds", "Maps"}) {
                std::string dir = c + "/Games/Product" + std::to_string(p) + "/" + sub;
                fs::create_directories(dir);
                for (int f = 0; f < 20; ++f) {
                    std::string name = "File" + std::to_string(f) + ".Dat";
                    std::ofstream(dir + "/" + name) << "x";
                    winPaths.push_back("C:\\GAMES\\product" + std::to_string(p) + "\\" + sub + "\\FILE" +
                                       std::to_string(f) + ".dat");
                }
            }
        }
        // An installed tree has not changed in the last moments; the lookup
        // remembers listings only of directories that have settled.
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    }
    ~Tree() { fs::remove_all(root); }
};

Tree& TheTree() {
    static Tree tree;
    return tree;
}

void BM_WinToHost10k(benchmark::State& state) {
    auto& paths = TheTree().winPaths;
    std::string host;
    for (auto _ : state) {
        for (int i = 0; i < 10000; ++i) {
            bool ok = velt::WinToHost(paths[i % paths.size()], host);
            benchmark::DoNotOptimize(ok);
        }
    }
}
BENCHMARK(BM_WinToHost10k)->Unit(benchmark::kMillisecond);

void BM_GetFileAttributes10k(benchmark::State& state) {
    auto& paths = TheTree().winPaths;
    for (auto _ : state) {
        for (int i = 0; i < 10000; ++i) {
            DWORD a = GetFileAttributesA(paths[i % paths.size()].c_str());
            if (a == INVALID_FILE_ATTRIBUTES) state.SkipWithError("lookup failed");
            benchmark::DoNotOptimize(a);
        }
    }
}
BENCHMARK(BM_GetFileAttributes10k)->Unit(benchmark::kMillisecond);

// Paths written exactly as on disk take the short way; for comparison.
void BM_ExactCase10k(benchmark::State& state) {
    std::vector<std::string> exact;
    for (int p = 0; p < 5; ++p)
        for (int f = 0; f < 60; ++f)
            exact.push_back("C:\\Games\\Product" + std::to_string(p) + "\\Data\\File" + std::to_string(f % 20) + ".Dat");
    TheTree();
    std::string host;
    for (auto _ : state) {
        for (int i = 0; i < 10000; ++i) {
            bool ok = velt::WinToHost(exact[i % exact.size()], host);
            benchmark::DoNotOptimize(ok);
        }
    }
}
BENCHMARK(BM_ExactCase10k)->Unit(benchmark::kMillisecond);

void BM_IsHostFileInUse(benchmark::State& state) {
    TheTree();
    std::string host = velt::RootDir() + "/drive_c/Games/Product0/Data/File0.Dat";
    for (auto _ : state) benchmark::DoNotOptimize(velt::IsHostFileInUse(host));
}
BENCHMARK(BM_IsHostFileInUse)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
