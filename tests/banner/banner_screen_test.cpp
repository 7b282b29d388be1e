// What the banner shows on a real X server, read back from the screen: the
// default picture until an ad is there, and for every ad its own picture
// (or the default picture) together with its popup text and its click.
#include <gtest/gtest.h>

#include <QCursor>
#include <QByteArray>
#include <QImage>
#include <cstdio>
#include <functional>

#include "banner/ad_banner.h"
#include "banner/popup_ctrl.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/user/window_styles.h"
#include "resources/resource.h"
#include "tests/banner/banner_fixture.h"

namespace {

using velt::test::PumpUntil;

class BannerScreenTest : public velt::test::BannerOnScreenFixture {
protected:
    // The inner area starts after the frame of width 2.
    static constexpr int kInner = 2;

    // A fresh ad server over the same files, with this script.
    void Serve(const std::string& script) {
        server_.reset();
        velt::test::HttpServerOptions options;
        options.root = serverRoot_;
        options.script = script;
        server_ = std::make_unique<velt::test::HttpServer>(options);
        ASSERT_TRUE(server_->Start()) << server_->Error();
    }

    // Waits until the screen shows picture inside the frame, cut to the
    // inner area (while holds).
    bool ScreenShows(const QImage& picture, const std::function<bool()>& holds, double* likeness) {
        return PumpUntil([&] {
            const QImage shot = ScreenOfBanner();
            const QRect inner(0, 0, shot.width() - 2 * kInner, shot.height() - 2 * kInner);
            *likeness = Likeness(shot, picture.copy(inner & picture.rect()), kInner, kInner);
            return *likeness > 0.99 || !holds();
        }) && *likeness > 0.99;
    }
};

TEST_F(BannerScreenTest, DefaultPictureUntilAnAdIsThere) {
    // The header picture fills the banner's inner area of 484 x 67.
    const QImage header = velt::ui::BitmapResourceImage(IDB_HEADER);
    ASSERT_GE(header.width(), 484);
    ASSERT_GE(header.height(), 67);
    struct Case {
        const char* what;
        const char* host;         // AdServerHost
        const char* script;       // of the ad server
        const char* list;         // served as the ad list
        AdBannerState state;      // while the default picture shows
    };
    const Case cases[] = {
        {"offline", "", nullptr, "[AdList]\n", AdBannerState::ShowingDefault},
        {"the list is on its way", "127.0.0.1", R"({"delays": {"/cgi-bin/AdDriver.exe": 600}})", "[AdList]\n",
         AdBannerState::ShowingDefault},
        {"a list without ads", "127.0.0.1", nullptr, "[AdList]\n", AdBannerState::ShowingAds},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Serve(c.script ? c.script : "");
        ServeList(c.list);
        CAdBanner& b = StartBanner([&](CAdBanner& b) { b.AdServerHost = c.host; });
        ASSERT_TRUE(PumpUntil([&] { return b.GetState() == c.state; }));
        double likeness = 0;
        EXPECT_TRUE(ScreenShows(header, [&] { return b.GetState() == c.state; }, &likeness)) << likeness;
        EXPECT_EQ(b.GetState(), c.state);
        b.Stop();
        banner_.reset();
        frame_->DestroyWindow();
        frame_.reset();
    }
}

TEST_F(BannerScreenTest, EveryAdShowsItsOwnPictureTextAndClick) {
    const std::string bmp = Picture("ad_welcome.bmp");
    const std::string jpg = Picture("ad_summer.jpg");
    ServeFile("ads/ad_welcome.bmp", bmp);
    ServeFile("ads/ad_summer.jpg", jpg);
    Serve(R"({"status": {"/ads/gone.jpg": 404}})");
    // A good picture, a missing one, and one a byte off its size; each
    // stays three seconds (time runs ten times faster).
    std::string list = "[AdList]\n";
    struct Ad {
        const char* file;
        std::size_t size;
        const char* url;
        const char* text;
    };
    const Ad ads[] = {{"ad_welcome.bmp", bmp.size(), "http://shop.example/welcome", "Willkommen"},
                      {"gone.jpg", 1000, "http://shop.example/gone", "Verschwunden"},
                      {"ad_summer.jpg", jpg.size() + 1, "http://shop.example/summer", "Sommer"}};
    for (int i = 0; i < 3; ++i) {
        char n[8];
        std::snprintf(n, sizeof n, "%02d", i);
        list += std::string("File") + n + "=" + ads[i].file + "\nSrcPath" + n + "=" + Url("/ads/") + "\nSize" + n +
                "=" + std::to_string(ads[i].size) + "\nURL" + n + "=" + ads[i].url + "\nPopupText" + n + "=" +
                ads[i].text + "\nVisibleTime" + n + "=30000\n";
    }
    ServeList(list);
    const QImage welcome = QImage::fromData(QByteArray(bmp.data(), static_cast<int>(bmp.size())), "BMP");
    ASSERT_EQ(welcome.size(), QSize(484, 67));
    const QImage header = velt::ui::BitmapResourceImage(IDB_HEADER);

    CAdBanner& b = StartBanner();
    // The pointer rests near the banner's lower right corner: the popup
    // comes below it, outside the banner's pixels.
    RECT place{};
    b.GetWindowRect(&place);
    QCursor::setPos(place.right - 10, place.bottom - 6);
    for (int k : {0, 1, 2, 0}) {
        SCOPED_TRACE(k);
        ASSERT_TRUE(PumpUntil([&] { return b.GetCurrentIndex() == k && !b.IsImageFetchPending(); }));
        auto onScreen = [&] { return b.GetCurrentIndex() == k; };
        double likeness = 0;
        EXPECT_TRUE(ScreenShows(k == 0 ? welcome : header, onScreen, &likeness)) << likeness;
        EXPECT_TRUE(PumpUntil([&] { return !onScreen() || (b.IsPopupShown() && b.Popup()->Text() == ads[k].text); }));
        ASSERT_TRUE(onScreen()) << "the ad went before its picture and text were checked";
        EXPECT_EQ(b.Popup()->Text(), ads[k].text);
        b.SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(100, 20));
        EXPECT_TRUE(WaitOpened(ads[k].url));
    }
    // Each picture was asked for once: the missing one and the one of the
    // wrong size too.
    EXPECT_EQ(Requests("/ads/ad_welcome.bmp").size(), 1u);
    EXPECT_EQ(Requests("/ads/gone.jpg").size(), 1u);
    EXPECT_EQ(Requests("/ads/ad_summer.jpg").size(), 1u);
}

}  // namespace
