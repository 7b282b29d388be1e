#include "platform/net/curl_transfer.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/core/text.h"

namespace velt::net {

namespace {

std::string_view TrimEnd(std::string_view s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
    return s;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (velt::AsciiLower(s[i]) != velt::AsciiLower(prefix[i])) return false;
    return true;
}

constexpr auto kWaitCallbackInterval = std::chrono::milliseconds(100);
// libcurl asks after each second of silence; a reply in flight comes sooner.
constexpr auto kFinalReplyGrace = std::chrono::milliseconds(500);
constexpr auto kSatisfiedReaderGrace = std::chrono::seconds(3);

struct WaitCallback {
    VELT_NET_WAIT_CALLBACK callback = nullptr;
    void* context = nullptr;
};
thread_local WaitCallback t_wait;

// Runs the thread's callback; a call it makes that waits again does not
// run it once more inside itself.
void CallWaitCallback() {
    const WaitCallback wait = t_wait;
    if (!wait.callback) return;
    t_wait = {};
    wait.callback(wait.context);
    if (!t_wait.callback) t_wait = wait;
}

}  // namespace

CurlPool::CurlPool() : multi_(curl_multi_init()) {}

CurlPool::~CurlPool() { curl_multi_cleanup(multi_); }

void CurlPool::CancelAll() {
    cancelled_.store(true);
    if (driven_.load() > 0) {
        // Under the lock: a socket closed meanwhile is not shut down by
        // number after its number went to another file.
        std::lock_guard lock(socketsMutex_);
        for (curl_socket_t s : sockets_) shutdown(s, SHUT_RDWR);
    }
    Wakeup();
}

curl_socket_t CurlPool::OpenSocket(void* pool, curlsocktype, curl_sockaddr* address) {
    auto* p = static_cast<CurlPool*>(pool);
    const curl_socket_t s = socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (s == CURL_SOCKET_BAD) return s;
    std::lock_guard lock(p->socketsMutex_);
    p->sockets_.insert(s);
    return s;
}

int CurlPool::CloseSocket(void* pool, curl_socket_t socket) {
    auto* p = static_cast<CurlPool*>(pool);
    std::lock_guard lock(p->socketsMutex_);
    p->sockets_.erase(socket);
    return close(socket);
}

void CurlPool::Wakeup() { curl_multi_wakeup(multi_); }

void CurlPool::CollectFinished() {
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        Transfer* t = nullptr;
        // A perform call may complete another transfer of the pool than the one being driven, so
        // the pointer stored by the constructor leads back to the right object.
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&t));
        const CURLcode code = msg->data.result;
        if (t) t->Finish(code);  // msg is invalid from here on
    }
}

Transfer::Transfer(std::shared_ptr<CurlPool> pool, Mode mode, bool ftp, long stallMs)
    : pool_(std::move(pool)),
      easy_(curl_easy_init()),
      mode_(mode),
      ftp_(ftp),
      capacity_(mode == Mode::Stream ? kStreamCapacity : kCollectCapacity),
      stall_(stallMs) {
    curl_easy_setopt(easy_, CURLOPT_PRIVATE, this);
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &Transfer::OnWrite);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
    curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, errorText_);
    // libcurl's default of 16 KiB costs a receive, a write call and a round
    // of the multi interface per 16 KiB; a quarter MiB still fits the cache.
    curl_easy_setopt(easy_, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
    curl_easy_setopt(easy_, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy_, CURLOPT_XFERINFOFUNCTION, &Transfer::OnProgress);
    curl_easy_setopt(easy_, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(easy_, CURLOPT_OPENSOCKETFUNCTION, &CurlPool::OpenSocket);
    curl_easy_setopt(easy_, CURLOPT_OPENSOCKETDATA, pool_.get());
    curl_easy_setopt(easy_, CURLOPT_CLOSESOCKETFUNCTION, &CurlPool::CloseSocket);
    curl_easy_setopt(easy_, CURLOPT_CLOSESOCKETDATA, pool_.get());
}

Transfer::~Transfer() {
    // The mutex is recursive because transfers are also destroyed inside calls that already hold
    // it. pool_ outlives this body, so the lock is released before the pool can go.
    std::lock_guard lock(pool_->mutex);
    if (added_) curl_multi_remove_handle(pool_->Multi(), easy_);
    curl_easy_cleanup(easy_);
}

size_t Transfer::OnWrite(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    const size_t n = size * count;
    t->lastActivity_ = std::chrono::steady_clock::now();
    if (t->mode_ == Mode::Stream) {
        // A block is taken while there is room at all, so the buffer holds
        // at most one block beyond its capacity.
        if (t->Buffered() >= t->capacity_) {
            t->paused_ = true;
            return CURL_WRITEFUNC_PAUSE;
        }
    } else if (t->buffer_.size() + n > t->capacity_) {
        return 0;  // more than any listing we accept
    }
    // What was taken goes before the block comes: the few bytes left (a
    // reader pulls again once fewer than it wants are there) move once.
    if (t->readPos_ > 0) {
        t->buffer_.erase(0, t->readPos_);
        t->readPos_ = 0;
    }
    t->buffer_.append(data, n);
    return n;
}

int Transfer::OnProgress(void* self, curl_off_t total, curl_off_t now_, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(self);
    if (t->StopWanted()) return 1;
    const auto now = std::chrono::steady_clock::now();
    // Every byte the server announced is in and its final reply does not
    // come: the file is whole by its size, whatever the reply would say.
    if (t->ftp_ && t->transferReply_ && total > 0 && now_ >= total && now - t->lastActivity_ >= kFinalReplyGrace) {
        t->wholeBySize_ = true;
        return 1;
    }
    // The reader has what it waits for, and libcurl still holds the call
    // (only a wait for a final reply holds it that long): the reader gets
    // its bytes now, and the transfer ends unconfirmed.
    if (t->ftp_ && t->until_ && (*t->until_)() && now - t->lastActivity_ >= kSatisfiedReaderGrace) {
        t->unconfirmed_ = true;
        return 1;
    }
    if (t->driving_ && now - t->lastWaitCallback_ >= kWaitCallbackInterval) {
        t->lastWaitCallback_ = now;
        CallWaitCallback();
    }
    return t->StopWanted() ? 1 : 0;
}

size_t Transfer::OnHeader(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    const size_t n = size * count;
    t->lastActivity_ = std::chrono::steady_clock::now();
    std::string_view line(data, n);
    if (t->ftp_) t->OnFtpLine(line);
    else t->OnHttpLine(line);
    return n;
}

void Transfer::OnFtpLine(std::string_view raw) {
    if (!reply_.Feed(raw)) return;
    const int code = reply_.Code();
    lastReplyCode_ = code;
    if (code == 331 || code == 332) userAccepted_ = true;
    if (code == 125 || code == 150) transferReply_ = true;
    if (code == 234) tlsAccepted_ = true;  // the answer to AUTH TLS
    SetLastResponse(static_cast<DWORD>(code), velt::Utf8ToCp1252(reply_.Text()));
}

void Transfer::OnHttpLine(std::string_view raw) {
    std::string_view line = TrimEnd(raw);
    if (StartsWithNoCase(line, "HTTP/")) {
        headerBlock_.clear();
        size_t space = line.find(' ');
        httpStatus_ = space == std::string_view::npos ? 0 : std::atol(std::string(line.substr(space + 1, 3)).c_str());
    }
    headerBlock_ += std::string(line) + "\r\n";
    if (!line.empty()) return;
    // The blank line ends a block; interim and followed answers are not final.
    const bool interim = httpStatus_ >= 100 && httpStatus_ < 200;
    bool followed = false;
    // A 3xx without a Location line, such as 304, is final. With redirects followed, 302 plus
    // Location leaves headersDone_ false; the next status line clears the block, and the end of
    // its 200 answer sets it.
    if (followsRedirects_ && httpStatus_ >= 300 && httpStatus_ < 400) {
        size_t pos = 0;
        while ((pos = headerBlock_.find('\n', pos)) != std::string::npos) {
            ++pos;
            if (StartsWithNoCase(std::string_view(headerBlock_).substr(pos), "location:")) followed = true;
        }
    }
    if (!interim && !followed) headersDone_ = true;
}

size_t Transfer::Take(char* out, size_t count) {
    const size_t n = std::min(count, Buffered());
    std::memcpy(out, buffer_.data() + readPos_, n);
    readPos_ += n;
    if (readPos_ == buffer_.size()) {
        buffer_.clear();
        readPos_ = 0;
    }
    return n;
}

void Transfer::Finish(CURLcode code) {
    if (wholeBySize_ && code == CURLE_ABORTED_BY_CALLBACK) code = CURLE_OK;
    if (added_) curl_multi_remove_handle(pool_->Multi(), easy_);
    added_ = false;
    done_ = true;
    result_ = code;
}

void Transfer::Abort(CURLcode code, DWORD error) {
    Finish(code);
    abortError_ = error;
}

void Transfer::Cancel() {
    cancelled_.store(true);
    pool_->Wakeup();
}

DWORD Transfer::Failure() const {
    if (abortError_) return abortError_;
    if (!done_) return ERROR_INTERNET_INCORRECT_HANDLE_STATE;
    CurlOutcome o;
    o.code = result_;
    o.lastReplyCode = lastReplyCode_;
    o.userAccepted = userAccepted_;
    o.errorText = errorText_;
    o.ftp = ftp_;
    return WinInetErrorFor(o);
}

// A Drive may run inside another one's wait callback: each restores what
// it found.
struct DriveScope {
    DriveScope(Transfer& t, const std::function<bool()>& until)
        : transfer(t), wasDriving(t.driving_), outerUntil(t.until_) {
        t.driving_ = true;
        t.until_ = &until;
        ++t.pool_->driven_;
    }
    ~DriveScope() {
        --transfer.pool_->driven_;
        transfer.driving_ = wasDriving;
        transfer.until_ = outerUntil;
    }
    Transfer& transfer;
    bool wasDriving;
    const std::function<bool()>* outerUntil;
};

bool Transfer::Drive(const std::function<bool()>& until, DWORD* error) {
    using Clock = std::chrono::steady_clock;
    if (!added_ && !done_) {
        lastActivity_ = Clock::now();
        curl_multi_add_handle(pool_->Multi(), easy_);
        added_ = true;
    }
    const auto start = Clock::now();
    lastWaitCallback_ = start;
    DriveScope scope(*this, until);
    for (;;) {
        if (StopWanted()) {
            if (!done_ || Succeeded()) Abort(CURLE_ABORTED_BY_CALLBACK, ERROR_INTERNET_OPERATION_CANCELLED);
            *error = ERROR_INTERNET_OPERATION_CANCELLED;
            return false;
        }
        if (done_ || until()) return true;
        if (paused_ && Buffered() < capacity_) {
            paused_ = false;
            curl_easy_pause(easy_, CURLPAUSE_CONT);
            continue;
        }
        int running = 0;
        curl_multi_perform(pool_->Multi(), &running);
        pool_->CollectFinished();
        if (done_ || until()) return true;
        // Silence counts only while somebody waits: a reader that pauses
        // between calls does not make the server look dead.
        if (Clock::now() - std::max(start, lastActivity_) > stall_) {
            Abort(CURLE_OPERATION_TIMEDOUT, ERROR_INTERNET_TIMEOUT);
            *error = ERROR_INTERNET_TIMEOUT;
            return false;
        }
        curl_multi_poll(pool_->Multi(), nullptr, 0, static_cast<int>(kWaitCallbackInterval.count()), nullptr);
        if (Clock::now() - lastWaitCallback_ >= kWaitCallbackInterval) {
            lastWaitCallback_ = Clock::now();
            CallWaitCallback();
        }
    }
}

}  // namespace velt::net

// Applies to the calling thread only, so each thread that waits must install its own.
WININETAPI void VeltSetNetWaitCallback(VELT_NET_WAIT_CALLBACK callback, void* context) {
    velt::net::t_wait = {callback, context};
}
