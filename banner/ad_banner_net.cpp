// The banner's side of the Internet: the list loader over Fetch, the
// requests and the ping with the banner's settings and flags.
#include "banner/ad_banner.h"

#include "banner/ad_ping.h"
#include "banner/ad_request.h"
#include "inet/wininet_binding.h"

AdRequestContext CAdBanner::RequestContext() const {
    AdRequestContext c;
    c.UserName = UserName;
    c.GameId = GameId;
    c.Sku = Sku;
    c.CacheDirectory = CacheDirectory;
    c.FtpUser = FtpUser;
    c.FtpPassword = FtpPassword;
    // The address is passed, not the value, so a request already running sees Stop raise the flag.
    // The context must therefore not outlive the banner.
    c.AbortFetch = &abortFetch_;
    return c;
}

bool CAdBanner::LoadAdList(AdTable& table) {
    AdRequestContext context = RequestContext();
    // The :: reaches the free function, which the member of the same name hides.
    auto fetch = [&](const std::string& url, const std::string& name) { return ::Fetch(context, url, name); };
    table = ::LoadAdList(fetch, AdListUrl, AdListSource, CacheDirectory, AdListFileName,
                         [this] { return stopping_.load(); });
    // True whatever came back. An empty table is harmless to the rotation: RotationStep returns
    // early, the index stays -1 and OnPaint draws the default picture.
    return true;
}

bool CAdBanner::Fetch(const std::string& url, const std::string& fileName, DWORD maxBytes) {
    return ::Fetch(RequestContext(), url, fileName, maxBytes);
}

std::string CAdBanner::AppendPlayerInfo(const std::string& url) const {
    return ::AppendPlayerInfo(RequestContext(), url);
}

BOOL CAdBanner::IsAdServerReachable(BOOL recheck) {
    PingContext context;
    context.Owner = GetSafeHwnd();
    // Shared by address, so that a Stop during the ping is visible to it.
    context.Stopping = &stopping_;
    context.PingLock = &pingLock_;
    return ::IsAdServerReachable(AdServerHost, recheck, context);
}

bool CAdBanner::BindBannerInternet() { return BindWinInet(); }
void CAdBanner::ReleaseBannerInternet() { ReleaseWinInet(); }
