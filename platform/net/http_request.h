// An HTTP request handle: opened with its verb and object, sent once or
// again, then read like a file.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/http_connection.h"
#include "platform/net/readable_handle.h"

namespace velt::net {

class HttpRequest : public ReadableHandle {
public:
    HttpRequest(std::shared_ptr<HttpConnection> connection, std::string verb, std::string object,
                std::string version, std::string referrer, std::vector<std::string> acceptTypes, DWORD flags,
                bool ownsConnection);
    ~HttpRequest() override;
    DWORD HandleType() const override { return INTERNET_HANDLE_TYPE_HTTP_REQUEST; }
    Transfer* Reading() override { return transfer_.get(); }
    // Another thread may close the handle while Send waits for the answer:
    // it cancels the transfer under way without touching transfer_.
    void OnClose() override;

    // Header lines separated by CR LF, as WinINet takes them.
    void AddHeaders(const std::string& lines);
    // Sends the request and waits for the headers of the answer.
    bool Send(const std::string& extraHeaders, const std::string& body, DWORD* error);
    // HttpQueryInfoA's text for a level; false with *error when there is none.
    bool QueryInfo(DWORD level, std::string* text, DWORD* error) const;

    // The address the request goes to, with the object made valid for it.
    std::string Url() const;

private:
    std::shared_ptr<HttpConnection> connection_;
    std::string verb_, object_, version_, referrer_;
    std::vector<std::string> acceptTypes_;
    std::vector<std::string> headers_;
    DWORD flags_;
    bool ownsConnection_;
    std::string body_;
    curl_slist* headerList_ = nullptr;
    std::unique_ptr<Transfer> transfer_;
    std::atomic<Transfer*> sending_{nullptr};
};

}  // namespace velt::net
