// The banner's downloads: the identification query sent with each of them,
// the fetch with its retries and time-out, and the player information added
// to click-through addresses. They take the banner's state they need, so
// the banner window and its job threads call them alike.
#pragma once

#include <atomic>
#include <string>

#include "platform/core/wintypes.h"

// The banner's settings and flags that its requests use.
struct AdRequestContext {
    std::string UserName;
    std::string GameId;
    std::string Sku;
    std::string CacheDirectory;  // Windows path of the cache
    std::string FtpUser;
    std::string FtpPassword;  // never logged
    const std::atomic<bool>* AbortFetch = nullptr;  // set: running fetches give up
};

// The ad list is bounded by this; a picture by its size.
constexpr DWORD kAdListMaxBytes = 4 * 1024 * 1024;

// Every byte but ASCII letters and digits as "%" and two upper-case hex digits.
std::string Escape(const std::string& text);
// "MachineID" of HKLM\SOFTWARE\KestroWorks, read anew each time; "" when it
// is missing, unreadable or longer than 260 bytes.
std::string ReadMachineId();
// user=...&gp=...&sku=...&machine=... without a leading "?".
std::string BuildQuery(const AdRequestContext& context);
// Downloads url into the cache directory as fileName: up to three attempts,
// each given up after 30 s without progress or when AbortFetch is set; a
// download longer than maxBytes fails; a request the server refuses (HTTP
// 4xx) is not repeated.
bool Fetch(const AdRequestContext& context, const std::string& url, const std::string& fileName,
           DWORD maxBytes = kAdListMaxBytes);
// url + "?playerId=" + the user name (or "Anonymous") + "&gameId=" + the game.
std::string AppendPlayerInfo(const AdRequestContext& context, const std::string& url);
