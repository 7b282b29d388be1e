// The fetch jobs' URL splitters.
#include <gtest/gtest.h>

#include "inet/url_splitter.h"

namespace {

// The last separator divides path from file, and a URL with none after the host is refused. The
// HTTP splitter returns the scheme with its colon and accepts any; the FTP one insists on ftp in
// either case and leaves the scheme empty.
TEST(UrlSplitter, HttpAndFtpForms) {
    struct Case {
        bool ftp;
        const char* url;
        bool ok;
        const char* scheme;
        const char* host;
        const char* path;
        const char* file;
    } cases[] = {
        {false, "http://h/a/b/c.jpg", true, "http:", "h", "/a/b", "c.jpg"},
        {false, "http://h/c.jpg", true, "http:", "h", "", "c.jpg"},
        {false, "http://h/dir/", true, "http:", "h", "/dir", ""},
        {false, "http://h", false, "", "", "", ""},
        {false, "http:\\\\h\\a\\b.adl", true, "http:", "h", "\\a", "b.adl"},
        {false, "http:/\\h/b.adl", false, "", "", "", ""},
        {false, "anything://h:81/x", true, "anything:", "h:81", "", "x"},  // no scheme is checked
        {false, "nohost", false, "", "", "", ""},
        {false, "", false, "", "", "", ""},
        {true, "FTP://h/banner/a.jpg", true, "", "h", "/banner", "a.jpg"},
        {true, "ftp:\\\\h\\a.jpg", true, "", "h", "", "a.jpg"},
        {true, "http://h/a.jpg", false, "", "", "", ""},
        {true, "ftp://h", false, "", "", "", ""},
        {true, "ftp:", false, "", "", "", ""},
    };
    for (const auto& c : cases) {
        SplitUrl u;
        const bool ok = c.ftp ? SplitFtpUrl(c.url, &u) : SplitHttpUrl(c.url, &u);
        EXPECT_EQ(ok, c.ok) << c.url;
        // After a refusal the fields are not looked at, so nothing is promised about what they
        // hold.
        if (!ok) continue;
        EXPECT_EQ(u.url, c.url);
        EXPECT_EQ(u.scheme, c.scheme) << c.url;
        EXPECT_EQ(u.host, c.host) << c.url;
        EXPECT_EQ(u.path, c.path) << c.url;
        EXPECT_EQ(u.file, c.file) << c.url;
    }
    SplitUrl u;
    EXPECT_FALSE(SplitHttpUrl(nullptr, &u));
    // A null URL or a null result is refused with false, not dereferenced.
    EXPECT_FALSE(SplitHttpUrl("http://h/x", nullptr));
    // Longer than a field: refused, never cut into another address.
    EXPECT_TRUE(SplitHttpUrl(("http://h/" + std::string(250, 'a')).c_str(), &u));
    EXPECT_FALSE(SplitHttpUrl(("http://h/" + std::string(251, 'a')).c_str(), &u));
}

}  // namespace
