// A banner in a window of its own against a real HTTP ad server, with a
// recording URL opener on PATH; time runs ten times faster.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "banner/ad_banner.h"
#include "tests/servers/servers.h"
#include "tests/support/xvfb.h"

namespace velt::test {

// Pumps the user-interface thread until pred holds (bounded).
bool PumpUntil(const std::function<bool()>& pred, int timeoutMs = 30000);

class BannerFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The ad list that /cgi-bin/AdDriver.exe serves (\n becomes CR LF).
    void ServeList(const std::string& text);
    // A file of the server, below its root ("ads/x.jpg").
    void ServeFile(const std::string& path, const std::string& bytes);
    // One of the pictures drawn at build time (ad_welcome.bmp, ...).
    static std::string Picture(const std::string& name);
    std::string Url(const std::string& path) const;
    // Requests of the server whose path starts with prefix.
    std::vector<std::string> Requests(const std::string& prefix) const;

    // A started banner over a 488 x 71 area of a window of its own; the
    // settings may be changed in adjust first.
    CAdBanner& StartBanner(const std::function<void(CAdBanner&)>& adjust = {});
    // Waits until the URL opener has been given url.
    bool WaitOpened(const std::string& url);
    // The addresses the URL opener has been given, read once a marker
    // opened now has arrived (for checks that nothing was opened).
    std::vector<std::string> OpenedUrls();
    // The colour of a pixel of the banner's window.
    unsigned Pixel(int x, int y) const;

    std::string serverRoot_;
    std::unique_ptr<HttpServer> server_;
    std::unique_ptr<CWnd> frame_;
    std::unique_ptr<CAdBanner> banner_;
    std::string openerDir_;
    std::string openerLog_;
    std::string cacheHost_;
};

// The same banner on a real X server of its own (Xvfb), with the real
// pointer; what it shows is read back from the server's screen.
class BannerOnScreenFixture : public BannerFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // The screen's pixels over the banner's window, read from the root
    // window (not from the window's own image).
    QImage ScreenOfBanner() const;
    // The share of the pixels of picture, placed at (left, top) of shot and
    // cut to it, that shot shows in exactly the picture's colour.
    static double Likeness(const QImage& shot, const QImage& picture, int left, int top);

    Xvfb xvfb_;
};

}  // namespace velt::test
