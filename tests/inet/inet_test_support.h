// Shared pieces of the tests of the wrappers and the fetch jobs: the
// library bound as the banner binds it, a served directory and a cache.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "inet/fetch_job.h"
#include "inet/wininet_binding.h"
#include "platform/core/paths.h"
#include "platform/system/clock.h"
#include "tests/servers/servers.h"
#include "tests/support/temp_root.h"

namespace velt::test {

// Bytes of every value, so that a text-mode or short copy shows.
inline std::string Pattern(size_t size) {
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
    return s;
}

inline FtpServerOptions FtpOptions(const std::string& root, const std::string& user = "update",
                                   const std::string& password = "moonpetal", const std::string& script = "") {
    FtpServerOptions o;
    o.root = root;
    o.user = user;
    o.password = password;
    o.script = script;
    return o;
}

inline HttpServerOptions HttpOptions(const std::string& root, const std::string& script = "") {
    HttpServerOptions o;
    o.root = root;
    o.script = script;
    return o;
}

class InetTest : public testing::Test {
protected:
    void SetUp() override {
        BypassProxyForLoopback();
        ASSERT_TRUE(BindWinInet());
        served_ = MakeTempDir("veltinet");
        // The cache is a directory of drive C: of the test's root.
        std::filesystem::create_directories(HostC("cache"));
    }
    void TearDown() override {
        ReleaseWinInet();
        std::error_code ec;
        std::filesystem::remove_all(served_, ec);
    }
    void Put(const std::string& relative, const std::string& bytes) {
        WriteHostFile(served_ + "/" + relative, bytes);
    }
    static std::string Cached(const std::string& name) { return ReadHostFile(HostC("cache/" + name)); }
    static bool IsCached(const std::string& name) { return std::filesystem::exists(HostC("cache/" + name)); }

    // Runs a job to its end as the banner polls it, without a time limit
    // of its own (the server and the library's time-outs end it).
    struct Outcome {
        DWORD status = 0;
        DWORD done = 0;
        WORD progress = 0;
        bool detached = false;
    };
    static Outcome Run(CFetchJob& job) {
        Outcome o;
        job.Start();
        do {
            job.GetStatus(&o.status, &o.done, &o.progress);
            if (o.status == 1 && o.done != 1) Sleep(20);
        } while (o.status == 1 && o.done != 1);
        if (CStdioFile* f = job.DetachFile()) {
            o.detached = true;
            f->Close();
            delete f;
        }
        return o;
    }
    static Outcome Fetch(const std::string& url, const std::string& name, const char* user = "",
                         const char* password = "", const std::string& query = "q=1", DWORD maxBytes = 0) {
        CFetchJob job(url.c_str(), "C:\\cache", name.c_str(), query.c_str(), user, password);
        job.SetMaxBytes(maxBytes);
        return Run(job);
    }

    std::string served_;
};

}  // namespace velt::test
