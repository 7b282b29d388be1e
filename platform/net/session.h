// The handle of InternetOpenA: the settings its connections share.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "platform/net/curl_transfer.h"
#include "platform/net/inet_handle.h"
#include "platform/net/net_settings.h"

namespace velt::net {

class Session : public InetHandle {
public:
    explicit Session(SessionSettings s) : settings(std::move(s)) {}
    DWORD HandleType() const override { return INTERNET_HANDLE_TYPE_INTERNET; }
    SessionSettings settings;

    // An FTP login in progress under this session: closing the session
    // ends it, so a thread blocked in the login returns.
    void WatchLogin(const std::shared_ptr<CurlPool>& pool) {
        std::lock_guard lock(loginsMutex_);
        std::erase_if(logins_, [](const std::weak_ptr<CurlPool>& p) { return p.expired(); });
        logins_.push_back(pool);
        if (IsClosed()) pool->CancelAll();
    }
    void OnClose() override {
        std::lock_guard lock(loginsMutex_);
        for (auto& p : logins_)
            if (auto pool = p.lock()) pool->CancelAll();
    }

private:
    std::mutex loginsMutex_;
    std::vector<std::weak_ptr<CurlPool>> logins_;
};

}  // namespace velt::net
