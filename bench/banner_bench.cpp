// The banner: (1) a rotation tick that changes the ad, decode and paint
// included, for a 484 x 67 JPEG, beside a plain QImage decode of the same
// file; (2) the CPU that an idle rotating banner (ads cached, VisibleTime
// 5 s) takes over 60 s, beside the same process idle without it; (3) the
// peak resident size of a process with a rotating banner beside one
// without; (4) how much of the window's thread two large JPEG ads shown a
// tick each leave to the rest. Prints the figures and their ratios.
//   banner_bench [SECONDS]       (idle measurement length, default 60)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/process_probe.h"
#include "banner/ad_banner.h"
#include "banner/image_cache.h"
#include "platform/core/root.h"
#include "platform/system/clock.h"
#include "platform/user/application.h"
#include "platform/user/window_styles.h"
#include "tests/servers/servers.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string g_ads;  // build/ads

class TickBanner : public CAdBanner {
public:
    void Tick() { RotationStep(); }
};

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// A banner with its pictures cached, its list from a real HTTP server.
struct Scene {
    std::unique_ptr<CWnd> frame;
    std::unique_ptr<TickBanner> banner;
};

void Cache(const std::string& name) {
    std::string host = velt::RootDir() + "/drive_c/WINDOWS/kwocache/" + name;
    fs::create_directories(fs::path(host).parent_path());
    fs::copy_file(g_ads + "/" + name, host, fs::copy_options::overwrite_existing);
}

std::unique_ptr<velt::test::HttpServer> g_server;

void Pump(double seconds);

// visibleMs -1: the list already served is kept.
Scene MakeScene(int visibleMs, bool start) {
    Cache("ad_summer.jpg");
    Cache("ad_small.jpg");
    std::string site = velt::RootDir() + "-ads";
    fs::create_directories(site + "/cgi-bin");
    std::string list = "[AdList]\r\n";
    const char* files[] = {"ad_summer.jpg", "ad_small.jpg"};
    for (int i = 0; i < 2; ++i) {
        std::string n = "0" + std::to_string(i);
        list += "File" + n + "=" + files[i] + "\r\nSize" + n + "=" +
                std::to_string(fs::file_size(g_ads + "/" + files[i])) + "\r\nVisibleTime" + n + "=" +
                std::to_string(visibleMs) + "\r\nBackgroundColor" + n + "=(LR),4\r\n";
    }
    if (visibleMs >= 0) std::ofstream(site + "/cgi-bin/AdDriver.exe", std::ios::binary) << list;
    if (!g_server) {
        velt::test::HttpServerOptions o;
        o.root = site;
        g_server = std::make_unique<velt::test::HttpServer>(o);
        g_server->Start();
    }
    Scene s;
    s.frame = std::make_unique<CWnd>();
    RECT fr{0, 0, 520, 100};
    s.frame->Create(nullptr, "Bench", WS_POPUP | WS_VISIBLE, fr, nullptr, 0);
    s.banner = std::make_unique<TickBanner>();
    TickBanner& b = *s.banner;
    b.ShowDefaultPicture = true;
    b.DefaultBitmapId = 145;
    b.AdServerHost = start ? "127.0.0.1" : "";
    b.AdListUrl = "http://127.0.0.1:" + std::to_string(g_server->Port()) + "/cgi-bin/AdDriver.exe";
    b.StartOnCreate = true;
    b.SetFrame(4, 2, CLR_NONE, nullptr);
    RECT place{4, 4, 4 + 488, 4 + 71};
    b.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, place, s.frame.get(), 0);
    auto end = Clock::now() + std::chrono::seconds(30);
    while (start && Clock::now() < end && !(b.GetState() == AdBannerState::ShowingAds && b.IsTimerArmed()))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (start && b.GetState() != AdBannerState::ShowingAds) std::fprintf(stderr, "banner_bench: no ad list\n");
    return s;
}

// The event loop as the wizard runs it, for that long.
void Pump(double seconds) {
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

// A child that runs 5 s with or without a rotating banner; its peak in KiB.
long ChildPeak(const char* self, bool withBanner) {
    pid_t pid = fork();
    if (pid == 0) {
        execl(self, self, withBanner ? "--rss-with" : "--rss-without", nullptr);
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    std::ifstream in(velt::RootDir() + (withBanner ? "/peak-with" : "/peak-without"));
    long kib = 0;
    in >> kib;
    return kib;
}

}  // namespace

int main(int argc, char** argv) {
    std::string root = fs::temp_directory_path() / ("banner-bench-" + std::to_string(getuid()));
    setenv("VELTPAT_ROOT", root.c_str(), 0);
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    g_ads = (fs::path(argv[0]).parent_path().parent_path() / "ads").string();
    velt::ui::EnsureApplication();
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "--rss-with" || mode == "--rss-without") {
        Scene s = MakeScene(200, mode == "--rss-with");
        if (mode == "--rss-without") s.banner->DestroyWindow();
        Pump(5);
        std::ofstream(velt::RootDir() + (mode == "--rss-with" ? "/peak-with" : "/peak-without")) << velt::bench::PeakRssKiB();
        return 0;
    }
    double idleSeconds = argc > 1 ? std::atof(argv[1]) : 60;

    // (1) Rotation ticks that change the ad, each painted at once.
    {
        Scene s = MakeScene(0, true);
        std::vector<double> tick, decode;
        std::string jpg = g_ads + "/ad_summer.jpg";
        // Only ticks that change the ad count: an ad stays at least a few
        // times its decode, so some ticks in between change nothing.
        for (int tries = 0; tick.size() < 200 && tries < 100000; ++tries) {
            int before = s.banner->GetCurrentIndex();
            auto t0 = Clock::now();
            s.banner->Tick();
            s.banner->UpdateWindow();
            auto t1 = Clock::now();
            if (s.banner->GetCurrentIndex() == before) continue;
            QImage reference(QString::fromStdString(jpg));
            auto t2 = Clock::now();
            tick.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
            decode.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
        }
        std::sort(tick.begin(), tick.end());
        std::sort(decode.begin(), decode.end());
        double t = tick[tick.size() / 2], d = decode[decode.size() / 2];
        std::printf("rotation tick, 484 x 67 JPEG, decode and paint: median %.3f ms (goal <= 5 ms); "
                    "QImage decode of it %.3f ms; ratio %.2f\n",
                    t, d, t / d);
        s.banner->Stop();
    }

    // (2) Idle: a rotating banner with VisibleTime 5 s, beside no banner.
    {
        double c0 = CpuSeconds();
        Pump(idleSeconds / 4);
        double reference = (CpuSeconds() - c0) * 4;
        Scene s = MakeScene(5000, true);
        double c1 = CpuSeconds();
        Pump(idleSeconds);
        double used = CpuSeconds() - c1;
        std::printf("idle rotating banner over %.0f s: %.3f s CPU = %.3f %% of a core (goal <= 0.2 %%); "
                    "without it %.3f %%; difference %.3f %%\n",
                    idleSeconds, used, 100 * used / idleSeconds, 100 * reference / idleSeconds,
                    100 * (used - reference) / idleSeconds);
        s.banner->Stop();
    }

    // (4) Two 2048 x 2048 JPEGs (the largest taken) rotating every tick:
    // how many of the window thread's 10 ms timer ticks still come, beside
    // the same timer with no banner.
    {
        auto delivered = [](double seconds) {
            int ticks = 0;
            QTimer timer;
            QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
            timer.start(10);
            Pump(seconds);
            return ticks;
        };
        const double seconds = 5;
        int alone = delivered(seconds);
        for (const char* name : {"big_a.jpg", "big_b.jpg"}) {
            QImage big(2048, 2048, QImage::Format_RGB888);
            for (int y = 0; y < big.height(); ++y)
                for (int x = 0; x < big.width(); ++x)
                    big.setPixel(x, y, qRgb((x * 7 + y) & 255, (x ^ y) & 255, (x * y / 64) & 255));
            big.save(QString::fromStdString(velt::RootDir() + "/drive_c/WINDOWS/kwocache/" + name), "JPG", 85);
        }
        std::string list = "[AdList]\r\n";
        const char* files[] = {"big_a.jpg", "big_b.jpg"};
        for (int i = 0; i < 2; ++i) {
            std::string n = "0" + std::to_string(i);
            list += "File" + n + "=" + files[i] + "\r\nSize" + n + "=" +
                    std::to_string(fs::file_size(velt::RootDir() + "/drive_c/WINDOWS/kwocache/" + files[i])) +
                    "\r\nVisibleTime" + n + "=0\r\n";
        }
        std::ofstream(velt::RootDir() + "-ads/cgi-bin/AdDriver.exe", std::ios::binary) << list;
        Scene s = MakeScene(-1, true);
        int index = -1, changes = 0;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (s.banner->GetCurrentIndex() != index) ++changes, index = s.banner->GetCurrentIndex();
        });
        watch.start(1);
        int withBanner = delivered(seconds);
        std::printf("two 2048 x 2048 JPEGs shown a tick each over %.0f s: %d ad changes; the window thread's 10 ms "
                    "timer fired %d times, %d without the banner (%.0f %%)\n",
                    seconds, changes, withBanner, alone, alone ? 100.0 * withBanner / alone : 0);
        s.banner->Stop();
    }

    // (3) Peak resident size with and without a rotating banner.
    long with = ChildPeak(argv[0], true), without = ChildPeak(argv[0], false);
    std::printf("peak RSS with a rotating banner %ld KiB, without %ld KiB, difference %ld KiB\n", with, without,
                with - without);
    return 0;
}
