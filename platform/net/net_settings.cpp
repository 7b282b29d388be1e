/*
 * Puts the options shared by a session's transfers on a libcurl easy handle: time-outs,
 * certificate checks, proxy and allowed protocols. Durations pass through ScaledTimeout, which
 * divides them by the environment's time scale and applies a floor of one second. The environment
 * is read again on each use, while libcurl's global set-up runs once, through EnsureCurlReady.
 */
#include "platform/net/net_settings.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "platform/net/wininet.h"

namespace velt::net {

namespace {

constexpr long kLowestBytesPerSecond = 64;
constexpr DWORD kLowSpeedMs = 60000;

// Unset, empty, non-numeric, zero and negative values all mean 1.0. strtod stops at the first
// character it cannot use, so "10x" counts as 10.
double TimeScaleFromEnvironment() {
    const char* text = std::getenv("VELTPAT_TIME_SCALE");
    if (!text || !*text) return 1.0;
    char* end = nullptr;
    double scale = std::strtod(text, &end);
    return (end != text && scale > 0) ? scale : 1.0;
}

// WinINet's bypass list ("host1;host2 <local>") in libcurl's form.
std::string NoProxyList(const std::string& bypass) {
    std::string out;
    std::string item;
    auto flush = [&] {
        if (item == "<local>") item = "localhost,127.0.0.1,::1";
        // Two separators in a row produce an empty item, which is dropped here.
        if (!item.empty()) out += (out.empty() ? "" : ",") + item;
        item.clear();
    };
    for (char c : bypass) {
        if (c == ';' || c == ' ' || c == ',' || c == '\t') flush();
        else item += c;
    }
    // The last item has no separator after it, so it needs its own flush.
    flush();
    return out;
}

// The first variable with a non-empty value wins; null leaves libcurl's own default in place.
const char* CaFileFromEnvironment() {
    for (const char* name : {"VELTPAT_CA_FILE", "CURL_CA_BUNDLE"}) {
        const char* value = std::getenv(name);
        if (value && *value) return value;
    }
    return nullptr;
}

}  // namespace

long ScaledTimeout(DWORD milliseconds) {
    // A scale above 1 shortens the wait: at 10, 30000 ms becomes 3000; at 100 it would be 300 and
    // is raised to 1000.
    const double real = static_cast<double>(milliseconds) / TimeScaleFromEnvironment();
    return static_cast<long>(std::max(1000.0, real));
}

void EnsureCurlReady() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void ApplySessionOptions(CURL* easy, const SessionSettings& s, Protocol protocol) {
    // Keeps libcurl from using signals for time-outs, which would be unsound in a process with
    // several threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, ScaledTimeout(s.connectTimeoutMs));
    const long responseMs = ScaledTimeout(s.receiveTimeoutMs);
    // This option takes whole seconds, so the value is rounded up: 1500 ms becomes 2.
    curl_easy_setopt(easy, CURLOPT_SERVER_RESPONSE_TIMEOUT, std::max(1L, (responseMs + 999) / 1000));
    curl_easy_setopt(easy, CURLOPT_ACCEPTTIMEOUT_MS, responseMs);
    // A server that drips its data holds the session as a silent one would:
    // below 64 bytes/s for a minute, the connection counts as dead.
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, kLowestBytesPerSecond);
    // The floor in ScaledTimeout keeps this at 1 or more; 0 would switch the low-speed check off.
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, ScaledTimeout(kLowSpeedMs) / 1000);
    // The peer's certificate and name are always checked.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (const char* ca = CaFileFromEnvironment()) curl_easy_setopt(easy, CURLOPT_CAINFO, ca);
    if (!s.agent.empty()) curl_easy_setopt(easy, CURLOPT_USERAGENT, s.agent.c_str());

    switch (s.accessType) {
    case INTERNET_OPEN_TYPE_DIRECT:
        curl_easy_setopt(easy, CURLOPT_PROXY, "");
        // The asterisk matches every host, so proxy variables in the environment have no effect
        // either.
        curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
        break;
    case INTERNET_OPEN_TYPE_PROXY:
        curl_easy_setopt(easy, CURLOPT_PROXY, s.proxy.c_str());
        // libcurl copies string options, so the temporary list may die at the end of this
        // statement.
        curl_easy_setopt(easy, CURLOPT_NOPROXY, NoProxyList(s.proxyBypass).c_str());
        break;
    default:
        break;  // preconfigured: libcurl reads the proxy variables of the environment
    }

    if (protocol == Protocol::Ftp) {
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "ftp");
        // Through a proxy, FTP keeps its own commands inside a tunnel.
        curl_easy_setopt(easy, CURLOPT_HTTPPROXYTUNNEL, 1L);
    } else {
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        // Redirects have their own list, so a server cannot send an HTTP transfer on to another
        // scheme.
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    }
}

}  // namespace velt::net
