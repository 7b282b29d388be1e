// A data file of 100 MiB (incompressible, as packed game data is) and its new
// version with 1 % of its bytes changed in scattered runs of 16 to 1024
// bytes. mkpatch --delta makes both archives once; the counters give their
// sizes and the ratio. Then the rebuild of the new file as the updater does
// it (both signature checks, the patch, the rename) is timed against
// `zstd -d --patch-from` of the same patch in alternating pairs, and the
// patch alone beside them.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_files.h"
#include "bench/paired_timing.h"
#include "patch/delta_rebuild.h"
#include "platform/core/root.h"
#include "platform/delta/file_patch.h"

namespace {

using namespace velt::bench;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kFileBytes = 100u << 20;

void BM_DeltaArchiveAndRebuild(benchmark::State& state) {
    BenchRoot root(fs::temp_directory_path(), "veltpat-delta-bench", VELT_DELTA_BENCH_BIN);
    std::mt19937_64 random(5);
    std::string oldBytes(kFileBytes, '\0');
    for (std::size_t i = 0; i + 8 <= oldBytes.size(); i += 8) {
        const std::uint64_t word = random();
        std::memcpy(&oldBytes[i], &word, 8);
    }
    std::string newBytes = oldBytes;
    for (std::size_t changed = 0; changed < kFileBytes / 100;) {
        const std::size_t length = 16 + random() % 1009;
        const std::size_t at = random() % (kFileBytes - length);
        for (std::size_t i = 0; i < length; ++i) newBytes[at + i] = static_cast<char>(random());
        changed += length;
    }
    const std::string oldDir = root.C("old/"), newDir = root.C("new/"), out = root.C("out/");
    WriteFile(oldDir + "GAME.DAT", oldBytes);
    WriteFile(newDir + "GAME.DAT", newBytes);
    WriteFile(newDir + "VELTPat.inf", "[Info]\r\nPatchVersion=1.0.0.4\r\n[Files]\r\nFile1=GAME.DAT *DESTDIR\r\n");
    fs::create_directories(out);
    if (RunQuiet({std::string(VELT_DELTA_BENCH_BIN) + "/mkpatch", "--delta", oldDir, newDir, out + "1003DEMO.EXE"}) != 0) {
        state.SkipWithError("mkpatch --delta failed");
        return;
    }
    const double full = static_cast<double>(fs::file_size(out + "1003DEMO.EXE"));
    const double delta = static_cast<double>(fs::file_size(out + "1003DEMO.DLT"));
    // The exploded delta archive, as the updater has it before the rebuild.
    const std::string exploded = root.C("stage/");
    fs::create_directories(exploded);
    if (RunQuiet({"unzip", "-q", "-o", out + "1003DEMO.DLT", "-d", exploded}) != 0) {
        state.SkipWithError("unzip failed");
        return;
    }
    const std::string patch = root.C("GAME.PAT");
    fs::copy_file(exploded + "GAME.DAT", patch);
    // The installed product at the old level.
    WriteFile(root.C("GAME/GAME.DAT"), oldBytes);
    oldBytes.clear();

    velt::bench::PairedTiming timing;
    std::vector<double> patchOnly;
    int pair = 0;
    for (auto _ : state) {
        auto rebuildRun = [&] {
            fs::copy_file(patch, exploded + "GAME.DAT", fs::copy_options::overwrite_existing);
            const auto begin = Clock::now();
            const DeltaRebuild result = RebuildDeltaFiles("C:\\stage\\", "C:\\GAME\\");
            const double ms = Ms(Clock::now() - begin);
            if (result != DeltaRebuild::Done || fs::file_size(exploded + "GAME.DAT") != newBytes.size())
                state.SkipWithError("rebuild failed");
            return ms;
        };
        auto zstdRun = [&] {
            fs::remove(root.C("zstd.out"));
            const auto begin = Clock::now();
            RunQuiet({"zstd", "-q", "-d", "-f", "--long=31", "--patch-from=" + root.C("GAME/GAME.DAT"), patch, "-o",
                 root.C("zstd.out")});
            return Ms(Clock::now() - begin);
        };
        double rebuild = 0, zstd = 0;
        if (pair++ % 2 == 0) {
            rebuild = rebuildRun();
            zstd = zstdRun();
        } else {
            zstd = zstdRun();
            rebuild = rebuildRun();
        }
        fs::remove(root.C("alone.out"));
        const auto begin = Clock::now();
        ApplyPatchToFileA("C:\\GAME.PAT", "C:\\GAME\\GAME.DAT", "C:\\alone.out", 0);
        patchOnly.push_back(Ms(Clock::now() - begin));
        state.SetIterationTime(rebuild / 1000);
        timing.Add(rebuild, zstd);
    }
    std::sort(patchOnly.begin(), patchOnly.end());
    state.counters["patch_alone_best_ms"] = patchOnly.front();
    state.counters["full_MiB"] = full / (1 << 20);
    state.counters["delta_MiB"] = delta / (1 << 20);
    state.counters["delta_per_full"] = delta / full;
    timing.Report(state, "rebuild", "zstd_d");
}
BENCHMARK(BM_DeltaArchiveAndRebuild)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
