// The handle of InternetOpenA: the settings its connections share.
#pragma once

#include "platform/net/inet_handle.h"
#include "platform/net/net_settings.h"

namespace velt::net {

class Session : public InetHandle {
public:
    explicit Session(SessionSettings s) : settings(std::move(s)) {}
    DWORD HandleType() const override { return INTERNET_HANDLE_TYPE_INTERNET; }
    SessionSettings settings;
};

}  // namespace velt::net
