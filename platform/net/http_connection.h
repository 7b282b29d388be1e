// An HTTP connection handle: the server and credentials its requests use.
// Nothing goes over the network until a request is sent.
#pragma once

#include <memory>
#include <string>

#include "platform/net/curl_transfer.h"
#include "platform/net/inet_handle.h"
#include "platform/net/net_settings.h"

namespace velt::net {

class HttpConnection : public InetHandle {
public:
    HttpConnection(SessionSettings settings, std::string host, WORD port, std::string user, std::string password)
        : settings(std::move(settings)),
          host(std::move(host)),
          port(port),
          user(std::move(user)),
          password(std::move(password)),
          pool(std::make_shared<CurlPool>()) {}
    DWORD HandleType() const override { return INTERNET_HANDLE_TYPE_CONNECT_HTTP; }
    void OnClose() override { pool->CancelAll(); }

    const SessionSettings settings;
    const std::string host;
    const WORD port;  // 0: the scheme's default
    const std::string user;
    const std::string password;
    // Shared by the connection's requests, so that they reuse one server connection.
    const std::shared_ptr<CurlPool> pool;
};

}  // namespace velt::net
