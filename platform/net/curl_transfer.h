// One libcurl transfer driven from the calling thread, WinINet style: the
// caller pulls, and the transfer runs only while a call waits for it. Data
// waits in a bounded buffer; when it is full, libcurl is paused, so a slow
// reader holds the server back instead of filling memory.
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "platform/net/ftp_reply.h"
#include "platform/net/inet_error.h"

namespace velt::net {

// The multi handle of one connection: its pool of server connections, so
// that an FTP login is reused by the connection's later operations.
class CurlPool {
public:
    CurlPool();
    ~CurlPool();
    CurlPool(const CurlPool&) = delete;
    CurlPool& operator=(const CurlPool&) = delete;

    CURLM* Multi() const { return multi_; }
    // Held while a transfer of the pool runs.
    std::recursive_mutex mutex;
    // Stops every transfer of the pool; safe from any thread. While one is
    // driven, the pool's sockets are shut down, so that a wait inside
    // libcurl (the final reply of a download) ends at once; an idle pool
    // keeps them for a polite QUIT.
    void CancelAll();
    bool Cancelled() const { return cancelled_.load(); }
    void Wakeup();
    void CollectFinished();
    // The pool's sockets are made and closed here (libcurl's callbacks).
    static curl_socket_t OpenSocket(void* pool, curlsocktype purpose, curl_sockaddr* address);
    static int CloseSocket(void* pool, curl_socket_t socket);

private:
    friend struct DriveScope;
    CURLM* multi_;
    std::atomic<bool> cancelled_{false};
    std::atomic<int> driven_{0};  // transfers inside Drive
    std::mutex socketsMutex_;
    std::set<curl_socket_t> sockets_;
};

class Transfer {
public:
    enum class Mode {
        Stream,   // pause when the buffer is full
        Collect,  // keep everything, fail beyond the capacity
    };
    // Twice libcurl's receive buffer: what one receive brings (handed over
    // in 16 KiB pieces) fits, where a refused piece would make libcurl copy
    // the rest aside and deliver it again.
    static constexpr size_t kStreamCapacity = 512 * 1024;
    static constexpr size_t kCollectCapacity = 8 * 1024 * 1024;
    static constexpr long kReceiveBufferBytes = 256 * 1024;
    static_assert(kStreamCapacity >= 2 * kReceiveBufferBytes);

    Transfer(std::shared_ptr<CurlPool> pool, Mode mode, bool ftp, long stallMs);
    ~Transfer();
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    CURL* Easy() const { return easy_; }
    CurlPool& Pool() const { return *pool_; }

    // Runs the transfer until `until` holds or it ends. False when it was
    // cancelled or went silent for too long; *error then says which.
    // The caller holds Pool().mutex.
    bool Drive(const std::function<bool()>& until, DWORD* error);
    bool RunToEnd(DWORD* error) {
        return Drive([] { return false; }, error);
    }

    // Whether Drive would return at once without cancelling: want bytes are
    // buffered, or the transfer has ended. The caller holds Pool().mutex.
    bool Ready(size_t want) const {
        return !cancelled_.load() && !pool_->Cancelled() && (done_ || Buffered() >= want);
    }
    size_t Buffered() const { return buffer_.size() - readPos_; }
    size_t Capacity() const { return capacity_; }
    size_t Take(char* out, size_t count);
    const std::string& Collected() const { return buffer_; }

    bool Done() const { return done_; }
    bool Succeeded() const { return done_ && result_ == CURLE_OK; }
    // WinINet's number for the way the transfer ended.
    DWORD Failure() const;

    // FTP: the server accepted AUTH TLS (234): the login went protected.
    bool TlsAccepted() const { return tlsAccepted_; }
    // FTP: the server has answered 125 or 150 to the transfer command.
    bool TransferReplySeen() const { return transferReply_; }
    // HTTP: the headers of the final answer are in.
    bool HeadersDone() const { return headersDone_; }
    const std::string& HeaderBlock() const { return headerBlock_; }
    long HttpStatus() const { return httpStatus_; }
    void SetFollowsRedirects(bool follows) { followsRedirects_ = follows; }

    void Cancel();

private:
    friend class CurlPool;
    friend struct DriveScope;
    static size_t OnWrite(char* data, size_t size, size_t count, void* self);
    static size_t OnHeader(char* data, size_t size, size_t count, void* self);
    // libcurl calls it during every wait, also where it blocks inside one
    // call (up to a minute for an FTP server's final reply): a stop ends the
    // wait there, and the thread's wait callback keeps running.
    static int OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
    bool StopWanted() const { return cancelled_.load() || pool_->Cancelled(); }
    void OnFtpLine(std::string_view line);
    void OnHttpLine(std::string_view line);
    void Finish(CURLcode code);
    void Abort(CURLcode code, DWORD error);

    std::shared_ptr<CurlPool> pool_;
    CURL* easy_;
    Mode mode_;
    bool ftp_;
    size_t capacity_;
    std::chrono::milliseconds stall_;
    std::chrono::steady_clock::time_point lastActivity_;
    std::chrono::steady_clock::time_point lastWaitCallback_;
    bool driving_ = false;  // inside Drive: the wait callback may run
    bool wholeBySize_ = false;  // ended without the final reply, every byte in
    bool unconfirmed_ = false;  // ended without the final reply, the reader served
    const std::function<bool()>* until_ = nullptr;  // what the running Drive waits for

    std::string buffer_;
    size_t readPos_ = 0;
    bool paused_ = false;
    bool added_ = false;
    bool done_ = false;
    CURLcode result_ = CURLE_OK;
    DWORD abortError_ = 0;
    std::atomic<bool> cancelled_{false};
    char errorText_[CURL_ERROR_SIZE] = {};

    // FTP replies.
    FtpReplyReader reply_;
    long lastReplyCode_ = 0;
    bool tlsAccepted_ = false;
    bool userAccepted_ = false;
    bool transferReply_ = false;

    // HTTP headers.
    std::string headerBlock_;
    long httpStatus_ = 0;
    bool headersDone_ = false;
    bool followsRedirects_ = false;
};

}  // namespace velt::net
