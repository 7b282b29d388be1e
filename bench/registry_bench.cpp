// 10,000 registry reads and 1,000 writes on a root of its own: value reads
// through an open key, the product reader's open-read-close, enumeration of
// the Setup key, and single-value writes (each one transaction). Then
// enumeration of a key with 100,000 subkeys: a step at index 10,000 beside
// one at index 90,000 (the ratio should stay near 1), a step on a new handle
// each time (no cursor: it grows with the index), and a whole walk.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/core/root.h"
#include "platform/registry/reg_transfer.h"
#include "platform/registry/registry.h"

namespace {

constexpr int kReads = 10000;
constexpr int kWrites = 1000;
constexpr int kProducts = 100;

const char kSetup[] = "SOFTWARE\\KestroWorks\\Setup";

std::string Product(int i) { return "Game" + std::to_string(i); }

struct Fixture {
    std::string root;

    Fixture() {
        char tmpl[] = "/tmp/veltpat-bench-XXXXXX";
        root = mkdtemp(tmpl);
        setenv("VELTPAT_ROOT", root.c_str(), 1);
        velt::ResetPersonality();
        for (int i = 0; i < kProducts; ++i) {
            HKEY key;
            std::string path = std::string(kSetup) + "\\" + Product(i);
            RegCreateKeyA(HKEY_LOCAL_MACHINE, path.c_str(), &key);
            std::string name = "Game number " + std::to_string(i);
            std::string dir = "C:\\KESTRO\\" + Product(i);
            RegSetValueExA(key, "Full Name", 0, REG_SZ, reinterpret_cast<const BYTE*>(name.c_str()),
                           static_cast<DWORD>(name.size() + 1));
            RegSetValueExA(key, "Directory", 0, REG_SZ, reinterpret_cast<const BYTE*>(dir.c_str()),
                           static_cast<DWORD>(dir.size() + 1));
            RegCloseKey(key);
        }
    }
    ~Fixture() {
        velt::ResetPersonality();
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
};

Fixture& Shared() {
    static Fixture f;
    return f;
}

void BM_QueryValue(benchmark::State& state) {
    Shared();
    HKEY key;
    RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\KestroWorks\\VELTPatch", 0, KEY_READ, &key);
    const char* names[] = {"UpdateServer", "UpdateUser", "UpdatePort", "PassiveFtp"};
    std::size_t i = 0;
    for (auto _ : state) {
        char buf[260];
        DWORD n = sizeof buf;
        if (RegQueryValueExA(key, names[i++ % 4], nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &n))
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(buf);
    }
    RegCloseKey(key);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_QueryValue)->Iterations(kReads)->Unit(benchmark::kMicrosecond);

// What the product reader does per product: open, two reads, close.
void BM_OpenReadClose(benchmark::State& state) {
    Shared();
    std::mt19937 rng(7);
    for (auto _ : state) {
        std::string path = std::string(kSetup) + "\\" + Product(static_cast<int>(rng() % kProducts));
        HKEY key;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key)) state.SkipWithError("open failed");
        char buf[260];
        DWORD n = sizeof buf;
        RegQueryValueExA(key, "Full Name", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &n);
        n = sizeof buf;
        RegQueryValueExA(key, "Directory", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &n);
        RegCloseKey(key);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OpenReadClose)->Iterations(kReads)->Unit(benchmark::kMicrosecond);

// The product search's walk over the Setup key, 100 subkeys per iteration.
void BM_EnumerateSetup(benchmark::State& state) {
    Shared();
    HKEY key;
    RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSetup, 0, KEY_READ, &key);
    for (auto _ : state) {
        char name[60];
        DWORD i = 0;
        for (;; ++i) {
            DWORD n = sizeof name;
            if (RegEnumKeyExA(key, i, name, &n, nullptr, nullptr, nullptr, nullptr)) break;
        }
        if (i != kProducts) state.SkipWithError("wrong count");
    }
    RegCloseKey(key);
}
BENCHMARK(BM_EnumerateSetup)->Iterations(100)->Unit(benchmark::kMicrosecond);

// The banner's use record: one string value per call, each committed.
void BM_SetValue(benchmark::State& state) {
    Shared();
    HKEY key;
    RegCreateKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\KestroWorks\\AdBanner\\Images", &key);
    int i = 0;
    for (auto _ : state) {
        std::string name = "C:\\WINDOWS\\kwocache\\picture" + std::to_string(i++ % 200) + ".jpg";
        const char when[] = "03/14/1998 12:00:00";
        if (RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(when), 19))
            state.SkipWithError("write failed");
    }
    RegCloseKey(key);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SetValue)->Iterations(kWrites)->Unit(benchmark::kMicrosecond);

constexpr int kBigKeys = 100000;
const char kBig[] = "SOFTWARE\\Big";

// The subkeys come in one import, one transaction.
void MakeBigKey() {
    static bool made = false;
    if (made) return;
    made = true;
    Shared();
    std::string text = "REGEDIT4\r\n";
    char name[32];
    for (int i = 0; i < kBigKeys; ++i) {
        std::snprintf(name, sizeof name, "Key%06d", i);
        text += "[HKEY_LOCAL_MACHINE\\" + std::string(kBig) + "\\" + name + "]\r\n";
    }
    std::string error;
    if (!velt::ImportRegText(text, error)) std::fprintf(stderr, "import failed: %s\n", error.c_str());
}

HKEY OpenBig() {
    HKEY key = nullptr;
    RegOpenKeyExA(HKEY_LOCAL_MACHINE, kBig, 0, KEY_READ, &key);
    return key;
}

bool EnumAt(HKEY key, DWORD index) {
    char name[32];
    DWORD n = sizeof name;
    return RegEnumKeyExA(key, index, name, &n, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

// Microseconds per step over count steps from index base on one handle
// (the first step, which positions the cursor, is not counted).
double StepMicros(HKEY key, DWORD base, int count) {
    EnumAt(key, base);
    auto start = std::chrono::steady_clock::now();
    for (int i = 1; i <= count; ++i) EnumAt(key, base + i);
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / count;
}

void BM_EnumKeyStep(benchmark::State& state) {
    MakeBigKey();
    HKEY key = OpenBig();
    DWORD base = static_cast<DWORD>(state.range(0));
    EnumAt(key, base);
    DWORD index = base;
    for (auto _ : state) {
        if (!EnumAt(key, ++index)) state.SkipWithError("enumeration ended");
    }
    RegCloseKey(key);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EnumKeyStep)->Arg(10000)->Arg(90000)->Iterations(5000)->Unit(benchmark::kMicrosecond);

// The reference: both positions measured in this one run, and their ratio.
void BM_EnumKeyStepRatio(benchmark::State& state) {
    MakeBigKey();
    HKEY key = OpenBig();
    double near = 0, far = 0;
    for (auto _ : state) {
        near = StepMicros(key, 10000, 2000);
        far = StepMicros(key, 90000, 2000);
    }
    RegCloseKey(key);
    state.counters["us_at_10000"] = near;
    state.counters["us_at_90000"] = far;
    state.counters["ratio"] = far / near;
}
BENCHMARK(BM_EnumKeyStepRatio)->Iterations(3)->Unit(benchmark::kMillisecond);

// Without a cursor: a new handle for every call counts up from the first.
void BM_EnumKeyNewHandle(benchmark::State& state) {
    MakeBigKey();
    DWORD index = static_cast<DWORD>(state.range(0));
    for (auto _ : state) {
        HKEY key = OpenBig();
        if (!EnumAt(key, index)) state.SkipWithError("enumeration ended");
        RegCloseKey(key);
    }
}
BENCHMARK(BM_EnumKeyNewHandle)->Arg(10000)->Arg(90000)->Iterations(20)->Unit(benchmark::kMicrosecond);

void BM_EnumKeyFullWalk(benchmark::State& state) {
    MakeBigKey();
    for (auto _ : state) {
        HKEY key = OpenBig();
        DWORD i = 0;
        while (EnumAt(key, i)) ++i;
        RegCloseKey(key);
        if (i != kBigKeys) state.SkipWithError("wrong count");
    }
    state.SetItemsProcessed(state.iterations() * kBigKeys);
}
BENCHMARK(BM_EnumKeyFullWalk)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
