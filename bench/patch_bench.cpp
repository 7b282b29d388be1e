// A patch of 999 files (10 MiB, half of them versioned PE files) applied to
// a product that holds older versions of them, timed against cp -r of the
// same files into the same directory, on disk (the temporary directory) and
// on tmpfs (/dev/shm). The product's files are written out before each run,
// as an installed product's files have long been, and the patch's are
// fresh, as an explosion leaves them. And the explosion of a 20 MiB mkpatch archive timed
// against unzip of the same archive. Both in alternating pairs; the
// counters give best and median times and their ratios. (999: an
// instruction file lists at most File999.)
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_files.h"
#include "bench/paired_timing.h"
#include "patch/patch_installer.h"
#include "patch/program_runner.h"
#include "platform/core/root.h"

namespace {

using namespace velt::bench;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kFiles = 999;
constexpr std::size_t kPatchBytes = 10u << 20;
constexpr std::size_t kArchiveBytes = 20u << 20;

std::string Filler(std::mt19937& random, std::size_t size) {
    std::string s(size, '\0');
    for (char& c : s) c = static_cast<char>(random());
    return s;
}

// Standard output goes to /dev/null while one lives: the archive lists
// what it unpacks, and the interpreter passes that on.
class Quiet {
public:
    Quiet() : saved_(dup(1)) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        close(null);
    }
    ~Quiet() {
        dup2(saved_, 1);
        close(saved_);
    }

private:
    int saved_;
};

void SyncFileSystem(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    syncfs(fd);
    close(fd);
}

void BM_ApplyPatchVersusCp(benchmark::State& state) {
    BenchRoot root(state.range(0) ? fs::path("/dev/shm") : fs::temp_directory_path(), "veltpat-patch-bench",
                   VELT_PATCH_BENCH_BIN);
    std::mt19937 random(7);
    const std::string oldDll = ReadFile(std::string(VELT_PATCH_BENCH_FIXTURES) + "/old.dll");
    const std::string newDll = ReadFile(std::string(VELT_PATCH_BENCH_FIXTURES) + "/new.dll");
    // Sizes around 10 KiB that add up to 10 MiB.
    std::vector<std::string> names, olds, news;
    std::string inf = "[Info]\r\nPatchVersion=1.0.0.3\r\n[Files]\r\n";
    for (int i = 0; i < kFiles; ++i) {
        std::size_t size = kPatchBytes / kFiles / 2 + random() % (kPatchBytes / kFiles);
        bool pe = i % 2 == 0;
        std::string name = (pe ? "MOD" : "DATA") + std::to_string(i) + (pe ? ".DLL" : ".DAT");
        std::string tail = Filler(random, size > newDll.size() ? size - newDll.size() : 0);
        names.push_back(name);
        olds.push_back(pe ? oldDll + tail : Filler(random, size));
        news.push_back(pe ? newDll + tail : Filler(random, size));
        inf += "File" + std::to_string(i + 1) + "=" + name + " *DESTDIR\r\n";
    }
    const std::string product = root.C("KESTRO/GAME/");
    const std::string patch = root.C("KESTRO/GAME/~VELTPat/");
    auto reset = [&](bool withPatch) {
        for (int i = 0; i < kFiles; ++i) WriteFile(product + names[i], olds[i]);
        WriteFile(product + "KESTRO.INF", "[Ident]\r\nPatchVersion=1.0.0.2\r\n");
        // Otherwise what the disk costs depends on how much of the previous
        // run's files writeback has reached.
        SyncFileSystem(product);
        if (!withPatch) return;
        for (int i = 0; i < kFiles; ++i) WriteFile(patch + names[i], news[i]);
        WriteFile(patch + "VELTPat.inf", inf);
    };
    CVELTProduct record;
    record.Directory = "C:\\KESTRO\\GAME\\";
    record.PatchPath = "C:\\KESTRO\\GAME\\~VELTPat\\";
    velt::bench::PairedTiming timing;
    int pair = 0;
    for (auto _ : state) {
        // cp -r of the patch's files into the product, and the patch from the
        // same files, in turns first.
        auto cpRun = [&] {
            reset(true);
            auto begin = Clock::now();
            RunQuiet({"cp", "-r", patch + ".", product});
            return Ms(Clock::now() - begin);
        };
        auto applyRun = [&] {
            reset(true);
            auto begin = Clock::now();
            CVELTPatchInstaller driver(CVELTPatchInstaller::PatchFromDirectory);
            bool ok = driver.ApplyPatch(record);
            double ms = Ms(Clock::now() - begin);
            if (!ok || ReadFile(product + names[0]) != news[0]) state.SkipWithError("patch not applied");
            return ms;
        };
        double cp = 0, apply = 0;
        if (pair++ % 2 == 0) {
            cp = cpRun();
            apply = applyRun();
        } else {
            apply = applyRun();
            cp = cpRun();
        }
        state.SetIterationTime(apply / 1000);
        timing.Add(apply, cp);
    }
    timing.Report(state, "apply", "cp_r");
}
// 0: on disk, 1: on tmpfs.
BENCHMARK(BM_ApplyPatchVersusCp)->ArgName("tmpfs")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ExplodeVersusUnzip(benchmark::State& state) {
    BenchRoot root(fs::temp_directory_path(), "veltpat-patch-bench", VELT_PATCH_BENCH_BIN);
    std::mt19937 random(11);
    // Incompressible contents, so that the archive is as large as its files.
    const std::string build = root.C("build/");
    WriteFile(build + "VELTPat.inf", "[Info]\r\nPatchVersion=1.0.0.3\r\n");
    for (int i = 0; i < 40; ++i) WriteFile(build + "PART" + std::to_string(i) + ".DAT", Filler(random, kArchiveBytes / 40));
    const std::string archive = root.C("archive.exe");
    if (RunQuiet({std::string(VELT_PATCH_BENCH_BIN) + "/mkpatch", build, archive}) != 0) {
        state.SkipWithError("mkpatch failed");
        return;
    }
    const std::string download = root.C("KESTRO/GAME/~VELTPat/");
    velt::bench::PairedTiming timing;
    int pair = 0;
    for (auto _ : state) {
        auto explodeRun = [&] {
            fs::remove_all(root.C("KESTRO"));
            fs::create_directories(download);
            fs::copy_file(archive, download + "UPDATE.EXE");
            auto begin = Clock::now();
            bool ok;
            {
                Quiet quiet;
                ok = ExplodeArchive("C:\\KESTRO\\GAME\\~VELTPat\\UPDATE.EXE");
            }
            double ms = Ms(Clock::now() - begin);
            if (!ok || !fs::exists(download + "PART39.DAT")) state.SkipWithError("explosion failed");
            return ms;
        };
        auto unzipRun = [&] {
            fs::remove_all(root.C("KESTRO"));
            fs::create_directories(download);
            auto begin = Clock::now();
            RunQuiet({"unzip", "-o", "-q", archive, "-d", download});
            return Ms(Clock::now() - begin);
        };
        double explode = 0, unzip = 0;
        if (pair++ % 2 == 0) {
            explode = explodeRun();
            unzip = unzipRun();
        } else {
            unzip = unzipRun();
            explode = explodeRun();
        }
        state.SetIterationTime(explode / 1000);
        timing.Add(explode, unzip);
    }
    state.counters["archive_MiB"] = static_cast<double>(fs::file_size(archive)) / (1 << 20);
    timing.Report(state, "explode", "unzip");
}
BENCHMARK(BM_ExplodeVersusUnzip)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
