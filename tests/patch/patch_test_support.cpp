/*
 * These helpers give patch tests their inputs and let them watch the results. They place fixture
 * DLLs and a small program in the test root, run the built tools to make keys, archives and
 * signatures, and poll the host for files and processes. UseSigningKey has to run before
 * MkpatchSigned and SignArchive, because it sets the key path that both read from one shared
 * static. LogCapture, MessageBoxRecorder and FileHolder each undo their effect in the destructor,
 * so their scope bounds it.
 */
#include "tests/patch/patch_test_support.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "common/diagnostic_log.h"
#include "common/settings.h"
#include "platform/core/root.h"
#include "platform/registry/registry.h"
#include "platform/files/files.h"
#include "tests/support/temp_root.h"

extern char** environ;

namespace velt::test {

namespace fs = std::filesystem;

namespace {

// Polls every 5 ms for up to 20 seconds and returns as soon as the condition holds. The steady
// clock keeps a change of wall time from moving the deadline.
template <class Done>
bool Eventually(Done done) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // One last try, in case the condition came true during the final sleep.
    return done();
}

std::string TestProgramDir() { return BinDir() + "/../tests/bin"; }

}  // namespace

std::string PatchFixture(const std::string& name) { return std::string(VELT_PATCH_FIXTURES) + "/" + name; }

std::string DllBytes(const std::string& dll, const std::string& trailer) {
    return ReadHostFile(PatchFixture(dll)) + trailer;
}

void PlaceDll(const std::string& hostPath, const std::string& dll, const std::string& trailer) {
    WriteHostFile(hostPath, DllBytes(dll, trailer));
}

LogCapture::LogCapture() {
    SetCurrentDirectoryA("C:\\");
    host_ = HostC("VELTPatch.log");
    // The path is the same for each capture, so emptying it first keeps an earlier test's lines
    // out of Text().
    WriteHostFile(host_, "");
    LogStartup();
}

LogCapture::~LogCapture() { LogShutdown(); }

std::string LogCapture::Text() const {
    std::string text = ReadHostFile(host_);
    const std::string header = "VELT Patch log:\r\n";
    // With position 0, rfind matches only at the start, so the same words further down stay in the
    // text.
    if (text.rfind(header, 0) == 0) text.erase(0, header.size());
    std::string out;
    // Drops a carriage return only when a newline follows: "a\r\nb\rc" becomes "a\nb\rc".
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    return out;
}

MessageBoxRecorder::MessageBoxRecorder() {
    // The responder holds this object's address until the destructor clears it. Each box is
    // recorded and answered with OK.
    velt::ui::SetMessageBoxResponder([this](const velt::ui::MessageBoxCall& call) {
        calls_.push_back(call);
        return IDOK;
    });
}

MessageBoxRecorder::~MessageBoxRecorder() { velt::ui::SetMessageBoxResponder({}); }

void PlaceProgram(const std::string& hostPath) {
    fs::create_directories(fs::path(hostPath).parent_path());
    fs::copy_file(TestProgramDir() + "/patch_program", hostPath, fs::copy_options::overwrite_existing);
    // Windows knows no execute bit; the personality adds it when it starts one.
    ::chmod(hostPath.c_str(), 0644);
}

// Gives one pid per line, in file order; atol stops at the blank, so "412 /S x" yields 412. A file
// that can't be opened gives an empty list.
std::vector<pid_t> MarkedPids(const std::string& markHost) {
    std::vector<pid_t> pids;
    std::ifstream in(markHost);
    std::string line;
    while (std::getline(in, line)) pids.push_back(static_cast<pid_t>(std::atol(line.c_str())));
    return pids;
}

// Reads the first line only: "412 /S x" gives "/S x". A missing file and a start without arguments
// both give an empty string.
std::string MarkedArguments(const std::string& markHost) {
    std::ifstream in(markHost);
    std::string line;
    std::getline(in, line);
    auto blank = line.find(' ');
    return blank == std::string::npos ? std::string() : line.substr(blank + 1);
}

void KillProgramsInRoot() {
    std::error_code ec;
    // The exe links in /proc are resolved paths, so the root must be resolved too. The closing
    // slash keeps root "/tmp/a" from matching a program under "/tmp/ab".
    const std::string root = fs::canonical(std::getenv("VELTPAT_ROOT"), ec).string() + "/";
    if (ec) return;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string exe = fs::read_symlink(entry.path() / "exe", ec).string();
        // The link can't be read if the process has just ended or belongs to another user; such
        // entries are skipped.
        if (ec || exe.rfind(root, 0) != 0) continue;
        ::kill(static_cast<pid_t>(std::atol(name.c_str())), SIGKILL);
    }
}

bool ProcessEnded(pid_t pid) {
    return Eventually([pid] {
        // Plain reads: a process reaped between the open and the read makes
        // the read fail with ESRCH, which a stream would throw.
        const int fd = ::open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return true;
        char buffer[1024];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        ::close(fd);
        if (n <= 0) return true;
        const std::string all(buffer, static_cast<size_t>(n));
        // The program name stands in parentheses and may itself contain blanks or ")", so the last
        // ")" is the one that counts. In "412 (sleep) Z 1" the state is two characters after it. A
        // zombie counts as ended, since its parent may not have reaped it yet.
        auto close = all.rfind(')');
        return close != std::string::npos && close + 2 < all.size() && all[close + 2] == 'Z';
    });
}

bool WaitForFile(const std::string& host) {
    return Eventually([&] {
        struct stat st;
        return ::stat(host.c_str(), &st) == 0;
    });
}

// Holds the file through a child process, either as the standard input of a sleep or by running
// the file itself as a program.
FileHolder::FileHolder(const std::string& hostPath, How how) : host_(hostPath) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    std::string program = "/bin/sleep";
    if (how == How::Open)
        posix_spawn_file_actions_addopen(&actions, 0, hostPath.c_str(), O_RDONLY, 0);
    else {
        ::chmod(hostPath.c_str(), 0755);
        program = hostPath;
    }
    char arg0[] = "holder", arg1[] = "60";
    char* argv[] = {arg0, arg1, nullptr};
    // With -1 stored, Holding() reports false at once and Release() does nothing.
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
}

FileHolder::~FileHolder() { Release(); }

bool FileHolder::Holding() const {
    return pid_ > 0 && Eventually([this] { return velt::IsHostFileInUse(host_); });
}

void FileHolder::Release() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    // Waiting reaps the child, so its hold on the file is gone when Release() returns. Resetting
    // the pid then makes a second call, such as the destructor's, harmless.
    int status;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
}

namespace {
std::string& KeyFile() {
    static std::string file;
    return file;
}
}  // namespace

void UseSigningKey() {
    const std::string dir = velt::RootDir();
    KeyFile() = dir + "/publisher.key";
    const std::string command =
        "'" + BinDir() + "/mkpatch' --make-key '" + KeyFile() + "' '" + dir + "/publisher.pub' >/dev/null";
    // A failed ASSERT leaves only this helper; the calling test runs on unless it checks for the
    // failure itself.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::string key = ReadHostFile(dir + "/publisher.pub");
    while (!key.empty() && key.back() == '\n') key.pop_back();
    HKEY settings = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kUpdateSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &settings, nullptr),
              ERROR_SUCCESS);
    // The size of a REG_SZ value includes the terminating null, hence the extra byte.
    RegSetValueExA(settings, "SigningKey", 0, REG_SZ, reinterpret_cast<const BYTE*>(key.c_str()),
                   static_cast<DWORD>(key.size() + 1));
    RegCloseKey(settings);
}

// Returns the raw status from std::system: 0 means success, but an exit code of 1 arrives as 256.
int MkpatchSigned(const std::string& sourceDir, const std::string& archive) {
    const std::string command = "'" + BinDir() + "/mkpatch' --sign '" + KeyFile() + "' '" + sourceDir + "' '" +
                                archive + "' >/dev/null";
    return std::system(command.c_str());
}

void SignArchive(const std::string& hostArchive) {
    const std::string command = "'" + BinDir() + "/veltkey' sign '" + KeyFile() + "' '" + hostArchive + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

// Blocks until the program ends and gives its decoded exit code, or -1 if the shell did not exit
// normally.
int RunVeltboot() {
    std::string command = "'" + BinDir() + "/veltboot' >/dev/null 2>&1";
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace velt::test
