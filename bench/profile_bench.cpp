// Reads of random keys from a 1 MiB profile file, and the parse of that file
// by our parser and by libinih.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <ini.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/root.h"
#include "platform/profile/profile.h"
#include "platform/profile/profile_document.h"
#include "platform/profile/profile_parser.h"

namespace {

constexpr int kReads = 10000;

// Writes one profile file under a root of its own and keeps the same text in memory: the reads go
// through the file, the parsers take the string. Probes are drawn from the keys written, so a
// lookup of any of them must succeed.
struct Fixture {
    std::string root;
    std::string text;
    std::vector<std::pair<std::string, std::string>> probes;  // section, key

    Fixture() {
        char tmpl[] = "/tmp/veltpat-bench-XXXXXX";
        root = mkdtemp(tmpl);
        setenv("VELTPAT_ROOT", root.c_str(), 1);
        velt::ResetPersonality();
        std::mt19937 rng(42);
        std::vector<std::pair<std::string, std::string>> all;
        for (int s = 0; text.size() < (1u << 20); ++s) {
            std::string section = "Section" + std::to_string(s);
            text += "[" + section + "]\r\n; settings of group " + std::to_string(s) + "\r\n";
            for (int k = 0; k < 40; ++k) {
                // The number before the underscore is k, which keeps the 40 names of a section
                // distinct even when the random suffix repeats, as in Key3_17 and Key4_17.
                std::string key = "Key" + std::to_string(k) + "_" + std::to_string(rng() % 1000);
                text += key + " = Value number " + std::to_string(rng()) + " of " + section + "\r\n";
                all.emplace_back(section, key);
            }
            text += "\r\n";
        }
        for (int i = 0; i < kReads; ++i) probes.push_back(all[rng() % all.size()]);
        std::string host = root + "/drive_c/bench.ini";
        velt::EnsureRoot();
        // The temporary stream closes at the end of this statement. One still open could flush
        // after utimensat and give the file a fresh time again.
        std::ofstream(host, std::ios::binary) << text;
        // An old file: the cache trusts its time stamp.
        timespec times[2];
        clock_gettime(CLOCK_REALTIME, &times[0]);
        times[0].tv_sec -= 3600;
        times[1] = times[0];
        utimensat(AT_FDCWD, host.c_str(), times, 0);
    }
    ~Fixture() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
};

// Built by whichever benchmark calls it first, before its timed loop, then shared by the rest,
// which must leave the text and the file as they are.
Fixture& F() {
    static Fixture f;
    return f;
}

void BM_RandomReads(benchmark::State& state) {
    Fixture& f = F();
    char buf[260];
    for (auto _ : state) {
        std::size_t found = 0;
        // The default is empty and the values written are not, so a length above 0 means that the
        // key was found.
        for (const auto& [section, key] : f.probes)
            found += GetPrivateProfileStringA(section.c_str(), key.c_str(), "", buf, sizeof buf, "C:\\bench.ini") > 0;
        if (found != f.probes.size()) state.SkipWithError("a key was not found");
    }
    state.SetItemsProcessed(state.iterations() * kReads);
    state.counters["file_bytes"] = static_cast<double>(f.text.size());
}
BENCHMARK(BM_RandomReads)->Unit(benchmark::kMillisecond);

void BM_ParseOurs(benchmark::State& state) {
    Fixture& f = F();
    for (auto _ : state) {
        auto layout = velt::profile::ParseProfile(f.text);
        benchmark::DoNotOptimize(layout.keys.data());
    }
    state.SetBytesProcessed(state.iterations() * f.text.size());
}
BENCHMARK(BM_ParseOurs)->Unit(benchmark::kMillisecond);

// Parse and the index that the reads use: what a cache miss costs.
void BM_ParseOursIndexed(benchmark::State& state) {
    Fixture& f = F();
    for (auto _ : state) {
        velt::profile::ProfileDocument doc(f.text);
        benchmark::DoNotOptimize(doc.Layout().keys.data());
    }
    state.SetBytesProcessed(state.iterations() * f.text.size());
}
BENCHMARK(BM_ParseOursIndexed)->Unit(benchmark::kMillisecond);

// A non-zero return tells inih to go on. An entry adds 2, or 1 when its value is empty, so the
// value is read too.
int CountEntry(void* user, const char*, const char*, const char* value) {
    *static_cast<std::size_t*>(user) += 1 + (value[0] != 0);
    return 1;
}

// inih hands each pair to CountEntry and builds no layout, unlike the parse benchmarks above. All
// three count the bytes of the same text, so their throughputs compare.
void BM_ParseInih(benchmark::State& state) {
    Fixture& f = F();
    for (auto _ : state) {
        std::size_t entries = 0;
        if (ini_parse_string(f.text.c_str(), CountEntry, &entries) != 0) state.SkipWithError("inih failed");
        benchmark::DoNotOptimize(entries);
    }
    state.SetBytesProcessed(state.iterations() * f.text.size());
}
BENCHMARK(BM_ParseInih)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
