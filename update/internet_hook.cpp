#include "update/internet_hook.h"

#include <vector>

#include "common/diagnostic_log.h"
#include "common/utilities.h"
#include "platform/core/last_error.h"
#include "platform/files/files.h"
#include "platform/profile/profile.h"
#include "platform/system/system.h"
#include "platform/resource/cursor.h"
#include "platform/dialogs/message_box.h"
#include "platform/user/win_app.h"
#include "update/local_file_writer.h"
#include "update/partial_download.h"
#include "update/server_names.h"
#include "update/tls_hosts.h"

namespace {

constexpr const char* kLoginFailedText =
    "Ihre Internet-Verbindung ist ungültig.\nBitte überprüfen Sie Ihre Einstellungen, und versuchen Sie es noch "
    "einmal.";
constexpr const char* kTlsRefusedText =
    " hat die verschlüsselte Verbindung (TLS) abgelehnt, die er früher angeboten hat.\nIhr Kennwort wurde "
    "nicht gesendet. Bitte versuchen Sie es später noch einmal.";
constexpr const char* kNoUpdates = "No updates available";
constexpr const char* kRegistryBusyText =
    "Die Einstellungen der AutoAktualisierung können nicht gelesen werden: Die Registrierung ist gesperrt oder "
    "nicht lesbar.\nBitte versuchen Sie es in einigen Augenblicken noch einmal.";
constexpr DWORD kReplyTextSize = 256;
constexpr DWORD kLevelWidth = 11;

// The busy cursor while an operation works; the previous one afterwards.
class BusyCursor {
public:
    BusyCursor() : previous_(SetCursor(LoadCursorA(nullptr, IDC_APPSTARTING))) {}
    ~BusyCursor() { SetCursor(previous_ ? previous_ : LoadCursorA(nullptr, IDC_ARROW)); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    HCURSOR previous_;
};

const char* AppName() {
    CWinApp* app = AfxGetApp();
    return app && app->m_pszAppName ? app->m_pszAppName : "VELTPat";
}

}  // namespace

CVELTInternetHook::CVELTInternetHook(CVELTTransferOwner* owner) : owner_(owner) {}

CVELTInternetHook::CVELTInternetHook(CVELTTransferOwner* owner, const UpdateServerSettings& settings)
    : owner_(owner), settings_(settings), settingsGiven_(true) {}

CVELTInternetHook::~CVELTInternetHook() {
    if (session_) CloseSession();
}

void CVELTInternetHook::Pump() { PumpMessages(owner_ ? owner_->OwnerWindow() : nullptr); }

bool CVELTInternetHook::OpenSession() {
    BusyCursor busy;
    if (!settingsGiven_) settings_ = ReadUpdateServerSettings();
    if (settings_.status != ERROR_SUCCESS && settings_.status != ERROR_FILE_NOT_FOUND) {
        // Not a bad connection: the settings could not be read at all (the
        // registry held by another program's transaction, or unreadable).
        LogPrintf("Registry not readable (error %ld): settings not read\n", static_cast<long>(settings_.status));
        MessageBoxA(owner_->OwnerWindow(), kRegistryBusyText, AppName(), MB_OK);
        return false;
    }
    for (const std::string& problem : settings_.mirrorProblems) LogPrintf("%s\n", problem.c_str());
    owner_->ShowStatus("Internet-Verbindung wird hergestellt.");
    session_ = InternetOpenA(kUpdateAgent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    LogPrintf("Verbindung zu %s wird hergestellt\n", settings_.host.c_str());
    bool loggedIn = false;
    if (session_) {
        owner_->ShowStatus("Internet-Verbindung wird überprüft.");
        LogPrintf("Verbindung wird überprüft\n");
        loggedIn = Login();
    }
    owner_->ShowStatus("Suche nach AutoAktualisierung-Server.");
    return session_ && loggedIn;
}

bool CVELTInternetHook::Login() {
    BusyCursor busy;
    // A connection still held (the first login of the run, or one that a
    // refused download left) is closed rather than left open until the end.
    CloseConnection();
    const bool heldToTlsRefused = !Connect();
    Pump();
    if (heldToTlsRefused) {
        const std::string& host = server_ == 0 ? settings_.host : settings_.mirrors[server_ - 1].host;
        const std::string text = std::string("Der Server ") + host + kTlsRefusedText;
        MessageBoxA(owner_->OwnerWindow(), text.c_str(), AppName(), MB_OK);
    } else if (!connection_) {
        MessageBoxA(owner_->OwnerWindow(), kLoginFailedText, AppName(), MB_OK);
    }
    return connection_ != nullptr;
}

bool CVELTInternetHook::Connect() {
    // The update server first, then each mirror in order; the run stays
    // with the first that lets it in.
    const size_t servers = 1 + settings_.mirrors.size();
    for (size_t i = server_; i < servers; ++i) {
        const bool heldRefused = !ConnectTo(i);
        if (connection_) {
            if (i != server_) LogPrintf("Mirror %s takes over from %s\n", ServerName(i).c_str(), ServerName(server_).c_str());
            server_ = i;
            return true;
        }
        if (i + 1 < servers) LogPrintf("Login at %s failed: trying %s\n", ServerName(i).c_str(), ServerName(i + 1).c_str());
        else if (heldRefused) return false;
    }
    return true;
}

std::string CVELTInternetHook::ServerName(size_t index) const {
    if (index == 0) return settings_.port ? settings_.host + ":" + std::to_string(settings_.port) : settings_.host;
    const auto& m = settings_.mirrors[index - 1];
    return m.port ? m.host + ":" + std::to_string(m.port) : m.host;
}

bool CVELTInternetHook::NextServer() {
    if (server_ + 1 >= 1 + settings_.mirrors.size()) return false;
    LogPrintf("Transfer failed at %s: trying %s\n", ServerName(server_).c_str(), ServerName(server_ + 1).c_str());
    ++server_;
    return true;
}

bool CVELTInternetHook::ConnectTo(size_t index) {
    const std::string& host = index == 0 ? settings_.host : settings_.mirrors[index - 1].host;
    const WORD port = index == 0 ? settings_.port : settings_.mirrors[index - 1].port;
    // A server that completed TLS before is held to it: a refused AUTH TLS
    // then ends the login before the password goes out.
    const bool spokeTls = HostSpokeTls(host);
    const bool heldToTls = spokeTls && !settings_.requireTls;
    const bool requireTls = settings_.requireTls || heldToTls;
    const DWORD flags = (settings_.passive ? INTERNET_FLAG_PASSIVE : 0) | (requireTls ? INTERNET_FLAG_SECURE : 0);
    connection_ = InternetConnectA(session_, host.c_str(), port ? port : INTERNET_INVALID_PORT_NUMBER,
                                   settings_.user.c_str(), settings_.password.c_str(), INTERNET_SERVICE_FTP, flags, 0);
    const DWORD error = connection_ ? ERROR_SUCCESS : GetLastError();
    loginError_ = error;
    LogPrintf("Logging into external servers\n");
    const bool tlsRefused = !connection_ && requireTls && error == ERROR_INTERNET_SECURITY_CHANNEL_ERROR;
    if (tlsRefused && heldToTls)
        LogPrintf("%s spoke TLS before and did not complete AUTH TLS now, nothing was sent\n", host.c_str());
    else if (tlsRefused)
        LogPrintf("RequireTls: the server did not complete AUTH TLS, nothing was sent\n");
    DWORD security = 0, size = sizeof security;
    const bool queried =
        connection_ && InternetQueryOptionA(connection_, INTERNET_OPTION_SECURITY_FLAGS, &security, &size);
    const bool secure = queried && (security & SECURITY_FLAG_SECURE);
    // Once per run, so that a stripped TLS (a refused AUTH) shows.
    if (queried && !secure && !clearLoginTold_) {
        LogPrintf("The server refused AUTH TLS: logged in without encryption\n");
        clearLoginTold_ = true;
    }
    if (secure && !spokeTls) RememberTlsHost(host);
    return !(tlsRefused && heldToTls);
}

void CVELTInternetHook::CloseConnection() {
    if (connection_) InternetCloseHandle(connection_);
    connection_ = nullptr;
}

void CVELTInternetHook::CloseSession() {
    CloseConnection();
    if (session_) InternetCloseHandle(session_);
    session_ = nullptr;
}

bool CVELTInternetHook::FindUpdate(CVELTProduct& product, const std::string& extension) {
    BusyCursor busy;
    bool loggedIn = connection_ != nullptr;
    if (!loggedIn) loggedIn = Login();

    const std::string pattern =
        std::string(kUpdateRoot) + "/" + product.DirName + "/" + product.PatchVersion + "????." + extension;
    owner_->ShowStatus("Suche nach möglichen Aktualisierungen.");
    LogPrintf("Prüfung läuft auf %s\n", pattern.c_str());

    WIN32_FIND_DATAA entry{};
    bool found = false;
    if (loggedIn) {
        HINTERNET find = FtpFindFirstFileA(connection_, pattern.c_str(), &entry, INTERNET_FLAG_RAW_DATA, 0);
        found = find != nullptr;
        // A directory of an archive's name is no archive: the first file counts.
        while (found && (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            found = InternetFindNextFileA(find, &entry) != FALSE;
        if (find) InternetCloseHandle(find);
    }
    // Only the first entry counts; a name that is not a bare file name
    // would lead the download out of its directory.
    if (found && !IsBareServerFileName(entry.cFileName)) {
        LogPrintf("Refused file name from the server: %s\n", PrintableServerName(entry.cFileName).c_str());
        found = false;
    }
    if (found) {
        product.DirName = "/" + product.DirName + "/" + entry.cFileName;
        LogPrintf("File size: %lu \n", static_cast<unsigned long>(entry.nFileSizeLow));
        product.PatchSize = entry.nFileSizeLow;
        CloseConnection();
        LogPrintf("Update found %s\n", product.DirName.c_str());
        return true;
    }
    if (loggedIn) {
        LogPrintf("No updates available\n");
        product.DirName = kNoUpdates;
        CloseConnection();
    }
    return false;
}

void CVELTInternetHook::LogServerReply() {
    DWORD code = 0;
    std::vector<char> text(kReplyTextSize, '\0');
    DWORD length = kReplyTextSize;
    if (!InternetGetLastResponseInfoA(&code, text.data(), &length)) {
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return;
        // A longer reply is cut to the width of the line.
        text.assign(length + 1, '\0');
        if (!InternetGetLastResponseInfoA(&code, text.data(), &length)) return;
        text[kReplyTextSize - 1] = '\0';
    }
    LogPrintf("VELTPatch: %s\n", text.data());
}

bool CVELTInternetHook::RetrieveFile(const std::string& serverPath, const std::string& localPath,
                                     std::int64_t listedSize, bool keepPartial) {
    const std::int64_t most = listedSize >= 0 ? listedSize : kMostUnlistedBytes;
    BusyCursor busy;
    Login();
    owner_->ShowStatus("Anmeldung an den Tolvane AutoAktualisierung-Server läuft.");
    const std::string fullPath = std::string(kUpdateRoot) + serverPath;
    LogPrintf("Looking for %s\n", fullPath.c_str());

    // A partial file of an earlier run goes on where it stands when the
    // server's file is still the one it is part of.
    PartialRecord record;
    record.serverPath = serverPath;
    record.size = listedSize;
    const bool recorded = keepPartial && listedSize > 0 && connection_ && ServerFileTime(fullPath, &record.time);
    std::int64_t offset = 0;
    if (recorded) {
        std::string why;
        offset = ContinuableBytes(localPath, record, &why);
        if (offset > 0)
            LogPrintf("Partial download %s continued from %lld bytes\n", localPath.c_str(),
                      static_cast<long long>(offset));
        else if (why != "no readable record" || GetFileAttributesA(localPath.c_str()) != INVALID_FILE_ATTRIBUTES)
            LogPrintf("Partial download %s not continued: %s\n", localPath.c_str(), why.c_str());
    }
    CLocalFileWriter local;
    if (!(offset > 0 ? local.Continue(localPath, offset) : local.Create(localPath))) {
        LogPrintf("Can't create the local file %s\n", localPath.c_str());
        return false;
    }
    LogPrintf("Local patch name %s\n", localPath.c_str());
    owner_->ShowStatus("Aktualisierungsdatei-Informationen werden verifiziert.");
    record.written = offset;
    if (recorded) WritePartialRecord(localPath, record);
    else if (keepPartial) DeletePartialRecord(localPath);

    HINTERNET file = OpenServerFile(fullPath, offset);
    if (!file && offset > 0) {
        offset = record.written = 0;
        WritePartialRecord(localPath, record);
        if (!local.Create(localPath)) {
            LogPrintf("Can't create the local file %s\n", localPath.c_str());
            return false;
        }
        file = OpenWholeFile(fullPath);
    }
    resumed_ = offset > 0;
    if (!file) {
        if (GetLastError() == ERROR_INTERNET_EXTENDED_ERROR) LogServerReply();
        local.Close();  // stays behind empty
        return false;
    }
    owner_->TransferStarted();
    reading_ = file;
    stoppedWhileWaiting_ = false;
    pumpStride_.Reset();
    // A server that drips its data must not hold the stop button back for
    // a whole block.
    VeltSetNetWaitCallback(&CVELTInternetHook::OnReadWait, this);
    struct WaitEnd {
        ~WaitEnd() { VeltSetNetWaitCallback(nullptr, nullptr); }
    } waitEnd;

    // After a failure the server file and the connection are closed at once
    // instead of staying open until the session ends.
    std::int64_t received = offset;
    std::int64_t written = offset;  // committed to the file
    // What the record says is what the file holds at least.
    auto note = [&] {
        if (!recorded || !local.Drain()) return;
        record.written = written;
        WritePartialRecord(localPath, record);
    };
    auto fail = [&](const char* line) {
        note();
        local.Close();
        LogPrintf("%s", line);
        CloseReading();
        CloseConnection();
        return false;
    };
    // A stop ends here too; the block in hand is not written.
    auto finish = [&] {
        CloseReading();
        CloseConnection();
        if (!local.Flush()) return fail("Can't write the file - Closing connection\n");
        if (recorded && listedSize >= 0 && written == listedSize) DeletePartialRecord(localPath);
        else note();
        // With mirrors, the log says which server served what.
        if (!settings_.mirrors.empty() && !owner_->StopRequested())
            LogPrintf("%s served %s\n", ServerName(server_).c_str(), fullPath.c_str());
        owner_->TransferEnded();
        local.Close();
        return true;
    };
    static_assert(kTransferBlockSize <= CLocalFileWriter::kCapacity);
    ResumeTries tries;
    for (;;) {
        if (listedSize >= 0 && received == listedSize) {
            // Every listed byte is in: the file is judged by its size and
            // signature, not by the server's final reply, which need not come.
            owner_->TransferProgress(static_cast<DWORD>(received));
            return finish();
        }
        // The block lands where the writer gathers; only Commit makes it part of the file.
        char* block = local.Space();
        DWORD got = 0;
        // The last block asks for no more than is missing: a server that
        // holds its final reply back cannot hold the file's last bytes too.
        const DWORD want = listedSize >= 0 && listedSize - received < kTransferBlockSize
                               ? static_cast<DWORD>(listedSize - received)
                               : kTransferBlockSize;
        const bool read = InternetReadFile(reading_, block, want, &got);
        // A dropped data or control connection, or data that ends short of
        // its listed size: the rest comes from where the file stands. A
        // server gone silent or too slow is not asked again.
        const bool cut = read ? got == 0 && listedSize >= 0 && received < listedSize && !owner_->StopRequested()
                              : !stoppedWhileWaiting_ && GetLastError() != ERROR_INTERNET_TIMEOUT;
        if (cut) {
            if (!local.Drain()) return fail("Can't write the file - Closing connection\n");
            std::int64_t from = received;
            if (ResumeAfterCut(fullPath, &from, tries)) {
                if (from < received) {
                    // The server sends the whole file again: so is it written.
                    resumed_ = false;
                    if (!local.Create(localPath)) return fail("Can't write the file - Closing connection\n");
                    received = written = 0;
                    note();
                }
                continue;
            }
            if (owner_->StopRequested()) return finish();
        }
        if (!read && !stoppedWhileWaiting_) return fail("Can't read the file - Closing connection\n");
        if (read) {
            // More than the listing said: a hostile server could fill the disk.
            if (received + got > most) return fail("More data than listed - Closing connection\n");
            owner_->TransferProgress(static_cast<DWORD>(received));
            received += got;
        }
        if (!read || got == 0 || owner_->StopRequested()) return finish();
        if (!local.Commit(got)) return fail("Can't write the file - Closing connection\n");
        written = received;
        if (recorded && written % kRecordStride < got) note();
        if (pumpStride_.Step()) Pump();
    }
}

HINTERNET CVELTInternetHook::OpenServerFile(const std::string& fullPath, std::int64_t offset) {
    if (offset > 0) {
        const std::string rest = "REST " + std::to_string(offset);
        if (!FtpCommandA(connection_, FALSE, FTP_TRANSFER_TYPE_BINARY, rest.c_str(), 0, nullptr)) return nullptr;
    }
    return FtpOpenFileA(connection_, fullPath.c_str(), GENERIC_READ, FTP_TRANSFER_TYPE_BINARY, 0);
}

bool CVELTInternetHook::ServerFileTime(const std::string& fullPath, std::string* time) {
    const std::string command = "MDTM " + fullPath;
    if (!FtpCommandA(connection_, FALSE, FTP_TRANSFER_TYPE_BINARY, command.c_str(), 0, nullptr)) return false;
    DWORD code = 0;
    char text[kReplyTextSize] = {};
    DWORD length = sizeof text;
    if (!InternetGetLastResponseInfoA(&code, text, &length)) return false;
    const std::string reply(text, length);
    // "213 YYYYMMDDhhmmss", perhaps with fractions of a second.
    if (reply.size() < 18 || reply.compare(0, 4, "213 ") != 0) return false;
    *time = reply.substr(4, 14);
    for (char c : *time)
        if (c < '0' || c > '9') return false;
    return true;
}

HINTERNET CVELTInternetHook::OpenWholeFile(const std::string& fullPath) {
    if (GetLastError() == ERROR_INTERNET_EXTENDED_ERROR) LogServerReply();
    LogPrintf("The server does not continue %s: fetching it whole\n", fullPath.c_str());
    CloseConnection();
    Connect();
    return connection_ ? OpenServerFile(fullPath, 0) : nullptr;
}

bool CVELTInternetHook::ResumeAfterCut(const std::string& fullPath, std::int64_t* from, ResumeTries& tries) {
    const std::int64_t received = *from;
    // A try that brought nothing (a listing larger than the file, a server
    // that cuts at once) ends the tries.
    if (tries.made > 0 && received == tries.lastFrom) return false;
    CloseReading();
    CloseConnection();
    for (;;) {
        if (tries.made >= kResumeTries) {
            // A transfer that fails after its tries goes on at the next server.
            if (!NextServer()) return false;
            tries = ResumeTries{};
        }
        if (owner_->StopRequested()) return false;
        ++tries.made;
        const std::int64_t offset = tries.whole ? 0 : received;
        tries.lastFrom = offset;
        LogPrintf(tries.whole ? "Transfer cut after %lld bytes: fetching it whole again (try %d of %d)\n"
                              : "Transfer cut after %lld bytes: resuming from there (try %d of %d)\n",
                  static_cast<long long>(received), tries.made, kResumeTries);
        if (!Connect()) continue;
        HINTERNET file = OpenServerFile(fullPath, offset);
        // Refused from an offset (no REST): the whole file instead, and so
        // on the later tries at this server.
        if (!file && offset > 0 && GetLastError() == ERROR_INTERNET_EXTENDED_ERROR) {
            file = OpenWholeFile(fullPath);
            tries.whole = file != nullptr;
        }
        if (file) {
            reading_ = file;
            stoppedWhileWaiting_ = false;
            *from = tries.whole ? 0 : received;
            if (tries.whole) tries.lastFrom = 0;
            return true;
        }
        if (GetLastError() == ERROR_INTERNET_EXTENDED_ERROR) LogServerReply();
        CloseConnection();
    }
}

void CVELTInternetHook::OnReadWait(void* self) {
    auto* hook = static_cast<CVELTInternetHook*>(self);
    hook->Pump();
    if (hook->reading_ && hook->owner_->StopRequested()) {
        hook->stoppedWhileWaiting_ = true;
        hook->CloseReading();
    }
}

void CVELTInternetHook::CloseReading() {
    if (reading_) InternetCloseHandle(reading_);
    reading_ = nullptr;
}

bool CVELTInternetHook::CrossReference(CVELTProduct& product) {
    BusyCursor busy;
    const std::string serverPath = "/" + product.DirName + "/VERSION.INI";
    char temp[MAX_PATH + 1] = {};
    const DWORD tempLength = GetTempPathA(sizeof temp, temp);
    // A name of this run's own: one shared name would let two runs, or
    // anyone who plants a file there, feed each other's levels.
    char scratch[MAX_PATH] = {};
    std::string localPath;
    if (tempLength < sizeof temp && GetTempFileNameA(temp, "VER", 0, scratch)) localPath = scratch;
    owner_->ShowStatus("Querverweise zu den Updates werden erstellt.");
    if (RetrieveFile(serverPath, localPath)) {
        char level[kLevelWidth + 1] = {};
        const DWORD length = GetPrivateProfileStringA("VerRef", product.Version.c_str(), "0", level, sizeof level,
                                                      localPath.c_str());
        if (length > 0) product.PatchVersion.assign(level, length);
    } else {
        // Without the whole file nothing is known: the level stays 0.0.0.0,
        // whose search pattern matches no other level's archives.
        LogPrintf("VERSION.INI not read, level stays %s\n", product.PatchVersion.c_str());
    }
    DeleteFileA(localPath.c_str());
    return true;
}
