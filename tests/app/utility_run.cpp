/*
 * Starts a program as a child process and collects what it leaves behind. The parent forks; the
 * child sets its limits, directory and environment and execs, while the parent polls for its end
 * until a deadline. The two share a pair of log files, named to the child through environment
 * variables and read by the parent after the child is reaped.
 */
#include "tests/app/utility_run.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/support/temp_root.h"

namespace velt::test {

UtilityRun RunUtility(const std::vector<std::string>& args, const std::string& hostCwd,
                      const std::map<std::string, std::string>& env, int timeoutMs) {
    namespace fs = std::filesystem;
    // Calls in one process share this directory, so they must not overlap.
    std::string logs = fs::temp_directory_path() / ("veltpat-run-" + std::to_string(getpid()));
    fs::create_directories(logs);
    std::string boxes = logs + "/boxes.log";
    std::string help = logs + "/help.log";
    fs::remove(boxes);
    fs::remove(help);

    std::string program = fs::absolute(BinDir() + "/VELTPat.exe").string();
    std::vector<std::string> argvStrings{program};
    argvStrings.insert(argvStrings.end(), args.begin(), args.end());

    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // A parent that died before prctl sends no signal; its changed id shows that.
        if (getppid() != parent) _exit(127);
        // Its own group, numbered like the child, lets the timeout reach descendants too.
        setpgid(0, 0);
        // Core dumps allowed, as on many desktops: the utility turns them off itself.
        rlimit core{};
        if (getrlimit(RLIMIT_CORE, &core) == 0) {
            core.rlim_cur = core.rlim_max;
            setrlimit(RLIMIT_CORE, &core);
        }
        if (chdir(hostCwd.c_str()) != 0) _exit(126);
        setenv("VELTPAT_MESSAGEBOX_LOG", boxes.c_str(), 1);
        setenv("VELTPAT_HELP_LOG", help.c_str(), 1);
        // Overwrite 0 keeps an inherited platform; the caller's env, applied next, overrides both.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        for (const auto& [k, v] : env) {
            if (v.empty())
                unsetenv(k.c_str());
            else
                setenv(k.c_str(), v.c_str(), 1);
        }
        std::vector<char*> argv;
        for (auto& a : argvStrings) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }

    UtilityRun run;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    for (;;) {
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            // Death by SIGKILL (9) gives 128 + 9 = 137.
            run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(-pid, SIGKILL);
            // Reaps the killed child, so no zombie remains.
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    run.boxes = ReadHostFile(boxes);
    run.help = ReadHostFile(help);
    fs::remove_all(logs);
    return run;
}

}  // namespace velt::test
