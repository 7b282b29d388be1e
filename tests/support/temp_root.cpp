/*
 * Gives a test a root directory of its own, with small helpers for files and paths. MakeFreshRoot
 * creates the directory, keeps its path in g_current and exports it as VELTPAT_ROOT;
 * RemoveCurrentRoot deletes what g_current names. Only one root is remembered, so remove it before
 * making the next.
 */
#include "tests/support/temp_root.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/core/root.h"

namespace velt::test {

namespace fs = std::filesystem;

namespace {
std::string g_current;
}

std::string MakeFreshRoot() {
    // mkdtemp replaces the six X in place, so it needs this writable string.
    std::string tmpl = (fs::temp_directory_path() / "veltpat-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    g_current = tmpl;
    setenv("VELTPAT_ROOT", g_current.c_str(), 1);
    ResetPersonality();
    return g_current;
}

void RemoveCurrentRoot() {
    // Empty when no root was made or it is already removed: a second call does nothing.
    if (g_current.empty()) return;
    // Any value of the variable, even an empty one, keeps the directory on disk.
    if (!std::getenv("VELTPAT_KEEP_TEST_ROOT")) {
        std::error_code ec;
        // Read-only files and directories that a test made must not stop the clean-up.
        for (auto it = fs::recursive_directory_iterator(g_current, fs::directory_options::skip_permission_denied, ec);
             it != fs::recursive_directory_iterator(); it.increment(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add | fs::perm_options::nofollow, ec);
        fs::remove_all(g_current, ec);
    }
    g_current.clear();
}

std::string HostC(const std::string& relative) { return RootDir() + "/drive_c/" + relative; }

void WriteHostFile(const std::string& hostPath, const std::string& bytes) {
    fs::create_directories(fs::path(hostPath).parent_path());
    std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string ReadHostFile(const std::string& hostPath) {
    std::ifstream in(hostPath, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string BinDir() {
    const char* b = std::getenv("VELTPAT_BIN");
    return b ? b : "build/bin";
}

std::string SourceDir() {
    const char* s = std::getenv("VELTPAT_SOURCE");
    return s ? s : ".";
}

std::string NoiseBytes(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    // With seed 0 the + 1 starts x at 1 rather than 0, a state xorshift never leaves.
    unsigned x = seed * 2654435761u + 1;
    for (char& c : bytes) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        c = static_cast<char>(x >> 24);
    }
    return bytes;
}

}  // namespace velt::test
