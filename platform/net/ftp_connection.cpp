#include "platform/net/ftp_connection.h"

#include <chrono>
#include <ctime>

#include "platform/core/text.h"
#include "platform/net/ftp_path.h"

namespace velt::net {

namespace {

constexpr DWORD kMostListingMs = 60000;

std::string ToServer(const std::string& cp1252) { return velt::Cp1252ToUtf8(cp1252); }

}  // namespace

FtpConnection::FtpConnection(const SessionSettings& settings, const FtpLogin& login)
    : settings_(settings),
      login_(login),
      origin_(FtpOrigin(login.host, login.port)),
      userUtf8_(ToServer(login.user)),
      passwordUtf8_(ToServer(login.password)),
      cwd_("/"),
      pool_(std::make_shared<CurlPool>()) {}

std::unique_ptr<Transfer> FtpConnection::NewTransfer(const std::string& url, Transfer::Mode mode) {
    auto t = std::make_unique<Transfer>(pool_, mode, true, ScaledTimeout(settings_.receiveTimeoutMs));
    CURL* easy = t->Easy();
    ApplySessionOptions(easy, settings_, Protocol::Ftp);
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    // Credentials travel apart from the address, so no address holds them.
    curl_easy_setopt(easy, CURLOPT_USERNAME, userUtf8_.c_str());
    curl_easy_setopt(easy, CURLOPT_PASSWORD, passwordUtf8_.c_str());
    // The whole directory goes to the server in one CWD; libcurl's default would send one for each
    // path part.
    curl_easy_setopt(easy, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_SINGLECWD));
    // Setting a port address switches libcurl to active mode, and "-" leaves the choice of the
    // local address to it.
    if (!login_.passive) curl_easy_setopt(easy, CURLOPT_FTPPORT, "-");
    // The login crosses the network in the clear unless the server offers
    // TLS; when it does, it is used, with the certificate checked.
    curl_easy_setopt(easy, CURLOPT_USE_SSL, static_cast<long>(login_.requireTls ? CURLUSESSL_ALL : CURLUSESSL_TRY));
    curl_easy_setopt(easy, CURLOPT_FTPSSLAUTH, static_cast<long>(CURLFTPAUTH_TLS));
    return t;
}

std::shared_ptr<FtpConnection> FtpConnection::Open(
    const SessionSettings& settings, const FtpLogin& login, DWORD* error,
    const std::function<void(const std::shared_ptr<CurlPool>&)>& watch) {
    std::shared_ptr<FtpConnection> c(new FtpConnection(settings, login));
    // Must come before the login, which may block for long; afterwards there would be no login
    // left to cancel.
    if (watch) watch(c->pool_);
    // Declared after c and before t, so a failed login destroys the transfer, unlocks, and only
    // then drops the connection's hold on the pool.
    std::lock_guard lock(c->pool_->mutex);
    auto t = c->NewTransfer(c->origin_ + "/", Transfer::Mode::Collect);
    curl_easy_setopt(t->Easy(), CURLOPT_NOBODY, 1L);
    if (!t->RunToEnd(error)) return nullptr;
    if (!t->Succeeded()) {
        *error = t->Failure();
        return nullptr;
    }
    c->secure_ = t->TlsAccepted();
    char* entry = nullptr;
    curl_easy_getinfo(t->Easy(), CURLINFO_FTP_ENTRY_PATH, &entry);
    // entry belongs to the easy handle and is valid only while t lives. When the server names no
    // absolute start directory, cwd_ stays "/".
    if (entry && entry[0] == '/') c->cwd_ = ResolveFtpPath("/", entry);
    return c;
}

std::string FtpConnection::AbsolutePath(const std::string& path) const {
    return ResolveFtpPath(cwd_, ToServer(path));
}

std::string FtpConnection::CurrentDirectory() const { return velt::Utf8ToCp1252(cwd_); }

bool FtpConnection::SetCurrentDirectory(const std::string& directory, DWORD* error) {
    const std::string target = AbsolutePath(directory);
    std::lock_guard lock(pool_->mutex);
    // Nothing is transferred: libcurl only changes to the directory, so the
    // server tells whether it exists.
    auto t = NewTransfer(FtpUrlForDirectory(origin_, target), Transfer::Mode::Collect);
    curl_easy_setopt(t->Easy(), CURLOPT_NOBODY, 1L);
    if (!t->RunToEnd(error)) return false;
    if (!t->Succeeded()) {
        *error = t->Failure();
        return false;
    }
    // Reached only on success, so a refused directory leaves the old one in force.
    cwd_ = target;
    return true;
}

bool FtpConnection::Find(const std::string& pattern, std::vector<ListingEntry>* matches, DWORD* error) {
    std::string directory, name;
    SplitFtpPath(pattern, &directory, &name);
    if (name.empty() || name == "*.*") name = '*';  // Windows' "everything"
    const std::string target = AbsolutePath(directory);
    std::lock_guard lock(pool_->mutex);
    auto t = NewTransfer(FtpUrlForDirectory(origin_, target), Transfer::Mode::Collect);
    // A listing that never ends (a server that drips it) is a dead
    // connection, however steadily its bytes come.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ScaledTimeout(kMostListingMs));
    if (!t->Drive([&deadline] { return std::chrono::steady_clock::now() > deadline; }, error)) return false;
    if (!t->Done()) {
        t->Cancel();
        *error = ERROR_INTERNET_TIMEOUT;
        return false;
    }
    if (!t->Succeeded()) {
        *error = t->Failure();
        return false;
    }
    matches->clear();
    for (auto& entry : ParseFtpListing(t->Collected(), static_cast<std::int64_t>(std::time(nullptr)))) {
        entry.name = velt::Utf8ToCp1252(entry.name);
        if (MatchesFtpPattern(name, entry.name)) matches->push_back(std::move(entry));
    }
    return true;
}

std::unique_ptr<Transfer> FtpConnection::OpenFile(const std::string& path, bool ascii, DWORD* error) {
    const std::string target = AbsolutePath(path);
    std::lock_guard lock(pool_->mutex);
    auto t = NewTransfer(FtpUrlForFile(origin_, target), Transfer::Mode::Stream);
    curl_easy_setopt(t->Easy(), CURLOPT_TRANSFERTEXT, ascii ? 1L : 0L);
    if (restart_ > 0) curl_easy_setopt(t->Easy(), CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(restart_));
    restart_ = 0;
    Transfer* raw = t.get();
    if (!t->Drive([raw] { return raw->TransferReplySeen() || raw->Buffered() > 0; }, error)) return nullptr;
    // Once the server has accepted the file, a failure that came right
    // after (a cut transfer) is the reads' to report, after the data that came.
    if (t->Done() && !t->Succeeded() && !t->TransferReplySeen()) {
        *error = t->Failure();
        return nullptr;
    }
    return t;
}

bool FtpConnection::FileTime(const std::string& path, std::int64_t* seconds, DWORD* error) {
    const std::string target = AbsolutePath(path);
    std::lock_guard lock(pool_->mutex);
    auto t = NewTransfer(FtpUrlForFile(origin_, target), Transfer::Mode::Collect);
    curl_easy_setopt(t->Easy(), CURLOPT_NOBODY, 1L);
    curl_easy_setopt(t->Easy(), CURLOPT_FILETIME, 1L);
    if (!t->RunToEnd(error)) return false;
    if (!t->Succeeded()) {
        *error = t->Failure();
        return false;
    }
    curl_off_t time = -1;
    if (curl_easy_getinfo(t->Easy(), CURLINFO_FILETIME_T, &time) != CURLE_OK || time < 0) {
        *error = ERROR_INTERNET_EXTENDED_ERROR;
        return false;
    }
    *seconds = static_cast<std::int64_t>(time);
    return true;
}

bool FtpConnection::RunCommands(const std::vector<std::string>& commands, DWORD* error) {
    // libcurl sends the list after the login and stops at the first refused command; those before
    // it have taken effect by then.
    curl_slist* list = nullptr;
    for (auto& c : commands) list = curl_slist_append(list, c.c_str());
    bool ok = false;
    {
        // The list must outlive the transfer that points to it, so t ends with this block, before
        // the list is freed.
        std::lock_guard lock(pool_->mutex);
        auto t = NewTransfer(origin_ + "/", Transfer::Mode::Collect);
        curl_easy_setopt(t->Easy(), CURLOPT_NOBODY, 1L);
        curl_easy_setopt(t->Easy(), CURLOPT_QUOTE, list);
        if (t->RunToEnd(error)) {
            ok = t->Succeeded();
            if (!ok) *error = t->Failure();
        }
    }
    curl_slist_free_all(list);
    return ok;
}

}  // namespace velt::net
