// One whole single-product run as a person does it: the demo (scripts/demo)
// on an X server of its own, its autopilot pressing the keys through xdotool
// (Alt+S "&Starten", Enter "Ja", Alt+F "&Fortfahren" twice, Escape), against
// the pyftpdlib server with a patch made by mkpatch. Checked by what lands on
// disk, in the diagnostic log and in the server's log; the pictures of the
// pages stay in this test's build directory (wizard_xvfb_run/screenshots).
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/temp_root.h"

namespace {

namespace fs = std::filesystem;
using velt::test::BinDir;
using velt::test::SourceDir;

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

bool IsPng(const fs::path& path) {
    const std::string bytes = Read(path);
    return bytes.size() > 1000 && bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0;
}

bool PortOpen(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool open = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return open;
}

TEST(WizardXvfbRun, SingleProductUpdatedByKeys) {
    // The artifacts outlive the test's temporary root.
    const fs::path out = fs::path(WIZARD_XVFB_RUN_DIR) / "wizard_xvfb_run";
    const std::string command = "cd '" + SourceDir() + "' && env -u DISPLAY VELTPAT_DEMO_XVFB=1 VELTPAT_TIME_SCALE=10" +
                                " AUTOPILOT_TIMEOUT=90 VELTPAT_DEMO_BIN='" + BinDir() + "' VELTPAT_DEMO_OUT='" +
                                out.string() + "' timeout 600 scripts/demo/run_demo > '" + out.string() +
                                ".out' 2>&1";
    fs::create_directories(out.parent_path());
    const int status = std::system(command.c_str());
    const std::string transcript = Read(out.string() + ".out");
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << transcript;

    const fs::path product = out / "root/drive_c/KESTRO/GAMETWO";
    const std::string inf = Read(product / "KESTRO.INF");
    EXPECT_NE(inf.find("PatchVersion=2.1.0.4\r\n"), std::string::npos) << inf;
    EXPECT_EQ(Read(product / "NEWMAP.DAT"), "Karte 5: Die Nebelinsel\r\n");
    // The other product is not part of a single-product run.
    EXPECT_NE(Read(out / "root/drive_c/KESTRO/GAMEONE/KESTRO.INF").find("PatchVersion=1.0.0.2\r\n"),
              std::string::npos);

    const std::string log = Read(out / "root/drive_c/VELTPatch.log");
    for (const char* line : {
             "Command line: /i:C:\\KESTRO\\GAMETWO\\\r\n",
             "Verbindung zu 127.0.0.1 wird hergestellt\r\n",
             "Update found /GAMETWO/2103DEMO.EXE\r\n",
             "Local patch name C:\\KESTRO\\GAMETWO\\~VELTPat\\2103DEMO.TXT\r\n",
             "Local patch name C:\\KESTRO\\GAMETWO\\~VELTPat\\2103DEMO.EXE\r\n",
             "Explosion Worked\r\n",
             "Copy to C:\\KESTRO\\GAMETWO\\NEWMAP.DAT\r\n",
             "New patch ver 2.1.0.4\r\n",
         })
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    // The information text was shown (and so deleted by the dialog).
    EXPECT_FALSE(fs::exists(product / "~VELTPat/2103DEMO.TXT"));

    // The server saw the update account and both downloads.
    const std::string serverLog = Read(out / "ftp-server.log");
    EXPECT_NE(serverLog.find("2103DEMO.TXT"), std::string::npos) << serverLog;
    EXPECT_NE(serverLog.find("2103DEMO.EXE"), std::string::npos) << serverLog;
    EXPECT_NE(serverLog.find("update"), std::string::npos);
    EXPECT_EQ(serverLog.find("moonpetal"), std::string::npos);

    for (const char* page : {"01-start", "02-information-question", "03-information-text", "04-fetched",
                             "05-applied"})
        EXPECT_TRUE(IsPng(out / "screenshots" / (std::string(page) + ".png"))) << page;

    // The demo stopped the server it started.
    const int port = std::atoi(Read(out / "ftp-port").c_str());
    ASSERT_GT(port, 0);
    EXPECT_FALSE(PortOpen(port));
}

}  // namespace
