/*
 * Checks how remote paths, addresses, host names and HTTP object names are formed, with given
 * inputs and expected strings. A path is resolved against the current directory into an absolute
 * one, the form that is joined to an origin to address a file or directory. HTTP object names have
 * a function of their own with different escaping.
 */
#include "platform/net/ftp_path.h"

#include <gtest/gtest.h>

#include "platform/net/http_object.h"

namespace velt::net {
namespace {

TEST(FtpPath, Resolve) {
    struct Case {
        const char* cwd;
        const char* path;
        const char* expected;
    } cases[] = {
        {"/", "private/update", "/private/update"},
        {"/private", "update/GAME/", "/private/update/GAME"},
        {"/private/update", "/other", "/other"},
        {"/a/b", "..", "/a"},
        {"/a/b", "../../../..", "/"},
        {"/a", "./b/./c", "/a/b/c"},
        {"/a", "", "/a"},
        {"/", "//x//y", "/x/y"},
    };
    for (const auto& c : cases) EXPECT_EQ(ResolveFtpPath(c.cwd, c.path), c.expected) << c.cwd << " + " << c.path;
}

TEST(FtpPath, Addresses) {
    const std::string origin = FtpOrigin("127.0.0.1", 2121);
    EXPECT_EQ(origin, "ftp://127.0.0.1:2121");
    EXPECT_EQ(FtpOrigin("::1", 21), "ftp://[::1]:21");
    // The leading slash is written as %2F, since in an FTP address the first plain slash only
    // separates the host from a path relative to the login directory.
    EXPECT_EQ(FtpUrlForFile(origin, "/private/update/X/1005ABCD.EXE"),
              "ftp://127.0.0.1:2121/%2Fprivate/update/X/1005ABCD.EXE");
    EXPECT_EQ(FtpUrlForDirectory(origin, "/"), "ftp://127.0.0.1:2121/%2F/");
    EXPECT_EQ(FtpUrlForDirectory(origin, "/a b"), "ftp://127.0.0.1:2121/%2Fa%20b/");
    // Characters with a meaning in addresses stay part of the name.
    EXPECT_EQ(EscapeUrlPath("a;type=a?#%"), "a%3Btype%3Da%3F%23%25");
}

TEST(FtpPath, HostNames) {
    EXPECT_TRUE(IsUsableHostName("update.example.com"));
    EXPECT_TRUE(IsUsableHostName("127.0.0.1"));
    for (const char* bad : {"", "a/b", "a b", "user@host", "a\\b", "a?b", "a#b"}) EXPECT_FALSE(IsUsableHostName(bad)) << bad;
}

// Backslashes become slashes before the question mark but %5C after it. An escape already present,
// such as %41, is not escaped again, and a missing leading slash is added.
TEST(HttpObject, Normalize) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"/ads/pic.jpg", "/ads/pic.jpg"},
        {"/ads\\pic.jpg?id=1", "/ads/pic.jpg?id=1"},
        {"\\c.jpg?", "/c.jpg?"},
        {"/a b/c?q=x y", "/a%20b/c?q=x%20y"},
        {"/q?a=\\b", "/q?a=%5Cb"},
        {"", "/"},
        {"x", "/x"},
        {"/%41", "/%41"},
    };
    for (const auto& c : cases) EXPECT_EQ(NormalizeHttpObject(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace velt::net
