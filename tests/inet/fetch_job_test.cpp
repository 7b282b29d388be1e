// Fetch jobs against real servers: HTTP, FTP with and without a login, and
// local files; their failures, bounds and stops.
#include <chrono>
#include <cstdio>
#include <future>
#include <thread>
#include <vector>

#include "platform/process/threads.h"
#include "tests/inet/inet_test_support.h"
#include "tests/support/tasks.h"
#include "tests/support/xvfb.h"

namespace velt::test {
namespace {

// Adds URL builders to the InetTest fixture. The port is read from the server object, so a URL can
// only be built once that server's Start has succeeded, which is why the tests assert Start first.
// Fetch then runs a whole job (start, poll, detach, close), and Cached reads back what it left on
// disk.
class FetchJobTest : public InetTest {
protected:
    std::string HttpUrl(const HttpServer& s, const std::string& path) {
        return "http://127.0.0.1:" + std::to_string(s.Port()) + path;
    }
    std::string FtpUrl(const FtpServer& s, const std::string& path) {
        return "ftp://127.0.0.1:" + std::to_string(s.Port()) + path;
    }
};

TEST_F(FetchJobTest, HttpAnswersAndBodies) {
    Put("pics/exact.jpg", Pattern(8192));
    Put("pics/odd.jpg", Pattern(5000));
    Put("pics/new.jpg", "NEW");
    Put("pics/cut.jpg", Pattern(20000));
    // The delay for odd.jpg makes the worker wait for its answer, while cut.jpg breaks off after
    // 9000 of its 20000 bytes.
    HttpServer http(HttpOptions(served_, R"({"status": {"/pics/gone.jpg": 404, "/pics/broken.jpg": 500},
                                  "redirect": {"/pics/old.jpg": "/pics/new.jpg"},
                                  "delays": {"/pics/odd.jpg": 0.3},
                                  "cut": {"/pics/cut.jpg": 9000}})"));
    ASSERT_TRUE(http.Start()) << http.Error();
    struct Case {
        std::string path;
        bool ok;
        std::string content;  // what the cache file holds afterwards
    } cases[] = {
        {"/pics/exact.jpg", true, Pattern(8192)},  // 4096, 4096 and the final 0
        {"/pics/odd.jpg", true, Pattern(5000)},
        {"/pics/old.jpg", true, "NEW"},
        {"/pics/gone.jpg", false, ""},  // an error page is not the picture
        {"/pics/broken.jpg", false, ""},
        {"/pics/cut.jpg", false, Pattern(20000).substr(0, 8192)},  // the connection broke off
    };
    // All cases write to the same out.jpg, so their order matters: gone.jpg runs after old.jpg has
    // left "NEW" there, and its expected empty content shows that a failed fetch does not leave
    // the previous file's bytes behind.
    for (const auto& c : cases) {
        auto o = Fetch(HttpUrl(http, c.path), "out.jpg");
        EXPECT_EQ(o.status, c.ok ? 1u : 0u) << c.path;
        EXPECT_EQ(o.done, c.ok ? 1u : 0u) << c.path;
        EXPECT_EQ(o.detached, c.ok) << c.path;
        // Progress is checked only on success; a failed job may stop at any percent.
        if (c.ok) {
            EXPECT_EQ(o.progress, 100) << c.path;
        }
        std::string got = Cached("out.jpg");
        if (c.ok || c.content.empty()) {
            EXPECT_EQ(got, c.content) << c.path;
        } else {
            // How much was written before the break is not fixed, so only the upper limit is
            // checked: the file can never hold more than the 9000 bytes the server let through.
            EXPECT_LE(got.size(), 9000u) << c.path;  // left on disk as far as it came
        }
    }
}

TEST_F(FetchJobTest, HttpRequestLineAndCapitalScheme) {
    Put("banner/c.jpg", "JPEG");
    HttpServer http(HttpOptions(served_));
    ASSERT_TRUE(http.Start()) << http.Error();
    std::string url = HttpUrl(http, "/banner/c.jpg");
    url.replace(0, 4, "HTTP");  // the procedure is chosen without regard to case
    auto o = Fetch(url, "c.jpg", "anonymous", "xyz", "user=Unbekannt&gp=VeltPatch&sku=Patch&machine=");
    EXPECT_TRUE(o.detached);
    EXPECT_EQ(Cached("c.jpg"), "JPEG");
    Fetch(HttpUrl(http, "/banner/c.jpg"), "c.jpg", "", "", "");
    auto log = http.LogLines();
    // Fatal on a mismatch, because log[0] and log[1] are indexed below. It also pins each fetch to
    // exactly one request.
    ASSERT_EQ(log.size(), 2u);
    // Path and file joined by the backslash, the query always after "?"; the
    // library sends the backslash as the separator it stands for.
    EXPECT_NE(log[0].find(R"("path": "/banner/c.jpg?user=Unbekannt&gp=VeltPatch&sku=Patch&machine=")"),
              std::string::npos)
        << log[0];
    EXPECT_NE(log[0].find(R"("version": "HTTP/1.0")"), std::string::npos) << log[0];
    EXPECT_NE(log[1].find(R"("path": "/banner/c.jpg?")"), std::string::npos) << log[1];
}

// The same URL is fetched twice from the same server, and only the environment variable differs
// between the two, so the change from refused to accepted can come from nothing but the trusted
// certificate.
TEST_F(FetchJobTest, HttpsThroughTheUrlProcedure) {
    // Outside the served tree, and in a directory of this test's own: other
    // test processes make certificates of the same names at the same time.
    WorkDir certDir;
    certDir.Make("veltcert");
    Certificate cert;
    ASSERT_TRUE(MakeCertificate(certDir.Path(), true, &cert));
    Put("a.adl", "ADLIST");
    HttpServerOptions options = HttpOptions(served_);
    options.certFile = cert.certFile;
    options.keyFile = cert.keyFile;
    HttpServer https(options);
    ASSERT_TRUE(https.Start()) << https.Error();
    const std::string url = "https://127.0.0.1:" + std::to_string(https.Port()) + "/a.adl";
    EXPECT_FALSE(Fetch(url, "a.adl").detached);  // an unknown certificate is refused
    // SetUp has already bound the library by now, so the second fetch passes only if the variable
    // is looked up after binding.
    setenv("VELTPAT_CA_FILE", cert.certFile.c_str(), 1);
    EXPECT_TRUE(Fetch(url, "a.adl").detached);
    // The variable belongs to the whole process and would reach later tests. The checks before
    // this line are EXPECT, not ASSERT, so a failure there still gets here and clears it.
    unsetenv("VELTPAT_CA_FILE");
    EXPECT_EQ(Cached("a.adl"), "ADLIST");
}

TEST_F(FetchJobTest, FtpWithLoginAndItsFailures) {
    Put("banner/pic.jpg", Pattern(100000));
    Put("banner/empty.jpg", "");
    Put("banner/cut.jpg", Pattern(300000));
    FtpServer ftp(FtpOptions(served_, "banner", "xyz", R"({"cut": {"cut.jpg": 50000}})"));
    ASSERT_TRUE(ftp.Start()) << ftp.Error();
    struct Case {
        std::string path;
        const char* password;
        bool ok;
    } cases[] = {
        {"/banner/pic.jpg", "xyz", true},
        {"/banner/empty.jpg", "xyz", false},  // size 0: failed, with an empty file
        {"/nowhere/pic.jpg", "xyz", false},
        {"/banner/missing.jpg", "xyz", false},
        {"/banner/cut.jpg", "xyz", false},
        {"/banner/pic.jpg", "wrong", false},
    };
    // Each case reuses pic.jpg in the cache. The first leaves 100000 bytes there, so the empty
    // file expected from the second proves that the old content was truncated and not merely left
    // alone.
    for (const auto& c : cases) {
        auto o = Fetch(FtpUrl(ftp, c.path), "pic.jpg", "banner", c.password);
        EXPECT_EQ(o.detached, c.ok) << c.path;
        EXPECT_EQ(o.status, c.ok ? 1u : 0u) << c.path;
        if (c.ok) {
            EXPECT_EQ(Cached("pic.jpg"), Pattern(100000));
        }
        if (c.path == "/banner/empty.jpg") {
            EXPECT_EQ(Cached("pic.jpg"), "");
        }
    }
    // A login with a scheme the FTP splitter does not know fails.
    EXPECT_FALSE(Fetch("gopher://127.0.0.1/banner/pic.jpg", "pic.jpg", "anonymous", "xyz").detached);
}

TEST_F(FetchJobTest, AnonymousFtpAndLocalFilesThroughOpenUrl) {
    Put("banner/pic.jpg", Pattern(200000));
    // The fetches below pass an empty user and password, so this login has to be supplied on the
    // job's side for the transfer to succeed.
    FtpServer ftp(FtpOptions(served_, "anonymous", "anonymous@"));
    ASSERT_TRUE(ftp.Start()) << ftp.Error();
    auto o = Fetch(FtpUrl(ftp, "/banner/pic.jpg"), "pic.jpg");
    EXPECT_TRUE(o.detached);
    EXPECT_EQ(Cached("pic.jpg"), Pattern(200000));  // all of it, not what had arrived first
    EXPECT_FALSE(Fetch(FtpUrl(ftp, "/banner/missing.jpg"), "pic.jpg").detached);

    // 9000 bytes is two full blocks of 4096 and a rest of 808, so the local copy has to handle a
    // short last read.
    WriteHostFile(HostC("source/local.adl"), Pattern(9000));
    o = Fetch("file://C:\\source\\local.adl", "local.adl");
    EXPECT_TRUE(o.detached);
    EXPECT_EQ(o.progress, 100);
    EXPECT_EQ(Cached("local.adl"), Pattern(9000));
    EXPECT_FALSE(Fetch("file://C:\\source\\missing.adl", "local.adl").detached);
}

TEST_F(FetchJobTest, BadInputIsRefusedBeforeAnythingIsFetched) {
    HttpServer http(HttpOptions(served_, R"({"endless": ["/forever.adl"]})"));
    ASSERT_TRUE(http.Start()) << http.Error();
    Put("a.adl", "ADLIST");
    const std::string good = HttpUrl(http, "/a.adl");
    struct Case {
        std::string url;
        // Null takes the name from the URL, which gives the first case a name of 264 characters
        // (260 and ".adl"). An empty string is not the same as null: it is refused, although the
        // URL would have offered a.adl.
        const char* name;
        std::string query;
    } cases[] = {
        {HttpUrl(http, "/" + std::string(260, 'a') + ".adl"), nullptr, ""},
        {good, "..", ""},
        {good, "sub\\a.adl", ""},
        {good, "sub/a.adl", ""},
        {good, "C:a.adl", ""},
        {good, "", ""},
        {good, "a.adl", std::string(300, 'q')},
        {"http://127.0.0.1", "a.adl", ""},  // nothing after the host
    };
    for (const auto& c : cases) {
        CFetchJob job(c.url.c_str(), "C:\\cache", c.name, c.query.c_str(), "", "");
        job.Start();
        // Both start at 1, so the zeros expected below must have been written by GetStatus.
        DWORD status = 1, done = 1;
        job.GetStatus(&status, &done, nullptr);
        EXPECT_EQ(status, 0u) << c.url.substr(0, 60) << " " << (c.name ? c.name : "(none)");
        EXPECT_EQ(done, 0u);
        EXPECT_EQ(job.DetachFile(), nullptr);
    }
    // These are the places where "C:a.adl" and the two "sub" names could have left something had
    // they been accepted.
    EXPECT_FALSE(std::filesystem::exists(HostC("a.adl")));
    EXPECT_FALSE(std::filesystem::exists(HostC("cache/sub")));
    // A server that sends for ever is cut off at the bound.
    auto o = Fetch(HttpUrl(http, "/forever.adl"), "forever.adl", "", "", "", 1 << 20);
    EXPECT_EQ(o.status, 0u);
    // The bound may be overrun by one block of 4096 bytes, the one whose arrival takes the total
    // past it.
    EXPECT_LE(std::filesystem::file_size(HostC("cache/forever.adl")), (1u << 20) + 4096u);
    // The bound is inclusive: "ADLIST" has 6 bytes, so a limit of 6 lets it through and 5 fails
    // it.
    EXPECT_TRUE(Fetch(good, "a.adl", "", "", "", 6).detached);
    EXPECT_FALSE(Fetch(good, "a.adl", "", "", "", 5).detached);
}

TEST_F(FetchJobTest, ConstructorSplitsAndTakesTheFileNameFromTheUrl) {
    struct Case {
        const char* url;
        const char* path;
        const char* file;
    } cases[] = {
        {"http://h/a/b/c.jpg", "/a/b", "c.jpg"},
        {"http://h/c.jpg", "", "c.jpg"},
        {"http://h/dir/", "/dir", ""},
        {"http:\\\\h\\x\\y.adl", "\\x", "y.adl"},
    };
    // The jobs are never started; the constructor alone fills Parsed(). The separator before the
    // file name is dropped from both parts, so "/a/b/c.jpg" gives "/a/b" and "c.jpg", and "/c.jpg"
    // gives an empty path. Backslashes are accepted and kept as they are.
    for (const auto& c : cases) {
        CFetchJob job(c.url, "C:\\cache", nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(job.Parsed().path, c.path) << c.url;
        EXPECT_EQ(job.Parsed().file, c.file) << c.url;
    }
    // With nothing after the host the split fails, and an empty url is how that shows. The null
    // arguments must be tolerated too.
    CFetchJob ends("http://h", nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(ends.Parsed().url, "");
}

TEST_F(FetchJobTest, TargetPathJoinsDirectoryAndName) {
    WriteHostFile(HostC("source/x.adl"), "X");
    struct Case {
        const char* directory;
        const char* where;
    } cases[] = {{"C:\\cache", "cache/t.adl"}, {"C:\\cache\\", "cache/t.adl"}, {"C:\\cache/", "cache/t.adl"}};
    for (const auto& c : cases) {
        // All three spellings lead to the same file, so without this a file left by the previous
        // case would satisfy the check.
        std::filesystem::remove(HostC(c.where));
        CFetchJob job("file://C:\\source\\x.adl", c.directory, "t.adl", "", "", "");
        EXPECT_TRUE(Run(job).detached) << c.directory;
        EXPECT_EQ(ReadHostFile(HostC(c.where)), "X") << c.directory;
    }
}

TEST_F(FetchJobTest, LargeFtpFileReportsWholePercentsThatNeverFall) {
    // Large enough to expose 32-bit arithmetic: bytes * 100 no longer fits a DWORD above
    // 42,949,672 bytes, so a percent computed that way would wrap and fall partway through this
    // file.
    const size_t size = 100 * 1000 * 1000;
    {
        std::string block = Pattern(1 << 20);
        FILE* f = std::fopen((served_ + "/big.bin").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // Writes 95 full blocks of 1 MiB and a last one of 385,280 bytes.
        for (size_t left = size; left > 0;) {
            size_t n = std::min(left, block.size());
            std::fwrite(block.data(), 1, n, f);
            left -= n;
        }
        std::fclose(f);
    }
    FtpServer ftp(FtpOptions(served_, "anonymous", "xyz"));
    ASSERT_TRUE(ftp.Start()) << ftp.Error();
    CFetchJob job(FtpUrl(ftp, "/big.bin").c_str(), "C:\\cache", "big.bin", "", "anonymous", "xyz");
    job.Start();
    std::vector<WORD> seen;
    DWORD status = 1, done = 0;
    WORD progress = 0;
    do {
        job.GetStatus(&status, &done, &progress);
        // Only changes are recorded: 3, 3, 7 is kept as 3, 7, while a fall from 7 to 3 would be
        // kept and fail the strict comparison below. The sample is taken before the loop condition
        // is tested, so the final 100 is included.
        if (seen.empty() || seen.back() != progress) seen.push_back(progress);
        if (status == 1 && done != 1) Sleep(5);
    } while (status == 1 && done != 1);
    EXPECT_EQ(status, 1u);
    EXPECT_EQ(done, 1u);
    ASSERT_FALSE(seen.empty());
    for (size_t i = 1; i < seen.size(); ++i) EXPECT_GT(seen[i], seen[i - 1]);
    EXPECT_LE(seen.back(), 100);
    EXPECT_EQ(seen.back(), 100);
    EXPECT_GT(seen.size(), 3u);  // intermediate percents were reported
    // DetachFile hands the file over to the caller, who has to close and delete it.
    CStdioFile* f = job.DetachFile();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetLength(), size);
    f->Close();
    delete f;
}

TEST_F(FetchJobTest, StopEndsAWorkerBlockedOnASilentServer) {
    Put("slow.jpg", "S");
    // The server answers RETR only after the test's own time limit: a stop
    // that could not wake the blocked worker would hang the test.
    FtpServer ftp(FtpOptions(served_, "banner", "xyz", R"({"delays": {"RETR": 1000}})"));
    ASSERT_TRUE(ftp.Start()) << ftp.Error();
    // Taken with the server already running, so that only the job's worker can change the count.
    const int before = SettledTaskCount();
    // The first round calls Stop itself; the second leaves everything to the destructor.
    for (bool explicitStop : {true, false}) {
        auto job = std::make_unique<CFetchJob>(FtpUrl(ftp, "/slow.jpg").c_str(), "C:\\cache", "slow.jpg", "",
                                               "banner", "xyz");
        job->Start();
        DWORD status = 0;
        job->GetStatus(&status, nullptr, nullptr);
        EXPECT_EQ(status, 1u);
        if (explicitStop) {
            const DWORD r = job->Stop(200);
            // Either answer is right, since 200 ms may be too short for the worker to end. Only
            // WAIT_OBJECT_0 proves that it has, so the status is checked in that case alone, but
            // the file must be withheld in both.
            EXPECT_TRUE(r == WAIT_OBJECT_0 || r == WAIT_TIMEOUT) << r;
            job->GetStatus(&status, nullptr, nullptr);
            if (r == WAIT_OBJECT_0) {
                EXPECT_EQ(status, 0u);
            }
            EXPECT_EQ(job->DetachFile(), nullptr);
        }
        job.reset();  // stops it if need be, and waits for the worker
        EXPECT_EQ(TaskCountOnceReaped(before), before);
    }
}

// A server that sends a picture whole and never its final reply (nor its
// size) holds the worker inside libcurl for a minute; a stop ends it at once.
TEST_F(FetchJobTest, StopEndsAWorkerWaitingForAFinalReplyThatNeverComes) {
    Put("held.jpg", Pattern(3000));
    FtpServer ftp(FtpOptions(served_, "banner", "xyz", R"({"withhold_226": ["held.jpg"], "refuse_size": true})"));
    ASSERT_TRUE(ftp.Start()) << ftp.Error();
    const int before = SettledTaskCount();
    auto job = std::make_unique<CFetchJob>(FtpUrl(ftp, "/held.jpg").c_str(), "C:\\cache", "held.jpg", "", "banner",
                                           "xyz");
    job->Start();
    // Waits for the server's own log entry, not a fixed time, so the stop surely comes after the
    // server has reached the point of holding back its reply.
    ASSERT_TRUE(WaitUntil([&] { return ftp.LogContains("withheld_226"); }, 20000));
    DWORD status = 0, done = 0;
    job->GetStatus(&status, &done, nullptr);
    // Fatal, because stopping a job that had already finished would measure nothing.
    ASSERT_EQ(done, 0u);  // still waiting for the reply
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(job->Stop(3000), WAIT_OBJECT_0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("stop of a worker waiting for 226: %.3f s\n", seconds);
    EXPECT_LT(seconds, 10.0);  // a hang guard; the wait inside libcurl is a minute
    job->GetStatus(&status, nullptr, nullptr);
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(job->DetachFile(), nullptr);
    job.reset();
    EXPECT_EQ(TaskCountOnceReaped(before), before);
}

TEST_F(FetchJobTest, StopOnAFinishedJobOnlyWaits) {
    WriteHostFile(HostC("source/x.adl"), "X");
    CFetchJob job("file://C:\\source\\x.adl", "C:\\cache", "x.adl", "", "", "");
    Run(job);
    // The stop comes after the job has succeeded, so it must leave status, done and progress as
    // they were.
    EXPECT_EQ(job.Stop(1000), WAIT_OBJECT_0);
    DWORD status = 0, done = 0;
    WORD progress = 0;
    job.GetStatus(&status, &done, &progress);
    EXPECT_EQ(status, 1u);
    EXPECT_EQ(done, 1u);
    EXPECT_EQ(progress, 100);
    CFetchJob never("file://C:\\source\\x.adl", "C:\\cache", "y.adl", "", "", "");
    // A job that was never started has no worker to wait for, and Stop returns 0 at once, the same
    // value as WAIT_OBJECT_0.
    EXPECT_EQ(never.Stop(1000), 0u);
}

TEST_F(FetchJobTest, TwoJobsForOneUrlTakeTurns) {
    Put("a.adl", Pattern(300000));
    HttpServer http(HttpOptions(served_));
    ASSERT_TRUE(http.Start()) << http.Error();
    const std::string url = HttpUrl(http, "/a.adl");
    CFetchJob first(url.c_str(), "C:\\cache", "one.adl", "", "", "");
    CFetchJob second(url.c_str(), "C:\\cache", "two.adl", "", "", "");
    // One job is polled on a second thread and the other on this one, so both are under way
    // together. The future is declared after the jobs and its destructor waits for the thread, so
    // the jobs outlive the lambda that refers to them.
    auto a = std::async(std::launch::async, [&] { return Run(first); });
    auto b = Run(second);
    EXPECT_TRUE(a.get().detached);
    EXPECT_TRUE(b.detached);
    // Separate cache names let each file be compared whole, so bytes lost or mixed between the two
    // jobs would show.
    EXPECT_EQ(Cached("one.adl"), Pattern(300000));
    EXPECT_EQ(Cached("two.adl"), Pattern(300000));
}

}  // namespace
}  // namespace velt::test
