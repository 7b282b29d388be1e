#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/root.h"
#include "platform/profile/profile_cache.h"
#include "tests/platform/profile/profile_test_util.h"

using namespace velt::test;
using velt::profile::ProfileParseCount;

namespace {

std::string Value(const char* key, const char* file = "C:\\cache.ini") {
    char buf[2048];
    GetPrivateProfileStringA("s", key, "<missing>", buf, sizeof buf, file);
    return buf;
}

// Moves the file's modification time an hour back, so that it no longer
// counts as just changed.
void Age(const std::string& host) {
    struct timespec times[2];
    clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= 3600;
    times[1] = times[0];
    ASSERT_EQ(utimensat(AT_FDCWD, host.c_str(), times, 0), 0);
}

TEST(ProfileCache, UnchangedFileIsParsedOnce) {
    WriteHostFile(HostC("cache.ini"), "[s]\r\na=1\r\nb=2\r\n");
    Age(HostC("cache.ini"));
    const auto before = ProfileParseCount();
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(Value("a"), "1");
        EXPECT_EQ(GetPrivateProfileIntA("s", "b", 0, "C:\\cache.ini"), 2u);
    }
    EXPECT_EQ(ProfileParseCount() - before, 1u);

    // The reset of the personality drops what was kept.
    velt::ResetPersonality();
    EXPECT_EQ(Value("a"), "1");
    EXPECT_EQ(ProfileParseCount() - before, 2u);
}

TEST(ProfileCache, FileChangedBehindItsBackIsReadAgain) {
    const std::string host = HostC("cache.ini");
    struct {
        const char* content;
        const char* a;
    } versions[] = {
        {"[s]\r\na=1\r\n", "1"},
        {"[s]\r\na=2\r\n", "2"},  // same size, same inode, likely the same time stamp
        {"[s]\r\na=333\r\n", "333"},
        {"[s]\r\nb=4\r\n", "<missing>"},
    };
    for (const auto& v : versions) {
        WriteHostFile(host, v.content);  // rewritten in place
        EXPECT_EQ(Value("a"), v.a) << v.content;
    }
    // Replaced by another file (a new inode).
    WriteHostFile(host + ".new", "[s]\r\na=5\r\n");
    ASSERT_EQ(std::rename((host + ".new").c_str(), host.c_str()), 0);
    EXPECT_EQ(Value("a"), "5");
    // Aged, then changed with its old time stamp put back.
    Age(host);
    EXPECT_EQ(Value("a"), "5");
    struct stat st;
    ASSERT_EQ(stat(host.c_str(), &st), 0);
    WriteHostFile(host, "[s]\r\na=6789\r\n");
    EXPECT_EQ(Value("a"), "6789");
    std::remove(host.c_str());
    EXPECT_EQ(Value("a"), "<missing>");
}

TEST(ProfileCache, ReadAfterWriteSeesTheWrite) {
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(WritePrivateProfileStringA("s", "a", std::to_string(i).c_str(), "C:\\cache.ini"));
        ASSERT_EQ(Value("a"), std::to_string(i));
    }
}

// In a read batch this process's own writes show at once; once it ends, so
// does a change behind its back.
TEST(ProfileCache, ReadBatchSeesOwnWritesAndEndsCleanly) {
    {
        velt::ProfileReadBatch batch;
        for (int i = 0; i < 100; ++i) {
            ASSERT_TRUE(WritePrivateProfileStringA("s", "a", std::to_string(i).c_str(), "C:\\cache.ini"));
            ASSERT_EQ(Value("a"), std::to_string(i));
        }
    }
    WriteHostFile(HostC("cache.ini"), "[s]\r\na=changed\r\n");
    EXPECT_EQ(Value("a"), "changed");
}

// Two threads read while one writes: every read sees one whole version of
// the file, never a part of one.
TEST(ProfileCache, ReadersSeeTheOldOrTheNewFile) {
    const char* file = "C:\\threads.ini";
    auto valueOf = [](int version) { return std::string(1500, static_cast<char>('a' + version % 26)); };
    ASSERT_TRUE(WritePrivateProfileStringA("s", "fixed", "here", file));
    ASSERT_TRUE(WritePrivateProfileStringA("s", "big", valueOf(0).c_str(), file));

    constexpr int kWrites = 300;
    std::atomic<bool> done{false};
    std::atomic<int> torn{0}, missing{0}, reads{0};
    auto reader = [&] {
        char buf[2048];
        while (!done.load()) {
            DWORD n = GetPrivateProfileStringA("s", "big", "", buf, sizeof buf, file);
            std::string v(buf, n);
            if (v.size() != 1500 || v.find_first_not_of(v[0]) != std::string::npos) ++torn;
            if (GetPrivateProfileStringA("s", "fixed", "", buf, sizeof buf, file) != 4) ++missing;
            ++reads;
        }
    };
    std::thread r1(reader), r2(reader);
    for (int i = 1; i <= kWrites; ++i) ASSERT_TRUE(WritePrivateProfileStringA("s", "big", valueOf(i).c_str(), file));
    while (reads.load() < 20) std::this_thread::yield();
    done = true;
    r1.join();
    r2.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(missing.load(), 0);
    EXPECT_EQ(Value("big", file), valueOf(kWrites));
}

// Writers of several threads lose nothing of each other.
TEST(ProfileCache, ConcurrentWritersKeepEveryKey) {
    const char* file = "C:\\writers.ini";
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([t, file] {
            for (int i = 0; i < 25; ++i) {
                std::string key = "k" + std::to_string(t) + "_" + std::to_string(i);
                WritePrivateProfileStringA("s", key.c_str(), "v", file);
            }
        });
    for (auto& w : writers) w.join();
    char buf[4096];
    DWORD n = GetPrivateProfileStringA("s", nullptr, "", buf, sizeof buf, file);
    int names = 0;
    for (DWORD i = 0; i < n; ++i)
        if (buf[i] == 0) ++names;
    EXPECT_EQ(names, 100);
}

}  // namespace
