// WinINet's error reporting: the thread's last error and the server's last
// response text, and the translation of libcurl's results into both.
#pragma once

#include <curl/curl.h>

#include <string>

#include "platform/net/wininet.h"

namespace velt::net {

// What a finished libcurl operation has seen, for choosing WinINet's number.
struct CurlOutcome {
    CURLcode code = CURLE_OK;
    long lastReplyCode = 0;      // last complete FTP reply, 0 when none
    bool userAccepted = false;   // an FTP 331 came after USER
    std::string errorText;       // libcurl's error buffer
    bool ftp = false;
};

DWORD WinInetErrorFor(const CurlOutcome& outcome);

// Sets the thread's last error and returns the failure value of the caller.
BOOL FailBool(DWORD error);
HINTERNET FailHandle(DWORD error);
void Succeed();

// The thread's last server response (Windows-1252), as WinINet keeps it.
void SetLastResponse(DWORD code, const std::string& text);

}  // namespace velt::net
