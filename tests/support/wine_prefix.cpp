/*
 * Gives each WinePrefix a private copy of a shared template prefix. Make asks TemplatePrefix for
 * the template, which is built or reused under a file lock, and CopyTree copies it into the test's
 * root. Run starts every program used here and waits for it, with PrefixEnv choosing the prefix it
 * works on. The destructor uses dir_, set only after a complete copy, to end that prefix's
 * wineserver.
 */
#include "tests/support/wine_prefix.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/temp_root.h"

extern char** environ;

namespace velt::test {

namespace fs = std::filesystem;

namespace {

// Looks through PATH in order, and the first executable match wins. Empty entries are skipped, and
// no match gives an empty string.
std::string OnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        std::string candidate = dir + "/" + name;
        if (!dir.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

// Returns the exit status, or -1 when the pipe or the start failed or a signal ended the program.
// Output is appended to *output, not replaced; without it the program writes to the test's own
// stdout.
int Run(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv, std::string* output,
        bool quiet = false) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        bool replaced = false;
        // Compares only the names before '=', so an inherited WINEPREFIX=/a gives way to
        // WINEPREFIX=/b in extraEnv instead of both reaching the program.
        for (const auto& x : extraEnv) replaced = replaced || entry.substr(0, entry.find('=')) == x.substr(0, x.find('='));
        // No window of Wine's may appear on a display a test happens to have.
        if (!replaced && entry.rfind("DISPLAY=", 0) != 0) env.push_back(entry);
    }
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> args, envp;
    // These pointers lead into the strings of argv and env, so env must be complete by now: a
    // later push_back could move them.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    int pipeFds[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (quiet) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (output) {
        // O_CLOEXEC keeps both pipe ends out of the started program; the copy that dup2 makes as
        // its stdout stays open.
        if (::pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    }
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // Our write end must be closed before reading, or read would never report the end of the
    // output.
    if (output) {
        ::close(pipeFds[1]);
        if (rc == 0) {
            char buf[4096];
            ssize_t n;
            // Reads to the end before waitpid, because a program blocked on a full pipe would
            // never exit. The end comes once every process holding the write end has closed it,
            // including children that inherited it.
            while ((n = ::read(pipeFds[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
                if (n > 0) output->append(buf, static_cast<std::size_t>(n));
        }
        ::close(pipeFds[0]);
    }
    if (rc != 0) return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> PrefixEnv(const std::string& prefix) {
    return {"WINEPREFIX=" + prefix, "WINEDEBUG=-all"};
}

// Big files (Wine's own DLLs and programs, never written by a test) are
// linked; everything else is copied, so that a test's writes stay its own.
bool CopyTree(const fs::path& from, const fs::path& to, std::string* error) {
    std::error_code ec;
    std::string failed;
    fs::create_directories(to, ec);
    for (auto it = fs::recursive_directory_iterator(from, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const fs::path target = to / it->path().lexically_relative(from);
        // Does not follow links: a prefix holds some in dosdevices, such as z: to the host's root,
        // and they must stay links.
        const auto status = it->symlink_status();
        if (fs::is_symlink(status)) {
            fs::copy_symlink(it->path(), target, ec);
        } else if (fs::is_directory(status)) {
            fs::create_directory(target, it->path(), ec);
        } else if (it->file_size() >= 64 * 1024 && it->path().extension() != ".reg") {
            // Reached from 65536 bytes up. Registry files (.reg) are copied at any size, since
            // Wine writes them and a link would carry one test's changes into the template.
            fs::create_hard_link(it->path(), target, ec);
            // A hard link cannot cross file systems; the copy then sets ec anew, so its success
            // clears the link's error.
            if (ec) fs::copy_file(it->path(), target, ec);
        } else {
            fs::copy_file(it->path(), target, ec);
        }
        // Leaves before the loop's increment, which would overwrite ec and lose the error.
        if (ec) {
            failed = target.string();
            break;
        }
    }
    // The name in parentheses is empty when walking the tree failed rather than copying an entry.
    if (ec && error) *error = "copy of the Wine prefix failed: " + ec.message() + " (" + failed + ")";
    return !ec;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The template for this user and this Wine, made once.
bool TemplatePrefix(std::string& dir, std::string* error) {
    std::string version;
    if (Run({WineProgram(), "--version"}, {"WINEDEBUG=-all"}, &version) != 0) {
        if (error) *error = "wine --version failed";
        return false;
    }
    std::error_code ec;
    // Nothing of the build goes into it: every build of this user shares it.
    char name[64];
    std::snprintf(name, sizeof name, "veltpat-wine-%u", static_cast<unsigned>(::getuid()));
    const fs::path base = fs::temp_directory_path() / name;
    dir = (base / "prefix").string();
    fs::create_directories(base, ec);
    // The lock belongs to the open file, so a wineserver that inherited the descriptor would go on
    // holding it after our close; O_CLOEXEC prevents that.
    int lock = ::open((base / "lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0) {
        if (error) *error = "cannot lock " + base.string();
        return false;
    }
    // Blocks while another test process builds the template; a signal only restarts the wait.
    while (::flock(lock, LOCK_EX) != 0 && errno == EINTR) {
    }
    // The version file is written last, so a build that was cut short has no matching version and
    // is made again. Another Wine version leads to a rebuild too.
    bool ok = ReadFile((base / "version").string()) == version && fs::exists(dir + "/system.reg");
    if (!ok) {
        fs::remove_all(dir, ec);
        fs::remove(base / "version", ec);
        // Without Mono and Gecko a prefix takes a few seconds and needs no display.
        std::vector<std::string> env = PrefixEnv(dir);
        env.push_back("WINEDLLOVERRIDES=mscoree,mshtml=");
        int rc = Run({OnPath("wineboot"), "-i"}, env, nullptr);
        // The wineserver saves the registry when it ends, so wait for it before checking the .reg
        // files and before anyone copies them.
        Run({OnPath("wineserver"), "-w"}, PrefixEnv(dir), nullptr);
        ok = rc == 0 && fs::exists(dir + "/system.reg") && fs::exists(dir + "/user.reg");
        if (ok) {
            std::ofstream(base / "version") << version;
        } else if (error) {
            *error = "wineboot -i failed with status " + std::to_string(rc);
        }
    }
    ::close(lock);
    return ok;
}

}  // namespace

std::string WineProgram() { return OnPath("wine"); }

std::string WindowsTestProgram(const std::string& name) {
    const char* dir = std::getenv("VELTPAT_WINE_PROGRAMS");
    std::string path = std::string(dir ? dir : "") + "/" + name;
    // Empty both when the variable is unset and when the file does not exist.
    return dir && fs::exists(path) ? path : std::string();
}

std::string WineTestsUnavailable() {
    if (WineProgram().empty()) return "Wine is not installed";
    // probe.exe stands for the whole set; the other programs are not checked.
    if (WindowsTestProgram("probe.exe").empty()) return "the Windows test programs were not built (no MinGW)";
    return {};
}

int RunInPrefix(const std::string& prefix, const std::vector<std::string>& argv, std::string* output) {
    return Run(argv, PrefixEnv(prefix), output);
}

bool WinePrefix::Make(std::string* error) {
    if (WineProgram().empty()) {
        if (error) *error = "Wine is not installed";
        return false;
    }
    std::string from;
    if (!TemplatePrefix(from, error)) return false;
    // Inside the test's temporary root, so that the test main removes it.
    const char* root = std::getenv("VELTPAT_ROOT");
    // An unset or empty VELTPAT_ROOT falls back to the temporary directory, where the test main's
    // clean-up does not reach.
    std::string tmpl = std::string(root && *root ? root : fs::temp_directory_path().c_str()) + "/wineprefix-XXXXXX";
    if (!mkdtemp(tmpl.data())) {
        if (error) *error = std::string("mkdtemp: ") + std::strerror(errno);
        return false;
    }
    if (!CopyTree(from, tmpl, error)) return false;
    // Set only now, so after a failed copy the destructor has no wineserver to end.
    dir_ = tmpl;
    // Wine's debug lines would bury the test's output.
    setenv("WINEDEBUG", "-all", 1);
    // The utility's own files for a prefix stay in the test's root too.
    setenv("XDG_STATE_HOME", (fs::path(tmpl).parent_path() / "state").c_str(), 1);
    return true;
}

WinePrefix::~WinePrefix() {
    // Must run while the prefix directory still exists, so the object has to go before the test's
    // root is removed.
    if (!dir_.empty()) Run({OnPath("wineserver"), "-k"}, PrefixEnv(dir_), nullptr, true);
}

// Puts the wine program in front: {"game.exe", "log"} runs as wine game.exe log. The result is
// that of RunInPrefix.
int WinePrefix::Wine(const std::vector<std::string>& args, std::string* output) const {
    std::vector<std::string> argv{WineProgram()};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunInPrefix(dir_, argv, output);
}

void WinePrefix::WaitForServer() const { Run({OnPath("wineserver"), "-w"}, PrefixEnv(dir_), nullptr); }

}  // namespace velt::test
