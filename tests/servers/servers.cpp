/*
 * Runs the servers that network tests talk to, each as a child process with a work directory for
 * its logs. The FTP and HTTP servers are Python scripts that report their port on standard output,
 * while vsftpd is given a port and watched through /proc until it listens there. Their Start
 * methods build a command line and hand it to ServerProcess::Start, which returns once a port is
 * known or the start has failed. The log methods read the files anew at each call, so they show
 * what has been written up to then.
 */
#include "tests/servers/servers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>
#include <vector>

namespace velt::test {

namespace {

namespace fs = std::filesystem;

// A full path is needed because ServerProcess::Start uses execv, which does not search PATH.
constexpr const char* kPython = "/usr/bin/python3";  // the one with pyftpdlib

// The environment variable wins over the directory fixed at build time, and an empty value counts
// as unset. With "/src" the result is "/src/tests/servers".
std::string ServersDir() {
    const char* source = std::getenv("VELTPAT_SOURCE");
    return source && *source ? std::string(source) + "/tests/servers" : std::string(VELTPAT_SERVERS_DIR);
}

// A missing file gives an empty list, not an error. A last line without a newline is returned too,
// so a line the server is still writing can come back cut.
std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool CanConnect(int port) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(s);
    return ok;
}

// Binding with port 0 lets the system choose, and getsockname reads the choice back. The socket is
// closed before returning, so the number is a candidate and not a reservation.
int FreePort() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    close(s);
    return ntohs(a.sin_port);
}

// True when the process itself holds a socket that listens on this
// loopback port: a connection alone could reach whoever took the port.
bool ListensOn(pid_t pid, int port) {
    std::ifstream tcp("/proc/net/tcp");
    std::string line;
    std::getline(tcp, line);  // the header
    char wanted[32];
    std::snprintf(wanted, sizeof wanted, "0100007F:%04X", port);
    std::vector<std::string> sockets;
    while (std::getline(tcp, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
        // The inode is the tenth field. The two queue sizes are joined by a colon and so are the
        // timer values, so each pair is read as one word.
        fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
        // State 0A is LISTEN. The text built here is what the link of a socket's descriptor in
        // /proc reads, so the two can be compared directly below.
        if (local == wanted && state == "0A") sockets.push_back("socket:[" + inode + "]");
    }
    if (sockets.empty()) return false;
    std::error_code ec;
    // If the process has ended, the error code is set and the loop has no entries, which gives
    // false. A descriptor that closes during the loop fails in read_symlink and is passed over by
    // the check of ec.
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        const std::string target = fs::read_symlink(fd.path(), ec).string();
        for (const auto& s : sockets)
            if (!ec && target == s) return true;
    }
    return false;
}

// Returns the exit code, 127 when the program could not be run, or -1 when a signal ended it. The
// program is looked up in PATH, and its output is discarded.
int RunQuietly(const std::vector<std::string>& argv) {
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // _exit leaves without running the exit handlers or flushing the stdio buffers that the
        // child copied from the test process.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

WorkDir::~WorkDir() {
    std::error_code ec;
    // An empty path means that no directory was made. The error code form keeps a failed removal
    // from throwing out of the destructor.
    if (!path_.empty()) fs::remove_all(path_, ec);
}

std::string MakeTempDir(const std::string& prefix) {
    std::string pattern = (fs::temp_directory_path() / (prefix + "XXXXXX")).string();
    // mkdtemp replaces the six X in place and creates the directory, so pattern holds the real
    // path afterwards. An empty string means failure.
    if (!mkdtemp(pattern.data())) return {};
    return pattern;
}

void BypassProxyForLoopback() {
    for (const char* name : {"no_proxy", "NO_PROXY"}) {
        const char* old = std::getenv(name);
        std::string value = "127.0.0.1,localhost,::1";
        if (old && *old) value = std::string(old) + "," + value;
        setenv(name, value.c_str(), 1);
    }
}

// With portOnStdout the child chooses its port and prints it, and knownPort is not used. Otherwise
// the child has to listen on knownPort. Either wait lasts up to 30 seconds, and after a false
// result error_ tells why.
bool ServerProcess::Start(const std::vector<std::string>& argv, const std::string& stderrPath, bool portOnStdout,
                          int knownPort) {
    // Ends a server left from an earlier call. Stop also resets port_, so the check near the end
    // does not take the old number for the new server's.
    Stop();
    exitedEarly_ = false;
    BypassProxyForLoopback();
    int fds[2];
    if (pipe(fds) != 0) {
        error_ = "pipe failed";
        return false;
    }
    pid_ = fork();
    if (pid_ == 0) {
        // The child leads a process group of its own. Stop can then signal the whole group, with
        // any processes the server has started, without hitting the test process.
        setpgid(0, 0);
        dup2(fds[1], 1);
        // Appending keeps the messages of earlier starts, which matters when vsftpd is tried
        // several times with the same file.
        int err = open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (err >= 0) dup2(err, 2);
        close(fds[0]);
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    // The parent must give up its copy of the write end, or the read below could not see the end
    // of the stream when the child dies.
    close(fds[1]);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    if (portOnStdout) {
        std::string line;
        // The number may arrive in pieces, so reading goes on until the newline. The 200 ms limit
        // of poll makes the loop look at the deadline again even when the child stays silent.
        while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd p{fds[0], POLLIN, 0};
            if (poll(&p, 1, 200) <= 0) continue;
            char buf[64];
            ssize_t n = read(fds[0], buf, sizeof buf);
            if (n <= 0) break;
            line.append(buf, static_cast<size_t>(n));
        }
        // "2121\n" gives 2121. If the child ended without printing anything, the result is 0,
        // which counts as a failed start below.
        port_ = std::atoi(line.c_str());
    } else {
        while (!ListensOn(pid_, knownPort) && std::chrono::steady_clock::now() < deadline) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                // The child has been reaped and its number may be given to another process, so
                // pid_ is cleared to keep Stop from signalling it. The flag tells
                // VsftpdServer::Start that new ports are worth a try.
                pid_ = -1;
                exitedEarly_ = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Checked once more because the loop also ends on the deadline or an early exit. The
        // connection is tried last, when the listener is known to be this child.
        if (pid_ > 0 && ListensOn(pid_, knownPort) && CanConnect(knownPort)) port_ = knownPort;
    }
    close(fds[0]);
    if (port_ <= 0) {
        // Read before the caller can remove the work directory. As the file is appended to, the
        // text may include messages from earlier starts.
        std::ifstream in(stderrPath);
        std::stringstream text;
        text << in.rdbuf();
        error_ = "server did not start: " + text.str();
        Stop();
        return false;
    }
    return true;
}

// Asks the group to end, waits up to 100 times 20 ms, about two seconds, and then kills it.
// Without a running child it does nothing, so it may be called repeatedly.
void ServerProcess::Stop() {
    if (pid_ <= 0) return;
    kill(-pid_, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            port_ = 0;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(-pid_, SIGKILL);
    // This wait can block without a limit because SIGKILL cannot be caught or ignored. It also
    // reaps the child, so no zombie remains.
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    port_ = 0;
}

bool FtpServer::Start() {
    // A second Start keeps the directory, so the log stays at the same path for the methods that
    // read it.
    if (workDir_.empty()) workDir_.Make("veltftp");
    // Port 0 leaves the choice to the script, and the true passed to process_.Start below makes
    // that call wait for the printed number. The options that follow are added only when they are
    // set.
    std::vector<std::string> argv{kPython, ServersDir() + "/ftp_server.py", "--root", options_.root, "--port", "0",
                                  "--user", options_.user, "--password", options_.password,
                                  "--log", workDir_.Path() + "/commands.log"};
    if (!options_.certFile.empty()) {
        argv.insert(argv.end(), {"--tls", options_.certFile, options_.keyFile});
    }
    if (!options_.script.empty()) argv.insert(argv.end(), {"--script", options_.script});
    if (!options_.anonymousRoot.empty()) argv.insert(argv.end(), {"--anonymous", options_.anonymousRoot});
    return process_.Start(argv, workDir_.Path() + "/stderr.log", true, 0);
}

std::vector<std::string> FtpServer::LogLines() const { return ReadLines(workDir_.Path() + "/commands.log"); }

// Looks once and does not wait, so a line that the server writes a moment later is missed.
bool FtpServer::LogContains(const std::string& text) const {
    for (auto& line : LogLines())
        if (line.find(text) != std::string::npos) return true;
    return false;
}

std::string FtpServer::ServerErrors() const {
    std::string out;
    for (auto& line : ReadLines(workDir_.Path() + "/stderr.log")) out += line + "\n";
    return out;
}

bool HttpServer::Start() {
    if (workDir_.empty()) workDir_.Make("velthttp");
    std::vector<std::string> argv{kPython, ServersDir() + "/http_server.py", "--root", options_.root, "--port", "0",
                                  "--log", workDir_.Path() + "/requests.log"};
    if (options_.delaySeconds > 0) argv.insert(argv.end(), {"--delay", std::to_string(options_.delaySeconds)});
    if (!options_.script.empty()) argv.insert(argv.end(), {"--script", options_.script});
    if (!options_.certFile.empty()) argv.insert(argv.end(), {"--tls", options_.certFile, options_.keyFile});
    return process_.Start(argv, workDir_.Path() + "/stderr.log", true, 0);
}

std::vector<std::string> HttpServer::LogLines() const { return ReadLines(workDir_.Path() + "/requests.log"); }

// Returns the first reason why vsftpd cannot run here, or an empty string when all four conditions
// hold.
std::string VsftpdServer::Unavailable() {
    if (access("/usr/sbin/vsftpd", X_OK) != 0) return "vsftpd is not installed";
    if (geteuid() != 0) return "vsftpd needs root rights";
    if (!getpwnam("ftp")) return "the user ftp is missing";
    if (!fs::is_directory("/var/run/vsftpd/empty")) return "/var/run/vsftpd/empty is missing";
    return {};
}

bool VsftpdServer::Start() {
    if (workDir_.empty()) workDir_.Make("veltvsftpd");
    // The anonymous user reads the files after vsftpd drops its rights.
    for (auto& entry : fs::recursive_directory_iterator(root_))
        chmod(entry.path().c_str(), entry.is_directory() ? 0755 : 0644);
    // The iterator above gives what lies below the root but not the root itself, which needs its
    // own call.
    chmod(root_.c_str(), 0755);
    std::ifstream in(ServersDir() + "/vsftpd.conf.in");
    std::stringstream text;
    text << in.rdbuf();
    std::string conf = text.str();
    // A free port is released before vsftpd binds it, and someone else may
    // take it meanwhile: vsftpd then ends at once, and new ports are tried.
    for (int attempt = 0; attempt < 10; ++attempt) {
        // Filling in the values uses up the placeholders, so each attempt starts from a new copy
        // of the template.
        std::string filled = conf;
        const int port = FreePort();
        const int pasv = FreePort();
        auto replace = [&filled](const std::string& key, const std::string& value) {
            // Repeats until the key is gone, so a key may occur several times in the template. A
            // value must not contain its own key, or the loop would not end.
            for (size_t pos; (pos = filled.find(key)) != std::string::npos;) filled.replace(pos, key.size(), value);
        };
        replace("@PORT@", std::to_string(port));
        replace("@ROOT@", root_);
        replace("@PASV_MIN@", std::to_string(pasv));
        // The passive range has 21 ports: a start of 40000 gives 40000 to 40020. FreePort has
        // tried the first of them alone.
        replace("@PASV_MAX@", std::to_string(pasv + 20));
        replace("@LOG@", workDir_.Path() + "/vsftpd.log");
        replace("@RATE@", std::to_string(bytesPerSecond_));
        replace("@SSL@", "NO");
        replace("@SSL_LINES@", "");
        const std::string confPath = workDir_.Path() + "/vsftpd.conf";
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before vsftpd reads it.
        std::ofstream(confPath) << filled;
        if (process_.Start({"/usr/sbin/vsftpd", confPath}, workDir_.Path() + "/stderr.log", false, port)) return true;
        // Only an early exit points to a lost port. After a timeout another attempt could cost 30
        // more seconds, so the start is given up.
        if (!process_.ExitedEarly()) return false;
    }
    return false;
}

std::vector<std::string> VsftpdServer::LogLines() const { return ReadLines(workDir_.Path() + "/vsftpd.log"); }

// Counts lines holding the text in the whole log, not those added since the call. To wait for a
// second entry, pass 2. The log is read before the time is checked, so even a timeout of 0 looks
// once.
bool VsftpdServer::WaitForLog(const std::string& text, size_t count, int timeoutMs) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        size_t n = 0;
        for (const auto& line : LogLines()) n += line.find(text) != std::string::npos;
        if (n >= count) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

int VsftpdServer::DropSessions() {
    // Every process below the listener, found through the parents in /proc.
    std::vector<std::pair<pid_t, pid_t>> parents;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // The last parenthesis is taken because the name may hold those as well. From "123 (a b) S
        // 45" the rest is " S 45", which gives state S and parent 45. A process that has just
        // ended leaves an empty text and is skipped.
        const size_t close = text.rfind(')');  // the command name may hold spaces
        if (close == std::string::npos) continue;
        std::istringstream fields(text.substr(close + 1));
        std::string state;
        pid_t parent = 0;
        fields >> state >> parent;
        parents.emplace_back(static_cast<pid_t>(std::stoi(name)), parent);
    }
    std::vector<pid_t> below{process_.Pid()};
    // The list grows while it is walked, so children of children are found too. It is read by
    // index because push_back may move its elements.
    for (size_t i = 0; i < below.size(); ++i)
        for (const auto& [pid, parent] : parents)
            if (parent == below[i]) below.push_back(pid);
    // Entry 0 is the listener, which is spared and can accept new connections. The result counts
    // the processes below it.
    for (size_t i = 1; i < below.size(); ++i) kill(below[i], SIGKILL);
    return static_cast<int>(below.size()) - 1;
}

// Makes a self-signed pair for the loopback address, or one for another name with which a client's
// host name check can be tested. The paths in out are set even when openssl fails.
bool MakeCertificate(const std::string& dir, bool forLoopback, Certificate* out) {
    out->certFile = dir + (forLoopback ? "/loopback-cert.pem" : "/wrong-cert.pem");
    out->keyFile = dir + (forLoopback ? "/loopback-key.pem" : "/wrong-key.pem");
    const std::string name = forLoopback ? "127.0.0.1" : "wrong.example";
    // Clients compare the host with this extension, and a numeric address needs an IP entry, not a
    // DNS one.
    const std::string alt = forLoopback ? "subjectAltName=IP:127.0.0.1,DNS:localhost" : "subjectAltName=DNS:wrong.example";
    // The key is stored without a passphrase, so a server can load it unattended. The pair is
    // valid for two days and is meant to be made anew by the tests.
    return RunQuietly({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                       "-nodes", "-keyout", out->keyFile, "-out", out->certFile, "-days", "2", "-subj",
                       "/CN=" + name, "-addext", alt}) == 0;
}

}  // namespace velt::test
