/*
 * Sets up an update session against a local FTP server, with temporary server files, registry
 * settings and a freshly emptied log. SetUp must come first, because it creates the root that Put
 * fills and the servers share. Serve or ServeTls then starts a server and writes its port to the
 * settings, so a hook opened afterwards connects there. Results are read back from the recorded
 * owner events, the collected message boxes and the log file.
 */
#include "tests/update/session_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "common/diagnostic_log.h"
#include "platform/files/files.h"
#include "platform/registry/registry.h"
#include "platform/dialogs/message_box.h"
#include "tests/support/temp_root.h"
#include "update/update_settings.h"

namespace velt::test {

size_t RecordingOwner::Count(const std::string& event) const {
    size_t n = 0;
    for (auto& e : events) n += e == event;
    return n;
}

// Only entries that begin with "status " count, and those 7 characters are cut off: "status Ready"
// gives "Ready".
std::vector<std::string> RecordingOwner::Statuses() const {
    std::vector<std::string> out;
    for (auto& e : events)
        if (e.rfind("status ", 0) == 0) out.push_back(e.substr(7));
    return out;
}

std::string ServerKindName(ServerKind kind) { return kind == ServerKind::Pyftpdlib ? "Pyftpdlib" : "Vsftpd"; }

namespace {
// A failed ASSERT leaves only this helper, so the calling test runs on with the failure recorded.
void SetValue(const char* name, DWORD type, const BYTE* data, DWORD size) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kUpdateSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, name, 0, type, data, size), ERROR_SUCCESS);
    RegCloseKey(key);
}
}  // namespace

void SetSetting(const char* name, const std::string& value) {
    SetValue(name, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), static_cast<DWORD>(value.size() + 1));
}

void SetSetting(const char* name, DWORD value) {
    SetValue(name, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

// The bytes go in as they stand, embedded NULs included, so the caller supplies the NUL after each
// entry and the one that ends the list. A single NUL stores an empty list.
void SetMirrors(const std::string& multiSz) {
    SetValue("UpdateMirrors", REG_MULTI_SZ, reinterpret_cast<const BYTE*>(multiSz.data()),
             static_cast<DWORD>(multiSz.size()));
}

void SpoilDeltaPatch(const std::string& deltaArchive, const std::string& dir, const std::string& file) {
    std::filesystem::create_directories(dir);
    const std::string unzip = "unzip -q -o '" + deltaArchive + "' -d '" + dir + "' 2>/dev/null";
    ASSERT_EQ(std::system(unzip.c_str()), 0) << unzip;
    std::string patch = ReadHostFile(dir + "/" + file);
    // More than 40 bytes keeps the 16 flipped ones inside the file: at 41 they are bytes 20 to 35.
    // The length stays the same.
    ASSERT_GT(patch.size(), 40u);
    for (std::size_t i = patch.size() / 2; i < patch.size() / 2 + 16; ++i) patch[i] = static_cast<char>(~patch[i]);
    WriteHostFile(dir + "/" + file, patch);
}

std::string Pattern(size_t size) {
    std::string s(size, '\0');
    // Each block of 256 bytes starts one value higher than the last (byte 0 is 0, byte 256 is 1),
    // so data written at a wrong offset shows. The pattern repeats after 65536 bytes.
    for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
    return s;
}

void SessionTest::SetUp() {
    dir_ = MakeTempDir("veltupdate");
    root_ = dir_ + "/root";
    std::filesystem::create_directories(root_);
    // The log lies in the root of the current drive.
    ASSERT_TRUE(SetCurrentDirectoryA("C:\\"));
    // Emptied before the log is opened, so that lines of an earlier test cannot satisfy LogHas.
    WriteHostFile(HostC("VELTPatch.log"), "");
    LogStartup();
    ASSERT_TRUE(LogIsOpen());
    velt::ui::SetMessageBoxResponder([this](const velt::ui::MessageBoxCall& call) {
        boxes_.push_back(call.caption + "|" + call.text);
        return IDOK;
    });
}

void SessionTest::TearDown() {
    // The responder holds this fixture's pointer, so it must go before the fixture does.
    velt::ui::SetMessageBoxResponder({});
    LogShutdown();
    // The servers go before the directory they serve is removed.
    ftp_.reset();
    vsftpd_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

void SessionTest::Put(const std::string& relative, const std::string& bytes) {
    WriteHostFile(root_ + "/" + relative, bytes);
}

bool SessionTest::Serve(ServerKind kind, const std::string& script, long bytesPerSecond) {
    SetSetting("UpdateServer", "127.0.0.1");
    if (kind == ServerKind::Pyftpdlib) {
        FtpServerOptions o;
        o.root = root_;
        o.script = script;
        if (bytesPerSecond > 0) {
            // One more key at the front of the script's object.
            const std::string rest = script.empty() ? "}" : script.substr(script.find('{') + 1);
            const bool none = rest.find_first_not_of(" \t\r\n}") == std::string::npos;
            // With rate 200000, {"refuse_rest": true} becomes {"rate": 200000, "refuse_rest":
            // true}. An empty script or {} gives {"rate": 200000}, without a trailing comma.
            o.script = "{\"rate\": " + std::to_string(bytesPerSecond) + (none ? "}" : ", " + rest);
        }
        ftp_ = std::make_unique<FtpServer>(o);
        EXPECT_TRUE(ftp_->Start()) << ftp_->Error();
        SetSetting("UpdatePort", static_cast<DWORD>(ftp_->Port()));
        return ftp_->Port() > 0;
    }
    if (!VsftpdServer::Unavailable().empty()) return false;
    vsftpd_ = std::make_unique<VsftpdServer>(root_, bytesPerSecond);
    EXPECT_TRUE(vsftpd_->Start()) << vsftpd_->Error();
    SetSetting("UpdatePort", static_cast<DWORD>(vsftpd_->Port()));
    SetSetting("UpdateUser", "anonymous");
    SetSetting("UpdatePassword", "veltpat@");
    return vsftpd_->Port() > 0;
}

void SessionTest::ServeTls(const Certificate& cert, const std::string& script) {
    FtpServerOptions o;
    o.root = root_;
    o.script = script;
    o.certFile = cert.certFile;
    o.keyFile = cert.keyFile;
    ftp_ = std::make_unique<FtpServer>(o);
    ASSERT_TRUE(ftp_->Start()) << ftp_->Error();
    SetSetting("UpdateServer", "127.0.0.1");
    SetSetting("UpdatePort", static_cast<DWORD>(ftp_->Port()));
}

std::vector<std::string> SessionTest::LogLines() const {
    const std::string text = ReadHostFile(HostC("VELTPatch.log"));
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t pos; (pos = text.find("\r\n", start)) != std::string::npos; start = pos + 2)
        lines.push_back(text.substr(start, pos - start));
    // A last line without its line break is kept too; an empty log gives no lines.
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// The whole line must match, not a part of it.
bool SessionTest::LogHas(const std::string& line) const {
    for (auto& l : LogLines())
        if (l == line) return true;
    return false;
}

// Returns the first line that begins with the text and everything after it, or nothing if none
// does.
std::vector<std::string> SessionTest::LogFrom(const std::string& from) const {
    auto lines = LogLines();
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].rfind(from, 0) == 0) return {lines.begin() + static_cast<long>(i), lines.end()};
    return {};
}

}  // namespace velt::test
