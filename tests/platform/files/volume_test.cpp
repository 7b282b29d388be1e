/*
 * Checks free space queries and the mapping of a path to its volume, on a small tree under the
 * test's drive C:. The first accepts existing directories and nothing else, while the second also
 * takes files and paths not yet made.
 */
#include "platform/files/volume.h"

#include <gtest/gtest.h>

#include "platform/core/last_error.h"
#include "tests/support/temp_root.h"

namespace velt::test {
namespace {

constexpr DWORD kSentinel = 0xDEADBEEF;

TEST(Volume, FreeSpaceOfAnExistingDirectoryOnly) {
    WriteHostFile(HostC("DIR/FILE.TXT"), "x");
    struct {
        const char* path;
        BOOL ok;
        // The armed value itself is expected on success: the call must leave the last error
        // untouched.
        DWORD error;
    } cases[] = {
        {"C:\\", TRUE, kSentinel},
        {"C:\\DIR", TRUE, kSentinel},
        {"C:\\DIR\\FILE.TXT", FALSE, ERROR_PATH_NOT_FOUND},
        {"C:\\MISSING\\", FALSE, ERROR_PATH_NOT_FOUND},
        {"Q:\\", FALSE, ERROR_PATH_NOT_FOUND},
    };
    for (const auto& c : cases) {
        ULARGE_INTEGER available{}, total{}, free{};
        SetLastError(kSentinel);
        EXPECT_EQ(GetDiskFreeSpaceExA(c.path, &available, &total, &free), c.ok) << c.path;
        EXPECT_EQ(GetLastError(), c.error) << c.path;
        if (c.ok) {
            EXPECT_GT(total.QuadPart, 0u) << c.path;
            // What the caller may use can be less than what is free, but not more.
            EXPECT_LE(available.QuadPart, free.QuadPart) << c.path;
            EXPECT_LE(free.QuadPart, total.QuadPart) << c.path;
        }
    }
}

TEST(Volume, APathNotYetMadeBelongsToItsNearestDirectory) {
    WriteHostFile(HostC("DIR/FILE.TXT"), "x");
    VolumeRoom dir, missing, file;
    ASSERT_TRUE(VolumeRoomOf("C:\\DIR\\", dir));
    // NEW and DEEPER do not exist, so the lookup has to climb to DIR.
    ASSERT_TRUE(VolumeRoomOf("C:\\DIR\\NEW\\DEEPER\\X.DAT", missing));
    ASSERT_TRUE(VolumeRoomOf("C:\\DIR\\FILE.TXT", file));
    EXPECT_EQ(missing.volume, dir.volume);
    EXPECT_EQ(file.volume, dir.volume);
    EXPECT_GT(dir.freeBytes, 0u);
}

}  // namespace
}  // namespace velt::test
