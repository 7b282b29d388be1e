/*
 * Supplies a benchmark with a local FTP server, files to fetch, curl as a yardstick and the
 * registry settings that lead the updater to that server. Start must succeed first, since it fills
 * in the port and login that CurlDownload and PointUpdateSettingsAt read from the server object.
 */
#include "bench/download_server.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "platform/registry/registry.h"
#include "update/update_settings.h"

namespace velt::bench {

bool DownloadServer::Start(const std::string& root) {
    using velt::test::VsftpdServer;
    // An empty reason means vsftpd can run. The Python server replaces it only when it cannot; a
    // vsftpd that fails to start makes Start fail.
    if (VsftpdServer::Unavailable().empty()) {
        vsftpd_ = std::make_unique<VsftpdServer>(root);
        if (!vsftpd_->Start()) return false;
        port = vsftpd_->Port();
        name = "vsftpd";
        user = "anonymous";
        password = "bench@";
        return true;
    }
    std::fprintf(stderr, "vsftpd cannot run here (%s): pyftpdlib instead\n", VsftpdServer::Unavailable().c_str());
    velt::test::FtpServerOptions o;
    o.root = root;
    pyftpd_ = std::make_unique<velt::test::FtpServer>(o);
    if (!pyftpd_->Start()) return false;
    port = pyftpd_->Port();
    name = "pyftpdlib";
    user = "update";
    password = "moonpetal";
    return true;
}

void DownloadServer::Stop() {
    // At most one of the two was created by a Start; resetting an empty pointer does nothing.
    vsftpd_.reset();
    pyftpd_.reset();
}

bool WritePatternFile(const std::string& hostPath, std::uint64_t size) {
    std::vector<char> chunk(1 << 20);
    std::FILE* f = std::fopen(hostPath.c_str(), "wb");
    if (!f) return false;
    // Writes whole chunks of 1 MiB, so sizes are best given as multiples of that.
    for (std::uint64_t written = 0; written < size; written += chunk.size()) {
        // Neighbouring bytes differ by 7, which is odd, so a chunk runs through all 256 byte
        // values before it repeats.
        for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>((i * 7 + written / 4096) & 0xFF);
        std::fwrite(chunk.data(), 1, chunk.size(), f);
    }
    // Buffered data may reach the disk only on closing, so a full disk can show up here.
    return std::fclose(f) == 0;
}

bool CurlDownload(const DownloadServer& server, const std::string& serverPath, const std::string& hostPath,
                  bool passive) {
    // serverPath must begin with "/", as it directly follows the port.
    const std::string url = "ftp://127.0.0.1:" + std::to_string(server.port) + serverPath;
    const std::string login = server.user + ":" + server.password;
    pid_t pid = fork();
    if (pid == 0) {
        // Proxies set in the environment are bypassed, and curl stays silent except for errors.
        std::vector<const char*> argv{"curl", "-s", "-S", "--noproxy", "*", "-u", login.c_str(), "-o", hostPath.c_str()};
        // curl uses passive mode by default; "-P -" switches to active mode with the address of
        // the control connection.
        if (!passive) argv.insert(argv.end(), {"-P", "-"});
        argv.push_back(url.c_str());
        argv.push_back(nullptr);
        execvp("curl", const_cast<char* const*>(argv.data()));
        // Reached only if curl could not be started. _exit skips the exit handlers and stream
        // buffers copied from the parent, and 127 reaches the caller as a failure.
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) < 0) return false;
    // A curl ended by a signal counts as failed too.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

namespace {
void SetValue(const char* name, DWORD type, const void* data, DWORD size) {
    HKEY key = nullptr;
    // Creates the key if it is missing, so the settings can be written to an empty registry.
    RegCreateKeyExA(HKEY_LOCAL_MACHINE, kUpdateSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(key);
}
}  // namespace

void SetUpdateSetting(const char* name, const std::string& value) {
    // The stored size includes the terminating NUL, as REG_SZ expects.
    SetValue(name, REG_SZ, value.c_str(), static_cast<DWORD>(value.size() + 1));
}

void SetUpdateSetting(const char* name, DWORD value) { SetValue(name, REG_DWORD, &value, sizeof value); }

void PointUpdateSettingsAt(const DownloadServer& server) {
    SetUpdateSetting("UpdateServer", std::string("127.0.0.1"));
    SetUpdateSetting("UpdatePort", static_cast<DWORD>(server.port));
    SetUpdateSetting("UpdateUser", server.user);
    SetUpdateSetting("UpdatePassword", server.password);
}

}  // namespace velt::bench
