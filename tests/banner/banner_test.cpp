// The banner window against a real HTTP ad server: states, rotation, the
// fetch decision, clicks, the popup's hover logic, and stops at any moment.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "banner/ad_banner.h"
#include "banner/popup_ctrl.h"
#include "platform/files/files.h"
#include "platform/registry/registry.h"
#include "platform/system/clock.h"
#include "platform/dialogs/message_box.h"
#include "platform/user/window_styles.h"
#include "tests/banner/banner_fixture.h"
#include "platform/core/root.h"
#include "tests/support/temp_root.h"

namespace {

namespace fs = std::filesystem;
using velt::test::PumpUntil;
using velt::RootDir;

// Drives a CAdBanner window through its whole life and compares four views of it: its own state
// calls, the requests the server logged, the files in the host's cache folder and the registry. A
// test that needs ads puts pictures and list on the server before StartBanner, whose callback sets
// public fields such as AdServerHost. The banner works through jobs and a timer, so checks wait in
// PumpUntil for a condition and not for a fixed time. Checks that something did not happen come
// after such a wait, because before it they would hold for a banner that has done nothing yet.
class BannerTest : public velt::test::BannerFixture {};

// Builds one list entry whose keys carry the two-digit number n: 0 gives File00, SrcPath00 and
// Size00. The text in more is appended as it is, so its keys must bear the same number and each of
// its lines its own line end. The size is passed apart from the file so that a test can announce a
// wrong one.
std::string Ad(int n, const std::string& file, const std::string& src, int size, const std::string& more = "") {
    char k[8];
    std::snprintf(k, sizeof k, "%02d", n);
    std::string s = std::string("File") + k + "=" + file + "\nSrcPath" + k + "=" + src + "\nSize" + k + "=" +
                    std::to_string(size) + "\n";
    return s + more;
}

TEST_F(BannerTest, ServerSilentKeepsTheDefault) {
    CAdBanner& b = StartBanner([](CAdBanner& b) { b.AdServerHost = ""; });
    EXPECT_EQ(b.GetState(), AdBannerState::ShowingDefault);  // painted at once
    // An armed timer with no jobs left means the start work is over; only then does an empty
    // request log say that the server was left alone.
    ASSERT_TRUE(PumpUntil([&] { return b.IsTimerArmed() && !b.HasJobs(); }));
    EXPECT_EQ(b.GetState(), AdBannerState::ShowingDefault);
    EXPECT_FALSE(b.IsInternetBound());
    EXPECT_TRUE(Requests("/").empty());
    // A click opens the default address.
    b.SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(20, 20));
    EXPECT_TRUE(WaitOpened("http://www.zentrix.example/"));
}

TEST_F(BannerTest, AdServerHostSettingEmptyKeepsTheBannerOffline) {
    struct Case {
        const char* what;
        const char* value;  // null: absent
        std::string host;
    };
    const Case cases[] = {
        {"absent: the built-in host", nullptr, "ads.kestroworks.example"},
        {"set", "127.0.0.1", "127.0.0.1"},
        {"emptied by the administrator", "", ""},  // last: the banner below has it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\KestroWorks\\VELTPatch", 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        // Takes away the value of the previous case, so that the absent case really finds none and
        // no case passes on what an earlier one wrote.
        RegDeleteValueA(key, "AdServerHost");
        if (c.value)
            RegSetValueExA(key, "AdServerHost", 0, REG_SZ, reinterpret_cast<const BYTE*>(c.value),
                           static_cast<DWORD>(std::strlen(c.value) + 1));
        RegCloseKey(key);
        // A new object is constructed for each case because the setting shows up in a freshly made
        // banner, without any window or Start.
        EXPECT_EQ(CAdBanner().AdServerHost, c.host);
    }
    // The emptied setting, with the list on a real server: nothing is
    // pinged, looked up or asked for; the default picture stays.
    ServeList("[AdList]\n");
    // The host comes from another fresh CAdBanner, so the started banner runs with what the
    // registry holds and not with a value chosen here.
    CAdBanner& b = StartBanner([](CAdBanner& b) { b.AdServerHost = CAdBanner().AdServerHost; });
    ASSERT_TRUE(PumpUntil([&] { return b.IsTimerArmed() && !b.HasJobs(); }));
    EXPECT_EQ(b.AdServerHost, "");
    EXPECT_EQ(b.GetState(), AdBannerState::ShowingDefault);
    EXPECT_FALSE(b.IsInternetBound());
    EXPECT_TRUE(Requests("/").empty());
}

TEST_F(BannerTest, ListWithoutAds) {
    ServeList("[AdList]\n");
    CAdBanner& b = StartBanner();
    // ShowingAds is reached even by a list with no entry: the state says that a list was taken,
    // not that a picture is there. The index stays at -1 then.
    ASSERT_TRUE(PumpUntil([&] { return b.GetState() == AdBannerState::ShowingAds && !b.HasJobs(); }));
    EXPECT_EQ(b.GetAdCount(), 0u);
    EXPECT_TRUE(b.IsInternetBound());
    // The identification query went with the list request.
    auto list = Requests("/cgi-bin/AdDriver.exe?user=Unbekannt&gp=VeltPatch&sku=Patch&machine=");
    EXPECT_EQ(list.size(), 1u);
    // Clicks do nothing; the default picture stays.
    b.SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(20, 20));
    EXPECT_EQ(OpenedUrls(), std::vector<std::string>{});
    EXPECT_EQ(b.GetCurrentIndex(), -1);
}

TEST_F(BannerTest, RotationFetchesOncePerFileAndClicks) {
    std::string bmp = Picture("ad_welcome.bmp");
    std::string jpg = Picture("ad_summer.jpg");
    ServeFile("ads/ad_welcome.bmp", bmp);
    ServeFile("ads/ad_summer.jpg", jpg);
    // The source path is given once without and twice with a closing slash. Both forms must lead
    // to the same request path, or the count for ad_welcome.bmp below would not come out as one.
    ServeList("[AdList]\n" +
              Ad(0, "ad_welcome.bmp", Url("/ads"), static_cast<int>(bmp.size()),
                 "VisibleTime00=3000\nURL00=http://shop.example/a\nAppendInfo00=yes\nPopupText00=Willkommen\n") +
              Ad(1, "ad_summer.jpg", Url("/ads/"), static_cast<int>(jpg.size()),
                 "VisibleTime01=3000\nURL01=http://shop.example/b\n") +
              // The same file again: found in the cache, not fetched again.
              Ad(2, "ad_welcome.bmp", Url("/ads/"), static_cast<int>(bmp.size()), "VisibleTime02=3000\n"));
    CAdBanner& b = StartBanner();
    ASSERT_TRUE(PumpUntil([&] { return b.GetState() == AdBannerState::ShowingAds; }));
    ASSERT_EQ(b.GetAdCount(), 3u);
    // The second 0 proves that the rotation wraps after the last ad. Waiting for the pending fetch
    // to end as well keeps the click and the later request counts clear of a download still under
    // way.
    for (int want : {0, 1, 2, 0}) {
        ASSERT_TRUE(PumpUntil([&] { return b.GetCurrentIndex() == want && !b.IsImageFetchPending(); }))
            << "ad " << want;
        if (want == 0) {
            b.SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(20, 20));
            EXPECT_TRUE(WaitOpened("http://shop.example/a?playerId=Unbekannt&gameId=VeltPatch"));
        }
    }
    // This picture was due three times, for ads 0, 2 and 0 again, yet the server saw one request:
    // the cache goes by file name, not by ad number.
    EXPECT_EQ(Requests("/ads/ad_welcome.bmp").size(), 1u);
    EXPECT_EQ(Requests("/ads/ad_summer.jpg").size(), 1u);
    EXPECT_TRUE(fs::exists(cacheHost_ + "ad_welcome.bmp"));
    // Each picture shown has its use record.
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\KestroWorks\\AdBanner\\Images", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    for (const char* f : {"ad_welcome.bmp", "ad_summer.jpg"}) {
        // The value name of a use record is the picture's full path as the banner sees it, not the
        // host path used for the file check above.
        std::string name = b.CacheDirectory + f;
        EXPECT_EQ(RegQueryValueExA(key, name.c_str(), nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS) << f;
    }
    RegCloseKey(key);
}

TEST_F(BannerTest, OneAdComesBackWithoutReload) {
    std::string jpg = Picture("ad_summer.jpg");
    ServeFile("ads/ad_summer.jpg", jpg);
    ServeList("[AdList]\n" + Ad(0, "ad_summer.jpg", Url("/ads/"), static_cast<int>(jpg.size()), "VisibleTime00=0\n"));
    CAdBanner& b = StartBanner();
    ASSERT_TRUE(PumpUntil([&] { return b.GetCurrentIndex() == 0 && !b.IsImageFetchPending(); }));
    unsigned shown = 0;
    ASSERT_TRUE(PumpUntil([&] {
        // The pixel is read anew on each poll and kept once it differs from the corner pixel and
        // the file is in the cache. Without that condition, shown could hold a colour from before
        // the ad was painted, and the comparison at the end would fail for the wrong reason.
        shown = Pixel(100, 30);
        return fs::exists(cacheHost_ + "ad_summer.jpg") && shown != Pixel(0, 0);
    }));
    // With the file gone, a reload would find nothing and show the default
    // picture: the ad's pixels stay while it comes back every tick.
    fs::remove(cacheHost_ + "ad_summer.jpg");
    // With VisibleTime00=0 the ad is due again at once, so this span covers many returns of the
    // same ad. The unsigned difference stays right even if the tick counter wraps in between.
    DWORD start = GetTickCount();
    ASSERT_TRUE(PumpUntil([&] { return GetTickCount() - start > 1000; }));
    EXPECT_EQ(b.GetCurrentIndex(), 0);
    EXPECT_EQ(Pixel(100, 30), shown);
    EXPECT_EQ(Requests("/ads/ad_summer.jpg").size(), 1u);
}

TEST_F(BannerTest, CacheNewerOrOlderThanStamp) {
    std::string jpg = Picture("ad_summer.jpg");
    std::string bmp = Picture("ad_welcome.bmp");
    ServeFile("ads/ad_summer.jpg", jpg);
    ServeFile("ads/ad_welcome.bmp", bmp);
    // Both copies are written now, so their file times lie between the two stamps in the list:
    // later than 12/17/97, earlier than 1/1/2037. The sizes match the list, which leaves the date
    // as the only reason to fetch.
    velt::test::WriteHostFile(cacheHost_ + "ad_summer.jpg", jpg);   // newer than 1997
    velt::test::WriteHostFile(cacheHost_ + "ad_welcome.bmp", bmp);  // older than 2037
    ServeList("[AdList]\n" +
              Ad(0, "ad_summer.jpg", Url("/ads/"), static_cast<int>(jpg.size()), "Date00=12/17/97\nVisibleTime00=200\n") +
              Ad(1, "ad_welcome.bmp", Url("/ads/"), static_cast<int>(bmp.size()),
                 "Date01=1/1/2037\nVisibleTime01=200\n"));
    CAdBanner& b = StartBanner();
    ASSERT_TRUE(PumpUntil([&] { return b.GetState() == AdBannerState::ShowingAds; }));
    // Several rounds: the old copy is fetched once, the new one never.
    int rounds = 0;
    // Starting from -1 makes the first arrival at ad 0 count as a round.
    int last = -1;
    ASSERT_TRUE(PumpUntil([&] {
        int i = b.GetCurrentIndex();
        // Only a change to 0 counts, not each poll that finds 0. Three arrivals therefore mean
        // that ad 1 had its turn at least twice in between.
        if (i != last && i == 0) ++rounds;
        last = i;
        return rounds >= 3;
    }));
    EXPECT_EQ(Requests("/ads/ad_summer.jpg").size(), 0u);
    // The fetched copy is still older than 2037, so the date alone would call for it again in each
    // round. One request shows that a file fetched during this run is not fetched a second time.
    EXPECT_EQ(Requests("/ads/ad_welcome.bmp").size(), 1u);
}

TEST_F(BannerTest, WrongSizeAndHostileNamesShowTheDefault) {
    std::string jpg = Picture("ad_summer.jpg");
    ServeFile("ads/ad_summer.jpg", jpg);
    ServeList("[AdList]\n" +
              Ad(0, "ad_summer.jpg", Url("/ads/"), static_cast<int>(jpg.size()) + 1, "VisibleTime00=200\n") +
              Ad(1, "..\\..\\evil.jpg", Url("/ads/"), 10, "VisibleTime01=200\n"));
    CAdBanner& b = StartBanner();
    // Counts changes of the index, starting from no ad: 0, 1, 0, 1, 0 makes five, so both bad
    // entries have come up twice before the checks.
    int seen = 0, last = -1;
    ASSERT_TRUE(PumpUntil([&] {
        int i = b.GetCurrentIndex();
        if (i != last) ++seen;
        last = i;
        return seen >= 5 && !b.IsImageFetchPending();
    }));
    // The picture of the wrong size went; it is not asked for again.
    EXPECT_FALSE(fs::exists(cacheHost_ + "ad_summer.jpg"));
    EXPECT_EQ(Requests("/ads/ad_summer.jpg").size(), 1u);
    EXPECT_TRUE(Requests("/ads/..").empty());
    EXPECT_TRUE(Requests("/evil").empty());
    EXPECT_FALSE(fs::exists(velt::test::HostC("evil.jpg")));
    EXPECT_FALSE(fs::exists(velt::test::HostC("WINDOWS/evil.jpg")));
}

TEST_F(BannerTest, CacheHeldToItsDiskLimitWhileManyLargeAdsCome) {
    // 24 ads of 384,054 bytes each, every one shown for a tick only, and
    // "Image Disk Limit" 1 MiB.
    const std::int64_t limit = 1 << 20;
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\KestroWorks\\AdBanner", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const DWORD limitValue = static_cast<DWORD>(limit);
    RegSetValueExA(key, "Image Disk Limit", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&limitValue), sizeof limitValue);
    RegCloseKey(key);
    // 640 x 200 pixels of 3 bytes are 384,000 bytes, and the BMP headers add 54. A row of 1,920
    // bytes is a multiple of four and needs no padding. All 24 files together come to 9,217,296
    // bytes, far more than the limit of 1,048,576.
    QImage picture(640, 200, QImage::Format_RGB888);
    picture.fill(QColor(200, 40, 90));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "BMP"));
    const std::string bmp(bytes.constData(), static_cast<size_t>(bytes.size()));
    const int count = 24;
    std::string list = "[AdList]\n";
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "big%02d.bmp", i);
        ServeFile(std::string("ads/") + name, bmp);
        list += Ad(i, name, Url("/ads/"), static_cast<int>(bmp.size()));
    }
    ServeList(list);
    // Adds up the pictures only: the stored list lies in the same folder but does not count
    // against the limit.
    auto cacheBytes = [&] {
        std::int64_t total = 0;
        std::error_code ec;
        for (const auto& f : fs::directory_iterator(cacheHost_, ec))
            if (f.path().filename() != "AdBanner.adl") total += static_cast<std::int64_t>(f.file_size(ec));
        return total;
    };
    CAdBanner& b = StartBanner();
    std::int64_t peak = 0;
    ASSERT_TRUE(PumpUntil(
        [&] {
            // The size is sampled on each poll, while fetches and deletions are going on; a look
            // at the end alone would miss a cache that had grown too large in the meantime.
            peak = std::max(peak, cacheBytes());
            return Requests("/ads/big").size() == static_cast<size_t>(count) && !b.IsImageFetchPending();
        },
        120000));
    std::printf("cache peak %lld bytes over %d pictures of %zu bytes (limit %lld), %lld at the end\n",
                static_cast<long long>(peak), count, bmp.size(), static_cast<long long>(limit),
                static_cast<long long>(cacheBytes()));
    // Within the limit plus the picture in use; while a fetch ends, one more.
    EXPECT_LE(peak, limit + 2 * static_cast<std::int64_t>(bmp.size()));
    // The bound is 1,432,630 bytes, which has room for three pictures (1,152,162) but not for four
    // (1,536,216): two within the limit and the one in use.
    EXPECT_LE(cacheBytes(), limit + static_cast<std::int64_t>(bmp.size()));
    // Every picture left in the cache has its use record, so the daily
    // clean-up can remove it even though it was never painted.
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\KestroWorks\\AdBanner\\Images", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    // Counts the pictures looked at, since an empty folder would otherwise pass the loop without a
    // single check.
    int left = 0;
    for (const auto& f : fs::directory_iterator(cacheHost_)) {
        std::string name = f.path().filename().string();
        if (name == "AdBanner.adl") continue;
        ++left;
        EXPECT_EQ(RegQueryValueExA(key, (b.CacheDirectory + name).c_str(), nullptr, nullptr, nullptr, nullptr),
                  ERROR_SUCCESS)
            << name;
    }
    RegCloseKey(key);
    EXPECT_GE(left, 1);
}

TEST_F(BannerTest, StopDuringDownloadAndTwice) {
    std::string jpg = Picture("ad_summer.jpg");
    ServeFile("ads/ad_summer.jpg", jpg);
    // The script is handed over when a server is made, so a delay needs a new one. It serves the
    // same root, which keeps the picture stored above available.
    server_.reset();
    velt::test::HttpServerOptions options;
    options.root = serverRoot_;
    options.script = R"({"delays": {"/ads/ad_summer.jpg": 30}})";
    server_ = std::make_unique<velt::test::HttpServer>(options);
    ASSERT_TRUE(server_->Start());
    ServeList("[AdList]\n" + Ad(0, "ad_summer.jpg", Url("/ads/"), static_cast<int>(jpg.size())));
    CAdBanner& b = StartBanner();
    // A pending fetch alone could mean that the request has not left yet. With the request in the
    // server's log as well, Stop falls into the wait for the answer.
    ASSERT_TRUE(PumpUntil([&] { return b.IsImageFetchPending() && !Requests("/ads/ad_summer.jpg").empty(); }));
    b.Stop();
    // No messages are pumped between Stop and these checks: jobs, timer and internet binding must
    // be gone when Stop returns, not some time later.
    EXPECT_EQ(b.GetState(), AdBannerState::Idle);
    EXPECT_FALSE(b.HasJobs());
    EXPECT_FALSE(b.IsTimerArmed());
    EXPECT_FALSE(b.IsInternetBound());
    b.Stop();  // again: nothing to do
    EXPECT_EQ(b.GetState(), AdBannerState::Idle);
}

TEST_F(BannerTest, StopDuringPing) {
    // A host that resolves to nothing: the ping goes on through its pauses.
    CAdBanner& b = StartBanner([](CAdBanner& b) { b.AdServerHost = "nohost.invalid"; });
    EXPECT_TRUE(b.HasJobs());
    b.Stop();
    EXPECT_FALSE(b.HasJobs());
    EXPECT_EQ(b.GetState(), AdBannerState::Idle);
    // The start job's arming request, if it came, is stale now.
    DWORD start = GetTickCount();
    // The pumping is the point here, so its result is not used: a message posted before Stop is
    // delivered now and must not arm the timer of an idle banner.
    PumpUntil([&] { return GetTickCount() - start > 500; });
    EXPECT_FALSE(b.IsTimerArmed());
}

TEST_F(BannerTest, BrowserFailureShowsTwoBoxes) {
    std::vector<velt::ui::MessageBoxCall> boxes;
    // Answers each box at once with IDOK and records it. SendMessage returns only after the click
    // has been handled, so both boxes are in the list by then.
    velt::ui::SetMessageBoxResponder([&](const velt::ui::MessageBoxCall& c) {
        boxes.push_back(c);
        return IDOK;
    });
    CAdBanner& b = StartBanner([](CAdBanner& b) {
        b.AdServerHost = "";
        b.DefaultUrl = "file:///etc/passwd";  // refused by the shell
    });
    b.SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(20, 20));
    // The responder holds a reference to the local boxes, so it is removed before the first
    // ASSERT, which can leave the test early.
    velt::ui::SetMessageBoxResponder({});
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "Unable to start Web Browser.");
    EXPECT_EQ(boxes[1].text, "file:///etc/passwd");
    EXPECT_EQ(boxes[1].caption, "Unable to start browser");
    EXPECT_EQ(OpenedUrls(), std::vector<std::string>{});
}

TEST_F(BannerTest, StartStopCyclesAtRandomMoments) {
    std::string jpg = Picture("ad_summer.jpg");
    ServeFile("ads/ad_summer.jpg", jpg);
    // The first list holds no ads but names a second address, so a start has two list requests
    // before the picture, and a stop can fall into any of these stages.
    ServeList("[NewSourcePath]\nAdBanner=" + Url("/list2") + "\n");
    ServeFile("list2", "[AdList]\r\n" + Ad(0, "ad_summer.jpg", Url("/ads/"), static_cast<int>(jpg.size()), "VisibleTime00=0\n"));
    // This first banner is needed for its surroundings: StartBanner sets up the frame window that
    // serves as parent to the banners made in the loop.
    CAdBanner& first = StartBanner();
    first.Stop();
    // A fixed seed gives the same series of waits in each run, so a failing cycle number can be
    // repeated.
    std::srand(12);
    // Fewer cycles for slow builds (sanitizers): VELTPAT_BANNER_CYCLES.
    const char* cycles = std::getenv("VELTPAT_BANNER_CYCLES");
    int count = cycles ? std::atoi(cycles) : 100;
    for (int cycle = 0; cycle < count; ++cycle) {
        SCOPED_TRACE(cycle);
        banner_.reset();
        banner_ = std::make_unique<CAdBanner>();
        CAdBanner& b = *banner_;
        b.AdServerHost = "127.0.0.1";
        b.AdListUrl = Url("/cgi-bin/AdDriver.exe");
        b.ShowDefaultPicture = true;
        // 488 x 71 pixels: the picture area of 484 x 67 plus a frame of 2 on each side.
        RECT place{10, 10, 498, 81};
        ASSERT_TRUE(b.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, place, frame_.get(), 0));
        b.Start();
        // Gives 0 to 39, used in steps of ten ticks: the stop comes between 0 and 390 ticks after
        // Start.
        int wait = std::rand() % 40;
        DWORD start = GetTickCount();
        PumpUntil([&] { return static_cast<int>(GetTickCount() - start) >= wait * 10; });
        b.Stop();
        ASSERT_FALSE(b.HasJobs());
        ASSERT_EQ(b.GetState(), AdBannerState::Idle);
        // The window goes while its object still exists; the object itself is released at the top
        // of the next cycle.
        b.DestroyWindow();
    }
}

}  // namespace

namespace {

TEST_F(BannerTest, PicturesFromAnFtpSourceRotate) {
    std::string small = Picture("ad_small.jpg");
    std::string jpg = Picture("ad_summer.jpg");
    // The folder lies beside the test root and not in it, so the test has to remove it itself at
    // the end.
    std::string pub = RootDir() + "-ftp-pub";
    fs::create_directories(pub);
    velt::test::WriteHostFile(pub + "/ad_small.jpg", small);
    velt::test::FtpServerOptions ftpOptions;
    ftpOptions.root = pub;
    ftpOptions.anonymousRoot = pub;
    velt::test::FtpServer ftp(ftpOptions);
    ASSERT_TRUE(ftp.Start()) << ftp.Error();
    ServeFile("ads/ad_summer.jpg", jpg);
    // The port is known only once the server runs, so the address is put together after Start.
    std::string ftpUrl = "ftp://127.0.0.1:" + std::to_string(ftp.Port()) + "/";
    ServeList("[AdList]\n" +
              Ad(0, "ad_small.jpg", ftpUrl, static_cast<int>(small.size()),
                 "VisibleTime00=300\nBackgroundColor00=(LR),4\n") +
              Ad(1, "ad_summer.jpg", Url("/ads/"), static_cast<int>(jpg.size()), "VisibleTime01=300\n"));
    CAdBanner& b = StartBanner();
    // Two full turns: the rotation has to go from the FTP ad to the HTTP ad and back. The index
    // alone does not prove a download, which is why the server's log and the cached file are
    // checked afterwards.
    for (int want : {0, 1, 0, 1}) ASSERT_TRUE(PumpUntil([&] { return b.GetCurrentIndex() == want; })) << want;
    EXPECT_TRUE(ftp.LogContains("ad_small.jpg"));
    EXPECT_TRUE(fs::exists(cacheHost_ + "ad_small.jpg"));
    fs::remove_all(pub);
}

}  // namespace
