// The personality root as a new user's first run makes it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/root.h"

namespace {

unsigned ModeOf(const std::string& host) {
    struct stat st {};
    return ::lstat(host.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

}  // namespace

// Even under umask 0 only the owner may write in the root and its drive,
// and only the owner may enter the root (its registry holds the password).
TEST(Root, ModesDoNotFollowTheUmask) {
    ::umask(0);
    const std::string root = velt::RootDir() + "/fresh";
    setenv("VELTPAT_ROOT", root.c_str(), 1);
    velt::ResetPersonality();
    ASSERT_EQ(velt::RootDir(), root);
    EXPECT_EQ(ModeOf(root), 0700u);
    for (const char* dir : {"/drive_c", "/drive_c/WINDOWS", "/drive_c/WINDOWS/TEMP", "/drive_c/WINDOWS/SYSTEM32",
                            "/dosdevices"})
        EXPECT_EQ(ModeOf(root + dir), 0755u) << dir;
}

namespace {

namespace fs = std::filesystem;

struct Env {
    const char* name;
    std::string value;  // "-": unset
};

void Apply(const std::vector<Env>& env) {
    for (const auto& e : env) {
        if (e.value == "-")
            unsetenv(e.name);
        else
            setenv(e.name, e.value.c_str(), 1);
    }
    velt::ResetPersonality();
}

}  // namespace

// Which root the environment chooses, and whether it is a Wine prefix.
TEST(Root, ChoosesOwnRootOrWinePrefix) {
    const std::string base = velt::RootDir();
    const std::string own = base + "/own", wine = base + "/wine", marked = base + "/marked";
    fs::create_directories(marked);
    std::ofstream(marked + "/system.reg") << "WINE REGISTRY Version 2\n";
    fs::create_directories(base + "/cwd/rel");
    const std::string oldCwd = fs::current_path();
    fs::current_path(base + "/cwd");
    setenv("XDG_DATA_HOME", (base + "/data").c_str(), 1);
    setenv("XDG_STATE_HOME", (base + "/state").c_str(), 1);
    struct Case {
        std::string veltRoot, winePrefix;  // "-": unset
        std::string root;
        bool prefix;
    } cases[] = {
        {own, wine, own, false},                           // our own root wins
        {own + "//", "-", own, false},                     // trailing slashes go
        {marked, "-", marked, true},                       // a root holding system.reg
        {"-", wine + "/", wine, true},                     // WINEPREFIX when nothing else
        {"", wine, wine, true},                            // an empty VELTPAT_ROOT is none
        {"-", "rel", base + "/cwd/rel", true},             // relative to the working directory
        {"-", "-", base + "/data/veltpat", false},         // the default
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.veltRoot + " | " + c.winePrefix);
        Apply({{"VELTPAT_ROOT", c.veltRoot}, {"WINEPREFIX", c.winePrefix}});
        EXPECT_EQ(velt::RootDir(), c.root);
        EXPECT_EQ(velt::WinePrefixDir(), c.prefix ? c.root : "");
        if (c.prefix) {
            EXPECT_EQ(velt::StateDir().rfind(base + "/state/veltpat/wine-", 0), 0u) << velt::StateDir();
            EXPECT_FALSE(fs::exists(c.root + "/drive_c/WINDOWS"));  // a prefix is taken as it is
            EXPECT_EQ(velt::WindowsDirWin(), "C:\\windows");
        } else {
            EXPECT_EQ(velt::StateDir(), c.root);
            EXPECT_TRUE(fs::is_directory(c.root + "/drive_c/WINDOWS/SYSTEM32"));
            EXPECT_EQ(velt::WindowsDirWin(), "C:\\WINDOWS");
        }
    }
    fs::current_path(oldCwd);
    Apply({{"VELTPAT_ROOT", own}, {"WINEPREFIX", "-"}});
}
