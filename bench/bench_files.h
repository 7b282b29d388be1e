// What the file benchmarks share: files read and written whole, helper
// programs run with their output thrown away, and a personality root of
// their own in a temporary directory.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/core/root.h"

extern char** environ;

namespace velt::bench {

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes bytes to path (replacing it), making its parents.
inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Runs a program (looked up on PATH) with its standard output thrown away;
// its exit status, or -1.
inline int RunQuiet(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline double Ms(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// A fresh personality root below base, named after the benchmark, with the
// built programs in bin; removed with it.
struct BenchRoot {
    std::string dir;
    BenchRoot(const std::filesystem::path& base, const std::string& name, const char* bin) {
        std::string tmpl = (base / (name + "-XXXXXX")).string();
        if (!mkdtemp(tmpl.data())) std::abort();
        dir = tmpl;
        setenv("VELTPAT_ROOT", dir.c_str(), 1);
        setenv("VELTPAT_BIN", bin, 1);
        velt::ResetPersonality();
        velt::EnsureRoot();
    }
    ~BenchRoot() { std::filesystem::remove_all(dir); }
    BenchRoot(const BenchRoot&) = delete;
    BenchRoot& operator=(const BenchRoot&) = delete;
    // Host path of a file under drive C:.
    std::string C(const std::string& relative) const { return dir + "/drive_c/" + relative; }
};

}  // namespace velt::bench
