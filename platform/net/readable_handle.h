// A handle that InternetReadFile and InternetQueryDataAvailable read from:
// an FTP file or an HTTP request.
#pragma once

#include "platform/net/curl_transfer.h"
#include "platform/net/inet_handle.h"

namespace velt::net {

class ReadableHandle : public InetHandle {
public:
    // None before an HTTP request is sent.
    virtual Transfer* Reading() = 0;
    void OnClose() override {
        if (Transfer* t = Reading()) t->Cancel();
    }
};

}  // namespace velt::net
