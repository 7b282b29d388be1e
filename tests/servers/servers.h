// Real servers for the tests, on free loopback ports: the scriptable FTP
// server, the HTTP ad server, vsftpd, and self-signed certificates.
// Each object owns its process and stops it when it is destroyed.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace velt::test {

// A new empty directory under the system's temporary directory.
std::string MakeTempDir(const std::string& prefix);

// A server's own directory (its configuration and logs), removed with it.
class WorkDir {
public:
    WorkDir() = default;
    ~WorkDir();
    WorkDir(const WorkDir&) = delete;
    WorkDir& operator=(const WorkDir&) = delete;
    bool empty() const { return path_.empty(); }
    void Make(const std::string& prefix) { path_ = MakeTempDir(prefix); }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

class ServerProcess {
public:
    ServerProcess() = default;
    ~ServerProcess() { Stop(); }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Starts argv[0] with its output going to stderrPath. With
    // portOnStdout the server prints its port when it is ready; otherwise
    // the port is knownPort, ready once it accepts a connection.
    bool Start(const std::vector<std::string>& argv, const std::string& stderrPath, bool portOnStdout,
               int knownPort);
    void Stop();
    int Port() const { return port_; }
    pid_t Pid() const { return pid_; }
    const std::string& Error() const { return error_; }
    // The last Start failed because the server ended before it listened
    // (with a known port: most often, someone else took it).
    bool ExitedEarly() const { return exitedEarly_; }

private:
    pid_t pid_ = -1;
    int port_ = 0;
    bool exitedEarly_ = false;
    std::string error_;
};

struct FtpServerOptions {
    std::string root;  // host directory served as "/"
    std::string user = "update";
    std::string password = "moonpetal";
    std::string certFile;  // with keyFile: the server offers AUTH TLS
    std::string keyFile;
    std::string script;  // JSON, see ftp_server.py
    std::string anonymousRoot;  // when set: anonymous logins read it
};

class FtpServer {
public:
    explicit FtpServer(FtpServerOptions options) : options_(std::move(options)) {}
    bool Start();
    void Stop() { process_.Stop(); }
    int Port() const { return process_.Port(); }
    const std::string& Error() const { return process_.Error(); }
    // One JSON object per line: commands (password masked) and events.
    std::vector<std::string> LogLines() const;
    bool LogContains(const std::string& text) const;
    std::string ServerErrors() const;

private:
    FtpServerOptions options_;
    WorkDir workDir_;
    ServerProcess process_;
};

struct HttpServerOptions {
    std::string root;
    std::string script;  // JSON, see http_server.py
    double delaySeconds = 0;
    std::string certFile;  // with keyFile: HTTPS
    std::string keyFile;
};

class HttpServer {
public:
    explicit HttpServer(HttpServerOptions options) : options_(std::move(options)) {}
    bool Start();
    void Stop() { process_.Stop(); }
    int Port() const { return process_.Port(); }
    const std::string& Error() const { return process_.Error(); }
    std::vector<std::string> LogLines() const;  // one JSON object per request

private:
    HttpServerOptions options_;
    WorkDir workDir_;
    ServerProcess process_;
};

// vsftpd with anonymous read access to root; it needs root rights.
class VsftpdServer {
public:
    // bytesPerSecond limits every download (0: no limit).
    explicit VsftpdServer(std::string root, long bytesPerSecond = 0)
        : root_(std::move(root)), bytesPerSecond_(bytesPerSecond) {}
    // Why vsftpd cannot run here, or empty when it can.
    static std::string Unavailable();
    bool Start();
    void Stop() { process_.Stop(); }
    int Port() const { return process_.Port(); }
    const std::string& Error() const { return process_.Error(); }
    // Its log: every command ("FTP command: Client ..., \"REST 1000\"") and
    // every download with the bytes it sent ("OK DOWNLOAD: ..., 1000 bytes, ...").
    std::vector<std::string> LogLines() const;
    // Waits until count lines hold text: vsftpd logs a download after its
    // final reply, so a client can be done before the line is written.
    bool WaitForLog(const std::string& text, size_t count = 1, int timeoutMs = 20000) const;
    // Kills the processes that serve the open sessions, as a server that
    // went down would drop them; vsftpd itself goes on listening. Returns
    // how many there were.
    int DropSessions();

private:
    std::string root_;
    long bytesPerSecond_ = 0;
    WorkDir workDir_;
    ServerProcess process_;
};

struct Certificate {
    std::string certFile;
    std::string keyFile;
};
// A self-signed certificate made by openssl in dir. With forLoopback it
// names 127.0.0.1 and localhost, otherwise only "wrong.example".
bool MakeCertificate(const std::string& dir, bool forLoopback, Certificate* out);

// Loopback addresses never go to a proxy of the environment.
void BypassProxyForLoopback();

}  // namespace velt::test
