#include "tests/banner/banner_fixture.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/core/root.h"
#include "platform/user/application.h"
#include "platform/shell/shell.h"
#include "platform/user/window_styles.h"
#include "platform/user/window_surface.h"
#include "tests/support/temp_root.h"

namespace velt::test {

namespace fs = std::filesystem;

// Pending events are handled before pred is asked, and pred is asked before the deadline is
// checked, so both happen at least once even with a time-out of 0. Each pass calls pred once,
// which lets callers count changes inside it. The deadline is in real time and does not follow
// VELTPAT_TIME_SCALE.
bool PumpUntil(const std::function<bool()>& pred, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (pred()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        // Waits for the next event (the banner's timer brings one soon).
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
}

void BannerFixture::SetUp() {
    ASSERT_NE(velt::ui::EnsureApplication(), nullptr);
    setenv("VELTPAT_TIME_SCALE", "10", 1);
    velt::ResetPersonality();
    // Beside the personality root, which is this test's own.
    fs::path root = RootDir() + "-ad-server";
    serverRoot_ = root.string();
    fs::create_directories(root / "cgi-bin");
    fs::create_directories(root / "ads");
    HttpServerOptions options;
    options.root = serverRoot_;
    server_ = std::make_unique<HttpServer>(options);
    // Url asks the running server for its port, so lists that contain addresses can only be built
    // after this.
    ASSERT_TRUE(server_->Start()) << server_->Error();

    // The opener appends each address as a line and is done when it is there.
    openerDir_ = RootDir() + "-opener";
    openerLog_ = openerDir_ + "/opened";
    fs::create_directories(openerDir_);
    // The stream is a temporary that closes at the end of the statement, so the script is complete
    // before it is made executable.
    std::ofstream(openerDir_ + "/xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" << openerLog_ << "\"\n";
    fs::permissions(openerDir_ + "/xdg-open", fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    // The directory goes in front, so this script is found before a real xdg-open and before those
    // of earlier tests.
    setenv("PATH", (openerDir_ + ":" + (path ? path : "")).c_str(), 1);
    // The tests append bare file names to this, so the slash at the end is needed.
    cacheHost_ = HostC("WINDOWS/kwocache/");
}

// The order matters: the banner stops while its server still runs, and it goes before the frame
// that is its parent window. The null checks cover tests that start no banner and a SetUp that
// failed early.
void BannerFixture::TearDown() {
    if (banner_) {
        banner_->Stop();
        EXPECT_FALSE(banner_->HasJobs());
        banner_.reset();
    }
    if (frame_) {
        frame_->DestroyWindow();
        frame_.reset();
    }
    if (server_) server_->Stop();
    std::error_code ignored;
    fs::remove_all(serverRoot_, ignored);
    fs::remove_all(openerDir_, ignored);
    unsetenv("VELTPAT_TIME_SCALE");
}

// Each line feed gets a carriage return in front, so text must come with bare line feeds: "a\r\n"
// would be stored as "a\r\r\n".
void BannerFixture::ServeList(const std::string& text) {
    std::string crlf;
    for (char c : text) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    ServeFile("cgi-bin/AdDriver.exe", crlf);
}

// The bytes go to a file beside the target that is then renamed over it, so a request arriving
// meanwhile sees the old file or the whole new one, never a part.
void BannerFixture::ServeFile(const std::string& path, const std::string& bytes) {
    fs::path target = fs::path(serverRoot_) / path;
    fs::create_directories(target.parent_path());
    fs::path part = target;
    part += ".part";
    std::ofstream(part, std::ios::binary) << bytes;
    fs::rename(part, target);
}

std::string BannerFixture::Picture(const std::string& name) {
    return ReadHostFile((fs::path(BinDir()).parent_path() / "ads" / name).string());
}

std::string BannerFixture::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(server_->Port()) + path;
}

std::vector<std::string> BannerFixture::Requests(const std::string& prefix) const {
    std::vector<std::string> hits;
    std::string needle = "\"path\": \"" + prefix;
    for (const std::string& line : server_->LogLines())
        if (line.find(needle) != std::string::npos) hits.push_back(line);
    return hits;
}

// The default settings come first, then adjust, then Create. Because StartOnCreate is set, the
// banner begins its work during Create, and settings changed on the returned reference may come
// too late. The reference is valid until banner_ is reset.
CAdBanner& BannerFixture::StartBanner(const std::function<void(CAdBanner&)>& adjust) {
    frame_ = std::make_unique<CWnd>();
    RECT frameRect{100, 100, 100 + 520, 100 + 120};
    EXPECT_TRUE(frame_->Create(nullptr, "Banner", WS_POPUP | WS_VISIBLE, frameRect, nullptr, 0));
    frame_->SetForegroundWindow();
    banner_ = std::make_unique<CAdBanner>();
    CAdBanner& b = *banner_;
    b.UserName = "Unbekannt";
    b.GameId = "VeltPatch";
    b.Sku = "Patch";
    b.DefaultBitmapId = 145;
    b.DefaultUrl = "http://www.zentrix.example/";
    b.DefaultTooltip = "Goto the Zentrix website";
    b.ShowDefaultPicture = true;
    b.StartOnCreate = true;
    b.AdServerHost = "127.0.0.1";
    b.AdListUrl = Url("/cgi-bin/AdDriver.exe");
    b.SetFrame(4, 2, CLR_NONE, nullptr);
    if (adjust) adjust(b);
    RECT place{10, 10, 10 + 488, 10 + 71};
    EXPECT_TRUE(b.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, place, frame_.get(), 0));
    return b;
}

// The opener is a process of its own, so the log is opened anew on each pass; while it does not
// exist it simply yields no lines. The whole log is searched, so an address opened earlier in the
// test counts too.
bool BannerFixture::WaitOpened(const std::string& url) {
    return PumpUntil([&] {
        std::ifstream in(openerLog_);
        for (std::string l; std::getline(in, l);)
            if (l == url) return true;
        return false;
    });
}

std::vector<std::string> BannerFixture::OpenedUrls() {
    // The random number tells this marker from those of earlier calls. Once it is the last line,
    // the addresses before it are the answer, and the marker itself is taken off.
    std::string marker = "http://marker.example/" + std::to_string(std::rand());
    ShellExecuteA(nullptr, "open", marker.c_str(), nullptr, nullptr, 1);
    std::vector<std::string> lines;
    PumpUntil([&] {
        lines.clear();
        std::ifstream in(openerLog_);
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return !lines.empty() && lines.back() == marker;
    });
    if (!lines.empty() && lines.back() == marker) lines.pop_back();
    return lines;
}

unsigned BannerFixture::Pixel(int x, int y) const {
    velt::ui::SurfaceWidget* s = velt::ui::SurfaceOf(banner_->GetSafeHwnd());
    if (!s) return 0;
    // The mask drops the alpha byte, so 0xFF102030 becomes 0x102030. A missing surface gives 0,
    // the same as black.
    return static_cast<unsigned>(s->Pixels().pixel(x, y)) & 0xFFFFFFu;
}

void BannerOnScreenFixture::SetUp() {
    std::string error;
    ASSERT_TRUE(xvfb_.Start(&error)) << error;
    setenv("DISPLAY", xvfb_.Display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    BannerFixture::SetUp();
}

void BannerOnScreenFixture::TearDown() {
    BannerFixture::TearDown();
    velt::ui::DestroyApplication();
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    xvfb_.Stop();
}

QImage BannerOnScreenFixture::ScreenOfBanner() const {
    RECT r{};
    banner_->GetWindowRect(&r);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return {};
    return screen->grabWindow(0, r.left, r.top, r.right - r.left, r.bottom - r.top).toImage();
}

double BannerOnScreenFixture::Likeness(const QImage& shot, const QImage& picture, int left, int top) {
    const int w = std::min(picture.width(), shot.width() - left), h = std::min(picture.height(), shot.height() - top);
    if (w <= 0 || h <= 0) return 0;
    long same = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            same += (shot.pixel(left + x, top + y) & 0xFFFFFFu) == (picture.pixel(x, y) & 0xFFFFFFu);
    return static_cast<double>(same) / (static_cast<double>(w) * h);
}

}  // namespace velt::test
