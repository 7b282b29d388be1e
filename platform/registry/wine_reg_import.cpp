#include "platform/registry/wine_reg_import.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/core/unique_fd.h"

extern char** environ;

namespace velt {

namespace {

void AppendUtf16(std::string& out, std::u16string_view s) {
    for (char16_t c : s) {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    }
}

void AppendAscii(std::string& out, std::string_view s) {
    for (char c : s) {
        out += c;
        out += '\0';
    }
}

std::u16string KeyName(const WineRegChange& c) {
    std::u16string out = c.user ? u"HKEY_CURRENT_USER" : u"HKEY_LOCAL_MACHINE";
    for (const auto& n : c.path) out += u"\\" + n;
    return out;
}

std::u16string Quoted(std::u16string_view s) {
    std::u16string out = u"\"";
    for (char16_t c : s) {
        if (c == u'\\' || c == u'"') out += u'\\';
        out += c;
    }
    return out + u"\"";
}

bool WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::string RegEditText(const std::vector<WineRegChange>& changes) {
    std::string out("\xFF\xFE", 2);
    AppendAscii(out, "Windows Registry Editor Version 5.00\r\n");
    for (const auto& c : changes) {
        AppendAscii(out, "\r\n");
        if (c.kind == WineRegChange::Kind::DeleteKey) {
            AppendAscii(out, "[-");
            AppendUtf16(out, KeyName(c));
            AppendAscii(out, "]\r\n");
            continue;
        }
        AppendAscii(out, "[");
        AppendUtf16(out, KeyName(c));
        AppendAscii(out, "]\r\n");
        if (c.kind == WineRegChange::Kind::CreateKey) continue;
        if (c.name.empty())
            AppendAscii(out, "@");
        else
            AppendUtf16(out, Quoted(c.name));
        if (c.kind == WineRegChange::Kind::DeleteValue) {
            AppendAscii(out, "=-\r\n");
            continue;
        }
        char buf[32];
        std::snprintf(buf, sizeof buf, "=hex(%x):", static_cast<unsigned>(c.type));
        AppendAscii(out, buf);
        for (std::size_t i = 0; i < c.data.size(); ++i) {
            std::snprintf(buf, sizeof buf, i ? ",%02x" : "%02x", static_cast<unsigned char>(c.data[i]));
            AppendAscii(out, buf);
        }
        AppendAscii(out, "\r\n");
    }
    return out;
}

bool ImportThroughWine(const std::string& prefix, const std::vector<WineRegChange>& changes, std::string& error) {
    const char* tmp = std::getenv("TMPDIR");
    std::string dirTemplate = std::string(tmp && *tmp ? tmp : "/tmp") + "/veltpat-reg-XXXXXX";
    if (!::mkdtemp(dirTemplate.data())) {
        error = std::string("no temporary folder: ") + std::strerror(errno);
        return false;
    }
    const std::string dir = dirTemplate;
    const std::string file = dir + "/changes.reg";
    bool ok = false;
    {
        UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        ok = fd.get() >= 0 && WriteAll(fd.get(), RegEditText(changes));
    }
    if (!ok) {
        error = "cannot write " + file;
    } else {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "WINEPREFIX=", 11) != 0 && std::strncmp(*e, "WINEDEBUG=", 10) != 0) env.push_back(*e);
        env.push_back("WINEPREFIX=" + prefix);
        env.push_back("WINEDEBUG=-all");
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        // The file is named relative to the folder that wine starts in, so
        // no drive mapping is needed to reach it.
        char* argv[] = {const_cast<char*>("wine"), const_cast<char*>("reg"), const_cast<char*>("import"),
                        const_cast<char*>("changes.reg"), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
        pid_t pid = -1;
        int rc = ::posix_spawnp(&pid, "wine", &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            error = std::string("cannot start wine: ") + std::strerror(rc);
            ok = false;
        } else {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            if (!ok) error = "wine reg import failed (status " + std::to_string(status) + ")";
        }
    }
    ::unlink(file.c_str());
    ::rmdir(dir.c_str());
    return ok;
}

}  // namespace velt
