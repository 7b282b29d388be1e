// The personality root as a new user's first run makes it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>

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
