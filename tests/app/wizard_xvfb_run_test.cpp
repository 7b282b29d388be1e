// Whole runs as a person does them: the demo (scripts/demo) on an X server
// of its own, its autopilot pressing the keys through xdotool, against the
// pyftpdlib server with patches made by mkpatch. The single-product run
// (Alt+S "&Starten", Enter "Ja", Alt+F "&Fortfahren" twice, Escape) and the
// wizard over all products (Alt+W from the intro, the search moving on by
// itself, Alt+W, then as before for each product with an update). Checked by
// what lands on disk, in the diagnostic log and in the server's log; the
// pictures of the pages stay in this test's build directory
// (wizard_xvfb_run/screenshots and wizard_xvfb_all_run/screenshots).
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
#include <tuple>

#include "tests/support/temp_root.h"
#include "tests/support/wine_prefix.h"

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

// Runs the demo in MODE into OUT (the artifacts outlive the test's
// temporary root); returns its transcript, with success in *ok. env is put
// before the demo's own variables ("NAME='value' ...").
std::string RunDemo(const std::string& mode, const fs::path& out, bool* ok, const std::string& env = "") {
    const std::string command = "cd '" + SourceDir() + "' && env -u DISPLAY " + env +
                                " VELTPAT_DEMO_XVFB=1 VELTPAT_TIME_SCALE=10" +
                                " AUTOPILOT_TIMEOUT=90 VELTPAT_DEMO_BIN='" + BinDir() + "' VELTPAT_DEMO_OUT='" +
                                out.string() + "' timeout 600 scripts/demo/run_demo " + mode + " > '" + out.string() +
                                ".out' 2>&1";
    fs::create_directories(out.parent_path());
    const int status = std::system(command.c_str());
    *ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return Read(out.string() + ".out");
}

void ExpectServersStopped(const fs::path& out) {
    const int port = std::atoi(Read(out / "ftp-port").c_str());
    ASSERT_GT(port, 0);
    EXPECT_FALSE(PortOpen(port));
}

TEST(WizardXvfbRun, SingleProductUpdatedByKeys) {
    const fs::path out = fs::path(WIZARD_XVFB_RUN_DIR) / "wizard_xvfb_run";
    bool ok = false;
    const std::string transcript = RunDemo("--single", out, &ok);
    ASSERT_TRUE(ok) << transcript;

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
    ExpectServersStopped(out);
}

TEST(WizardXvfbRun, AllProductsFoundAndUpdatedByKeys) {
    const fs::path out = fs::path(WIZARD_XVFB_RUN_DIR) / "wizard_xvfb_all_run";
    bool ok = false;
    const std::string transcript = RunDemo("--all", out, &ok);
    ASSERT_TRUE(ok) << transcript;

    // Three products with a newer patch, found in C:\KESTRO through
    // "KESTRO.INI" and in the registry only; one already up to date.
    const fs::path c = out / "root/drive_c";
    struct Updated {
        const char* dir;
        const char* level;
        const char* file;
        const char* content;
        const char* text;
    };
    for (const Updated& u : {Updated{"KESTRO/GAMEONE", "1.0.0.3", "LEVEL9.DAT", "Level 9: Der Turm\r\n", "1002DEMO.TXT"},
                             Updated{"KESTRO/GAMETWO", "2.1.0.4", "NEWMAP.DAT", "Karte 5: Die Nebelinsel\r\n",
                                     "2103DEMO.TXT"},
                             Updated{"SPIELE/FOUR", "4.0.0.2", "POLAR.DAT", "Karte 2: Die Polarnacht\r\n",
                                     "4001DEMO.TXT"}}) {
        const std::string inf = Read(c / u.dir / "KESTRO.INF");
        EXPECT_NE(inf.find(std::string("PatchVersion=") + u.level + "\r\n"), std::string::npos) << u.dir << inf;
        EXPECT_EQ(Read(c / u.dir / u.file), u.content) << u.dir;
        // The information text was shown (and so deleted by the dialog).
        EXPECT_FALSE(fs::exists(c / u.dir / "~VELTPat" / u.text)) << u.dir;
    }
    const std::string three = Read(c / "KESTRO/GAMETHREE/KESTRO.INF");
    EXPECT_NE(three.find("PatchVersion=3.0.0.1\r\n"), std::string::npos) << three;
    EXPECT_FALSE(fs::exists(c / "KESTRO/GAMETHREE/TIEFE.DAT"));

    const std::string log = Read(c / "VELTPatch.log");
    for (const char* line : {
             "Command line: \r\n",
             "Looking in C:\\KESTRO\r\n",
             "Subdirectory GAMEONE\r\n",
             "Subdirectory GAMETHREE\r\n",
             "Registry search: GameFour\r\n",
             "Adding Game Four: Nordlicht \r\n",
             "Update found /GAMEONE/1002DEMO.EXE\r\n",
             "Update found /GAMETWO/2103DEMO.EXE\r\n",
             "Update found /FOUR/4001DEMO.EXE\r\n",
             "Local patch name C:\\SPIELE\\FOUR\\~VELTPat\\4001DEMO.TXT\r\n",
             "New patch ver 1.0.0.3\r\n",
             "New patch ver 2.1.0.4\r\n",
             "New patch ver 4.0.0.2\r\n",
         })
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    // The up-to-date product was checked and nothing of it downloaded.
    EXPECT_NE(log.find("/GAMETHREE/3001????.EXE\r\nNo updates available\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("3000DEMO"), std::string::npos);

    const std::string serverLog = Read(out / "ftp-server.log");
    for (const char* file : {"1002DEMO.EXE", "2103DEMO.EXE", "4001DEMO.EXE"})
        EXPECT_NE(serverLog.find(file), std::string::npos) << file << "\n" << serverLog;
    EXPECT_EQ(serverLog.find("moonpetal"), std::string::npos);

    for (const char* page : {"01-intro", "02-search", "03-found-products", "04-download-page",
                             "05-information-question-1", "06-information-text-1", "07-information-question-2",
                             "08-information-text-2", "09-information-question-3", "10-information-text-3",
                             "11-fetched", "12-applied"})
        EXPECT_TRUE(IsPng(out / "screenshots" / (std::string(page) + ".png"))) << page;
    ExpectServersStopped(out);
}

// The wizard over all products on a real Wine prefix: GameFour registered
// by Wine's reg.exe in the 32-bit view, C:\KESTRO listed in the prefix's
// KESTRO.INI, the settings written by reg.exe too. Everything is found,
// fetched and applied into drive_c, GameOne's patch runs its Windows program
// through wine, and reg.exe reads afterwards what the utility read and what
// it added of its own.
TEST(WizardXvfbRun, AllProductsOnAWinePrefix) {
    if (std::string why = velt::test::WineTestsUnavailable(); !why.empty()) GTEST_SKIP() << why;
    velt::test::WinePrefix prefix;
    std::string error;
    ASSERT_TRUE(prefix.Make(&error)) << error;
    const fs::path out = fs::path(WIZARD_XVFB_RUN_DIR) / "wizard_xvfb_wine_run";
    bool ok = false;
    const std::string transcript =
        RunDemo("--all --wine", out, &ok,
                "VELTPAT_DEMO_PREFIX='" + prefix.Dir() + "' VELTPAT_DEMO_PE='" +
                    velt::test::WindowsTestProgram("probe.exe") + "'");
    ASSERT_TRUE(ok) << transcript;

    const fs::path c = fs::path(prefix.Dir()) / "drive_c";
    EXPECT_FALSE(fs::exists(prefix.Dir() + "/registry.db"));
    for (const auto& [dir, level, file] : {std::tuple{"KESTRO/GAMEONE", "1.0.0.3", "LEVEL9.DAT"},
                                           std::tuple{"KESTRO/GAMETWO", "2.1.0.4", "NEWMAP.DAT"},
                                           std::tuple{"SPIELE/FOUR", "4.0.0.2", "POLAR.DAT"}}) {
        const std::string inf = Read(c / dir / "KESTRO.INF");
        EXPECT_NE(inf.find(std::string("PatchVersion=") + level + "\r\n"), std::string::npos) << dir << inf;
        EXPECT_TRUE(fs::exists(c / dir / file)) << dir;
    }
    // The patch's Windows program ran in the prefix, given Windows paths.
    const std::string noted = Read(c / "KESTRO/GAMEONE/RUNEXE.TXT");
    EXPECT_NE(noted.find("\nC:\\KESTRO\\GAMEONE\\RUNEXE.TXT\n0\n"), std::string::npos) << noted;

    const std::string log = Read(c / "VELTPatch.log");
    for (const char* line : {"Looking in C:\\KESTRO\r\n", "Registry search: GameFour\r\n",
                             "Adding Game Four: Nordlicht \r\n", "Update found /FOUR/4001DEMO.EXE\r\n",
                             "Run EXE: ", "RunEXE Worked\r\n", "New patch ver 1.0.0.3\r\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;

    // Wine's reg.exe reads the keys the utility read, and what it added.
    struct Value {
        const char* key;
        const char* name;
        const char* data;  // as reg query prints it
    } values[] = {
        {"HKLM\\Software\\KestroWorks\\Setup\\GameFour", "Directory", "C:\\SPIELE\\FOUR"},
        {"HKLM\\Software\\KestroWorks\\Setup\\GameFour", "Full Name", "Game Four: Nordlicht"},
        {"HKLM\\Software\\KestroWorks\\VELTPatch", "UpdateServer", "127.0.0.1"},
        {"HKLM\\Software\\KestroWorks\\VELTPatch", "PassiveFtp", "0x1"},
        {"HKLM\\Software\\KestroWorks\\VELTPatch", "AdServerHost", "127.0.0.1"},
        // The defaults that the utility wrote on its first use.
        {"HKLM\\Software\\KestroWorks\\VELTPatch", "UpdateUser", "update"},
        {"HKLM\\Software\\KestroWorks\\VELTPatch", "AllowUnsigned", "0x0"},
    };
    for (const auto& v : values) {
        std::string text;
        EXPECT_EQ(prefix.Wine({"reg", "query", v.key, "/v", v.name, "/reg:32"}, &text), 0) << v.key << " " << v.name;
        EXPECT_NE(text.find(std::string(v.name) + "    REG_"), std::string::npos) << text;
        EXPECT_NE(text.find(std::string("    ") + v.data), std::string::npos) << v.name << "\n" << text;
    }
    ExpectServersStopped(out);
}

}  // namespace
