// A hundred jobs over the three procedures, each stopped, deleted or let
// finish at a random moment: every one ends with its worker gone, and a
// finished one with its whole file. Run under ThreadSanitizer and
// AddressSanitizer by scripts/tsan.
#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "tests/inet/inet_test_support.h"
#include "tests/support/tasks.h"

namespace velt::test {
namespace {

TEST_F(InetTest, HundredJobsStoppedAtRandomMoments) {
    Put("small.jpg", Pattern(10000));
    Put("big.jpg", Pattern(16 << 20));
    WriteHostFile(HostC("source/small.jpg"), Pattern(10000));
    HttpServer http(HttpOptions(served_, R"({"delays": {"/slow.jpg": 1000}})"));
    ASSERT_TRUE(http.Start()) << http.Error();
    FtpServer ftp(FtpOptions(served_, "banner", "xyz"));
    ASSERT_TRUE(ftp.Start()) << ftp.Error();
    const std::string httpBase = "http://127.0.0.1:" + std::to_string(http.Port());
    const std::string ftpBase = "ftp://127.0.0.1:" + std::to_string(ftp.Port());

    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const int before = SettledTaskCount();
    for (int i = 0; i < 100; ++i) {
        const int kind = i % 3;
        const bool small = random() % 4 == 0;
        std::string url;
        const char* user = "";
        if (kind == 0) {
            // Now and then a server that never answers: only the stop ends that.
            url = httpBase + (small ? "/small.jpg" : random() % 4 ? "/big.jpg" : "/slow.jpg");
        } else if (kind == 1) {
            url = ftpBase + (small ? "/small.jpg" : "/big.jpg");
            user = "banner";
        } else {
            url = small ? "file://C:\\source\\small.jpg" : ftpBase + "/big.jpg";  // anonymous: refused login
        }
        auto job = std::make_unique<CFetchJob>(url.c_str(), "C:\\cache", ("job" + std::to_string(i)).c_str(), "q=1",
                                               user, user[0] ? "xyz" : "");
        job->Start();
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 30000));
        switch (random() % 3) {
        case 0: job->Stop(random() % 50); break;
        case 1: {
            DWORD status = 0, done = 0;
            job->GetStatus(&status, &done, nullptr);
            if (done == 1) {
                CStdioFile* f = job->DetachFile();
                ASSERT_NE(f, nullptr);
                EXPECT_EQ(f->GetLength(), url.find("big") != std::string::npos ? (16u << 20) : 10000u) << url;
                f->Close();
                delete f;
            }
            break;
        }
        default: break;  // the destructor stops it
        }
        job.reset();
        ASSERT_EQ(TaskCountOnceReaped(before), before) << "cycle " << i << " " << url;
    }
}

}  // namespace
}  // namespace velt::test
