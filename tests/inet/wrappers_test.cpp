// The wrapper classes over the library bound at run time: binding and its
// count, the URL parser, sessions, connections, files and the exception.
#include <cstring>

#include "inet/http_file.h"
#include "inet/internet_connection.h"
#include "inet/internet_exception.h"
#include "inet/internet_file.h"
#include "inet/internet_session.h"
#include "inet/parse_url.h"
#include "platform/process/library.h"
#include "tests/inet/inet_test_support.h"

namespace velt::test {
namespace {

// Each successful bind needs its own release: after two binds the first release leaves the table
// filled, and the second unloads the library and empties it. The opening check needs every earlier
// test in the process to have released its own binding.
TEST(WinInetBinding, CountKeepsTheLibraryAndEveryNameIsLookedUp) {
    EXPECT_EQ(WinInetBindCount(), 0);
    ASSERT_TRUE(BindWinInet());
    ASSERT_TRUE(BindWinInet());
    EXPECT_EQ(WinInetBindCount(), 2);
    for (int i = 0; i < kWinInetEntryCount; ++i)
        EXPECT_NE(velt::inet::entries[i].load(), nullptr) << kWinInetEntryNames[i];
    ReleaseWinInet();
    EXPECT_TRUE(WinInetLoaded());
    EXPECT_NE(WININET(InternetOpenA), nullptr);
    ReleaseWinInet();
    EXPECT_FALSE(WinInetLoaded());
    EXPECT_EQ(WININET(InternetOpenA), nullptr);
    EXPECT_EQ(WinInetBindCount(), 0);
}

// Leading blanks are skipped and the prefix picks the service. The rest is split at the first
// slash into server and object, except for file URLs, which have no server and keep the whole path
// as the object.
TEST(ParseUrl, PrefixTableServerPortAndObject) {
    struct Case {
        const char* url;
        bool ok;
        DWORD service;
        const char* server;
        const char* object;
        // The type holds 16 bits, so 70000 arrives as 70000 - 65536 = 4464. A URL with no port
        // gives 0, and so does one that is not a number, such as "abc".
        INTERNET_PORT port;
    } cases[] = {
        {"  http://ads.example.com/a/b.jpg", true, AFX_INET_SERVICE_HTTP, "ads.example.com", "/a/b.jpg", 0},
        {"HTTP://ads.example.com/a.jpg", false, 0, "", "", 0},  // prefixes compare case-sensitively
        {"http://ads.example.com", true, AFX_INET_SERVICE_HTTP, "ads.example.com", "", 0},
        {"ftp://ads.example.com:2121/x", true, AFX_INET_SERVICE_FTP, "ads.example.com", "/x", 2121},
        {"ftp://u:p@h:21:99/x", true, AFX_INET_SERVICE_FTP, "u:p@h:21", "/x", 99},  // the last colon counts
        {"http://h:abc/", true, AFX_INET_SERVICE_HTTP, "h", "/", 0},
        {"http://h:70000/", true, AFX_INET_SERVICE_HTTP, "h", "/", static_cast<INTERNET_PORT>(70000)},
        {"shttp://h/s", true, AFX_INET_SERVICE_HTTP, "h", "/s", 0},
        {"file://C:\\cache\\a.adl", true, AFX_INET_SERVICE_FILE, "", "C:\\cache\\a.adl", 0},
        {"mailto://someone", true, AFX_INET_SERVICE_MAILTO, "someone", "", 0},
        {"afs://cell/x", true, AFX_INET_SERVICE_AFS, "cell", "/x", 0},
        {"gopher://h/", false, 0, "", "", 0},
        {"https://h/", false, 0, "", "", 0},
        {"   ", false, 0, "", "", 0},
        {"", false, 0, "", "", 0},
    };
    for (const auto& c : cases) {
        DWORD service = 0;
        std::string server, object;
        // Starts at 7, a value no case expects, so an expected 0 shows that ParseUrl really wrote
        // the port.
        INTERNET_PORT port = 7;
        const bool ok = ParseUrl(c.url, service, server, object, port);
        EXPECT_EQ(ok, c.ok) << c.url;
        // Only successful parses have their results compared; after a failure the output arguments
        // are not relied on.
        if (!ok || !c.ok) continue;
        EXPECT_EQ(service, c.service) << c.url;
        EXPECT_EQ(server, c.server) << c.url;
        EXPECT_EQ(object, c.object) << c.url;
        EXPECT_EQ(port, c.port) << c.url;
    }
    DWORD service = 0;
    std::string server, object;
    INTERNET_PORT port = 0;
    EXPECT_FALSE(ParseUrl(nullptr, service, server, object, port));
}

class WrapperTest : public InetTest {};

TEST_F(WrapperTest, OpenUrlGivesFilesByKind) {
    Put("ads/a.adl", Pattern(10000));
    HttpServer http(HttpOptions(served_));
    ASSERT_TRUE(http.Start()) << http.Error();
    FtpServer ftp(FtpOptions(served_, "anonymous", "anonymous@"));
    ASSERT_TRUE(ftp.Start()) << ftp.Error();
    WriteHostFile(HostC("cache/local.adl"), "LOCAL");

    // The 5 is the session's context. It has to come back from each network file and from the
    // exception thrown further down.
    SInternetSession session(nullptr, 5);
    // Reads until Read returns 0. The 10000 bytes need at least three reads with this buffer, 4096
    // + 4096 + 1808, and the one that returns 0.
    auto readAll = [](CStdioFile* f) {
        std::string out;
        char buffer[4096];
        while (UINT n = f->Read(buffer, sizeof buffer)) out.append(buffer, n);
        return out;
    };
    struct Case {
        std::string url;
        bool http;
    } cases[] = {
        {"http://127.0.0.1:" + std::to_string(http.Port()) + "/ads/a.adl", true},
        {"ftp://127.0.0.1:" + std::to_string(ftp.Port()) + "/ads/a.adl", false},  // anonymous
        {" HTTP://127.0.0.1:" + std::to_string(http.Port()) + "/ads/a.adl", true},  // kind from the handle
    };
    for (const auto& c : cases) {
        std::unique_ptr<CStdioFile> f(session.OpenUrl(c.url.c_str()));
        ASSERT_NE(f, nullptr) << c.url;
        // The wrapper's class follows the kind of handle opened: an HTTP answer gives an
        // SHttpFile, FTP a plain SInternetFile. The third URL shows this, as ParseUrl refuses its
        // capital scheme and it still opens as HTTP.
        EXPECT_EQ(dynamic_cast<SHttpFile*>(f.get()) != nullptr, c.http) << c.url;
        auto* net = dynamic_cast<SInternetFile*>(f.get());
        ASSERT_NE(net, nullptr);
        EXPECT_EQ(net->GetContext(), 5u);
        // Any length above 0 will do here; the comparison below settles that all 10000 bytes
        // arrive.
        EXPECT_GT(f->GetLength(), 0u);
        EXPECT_EQ(readAll(f.get()), Pattern(10000)) << c.url;
        f->Close();
    }

    std::unique_ptr<CStdioFile> local(session.OpenUrl("file://C:\\cache\\local.adl"));
    ASSERT_NE(local, nullptr);
    // A local file comes back as an ordinary CStdioFile, so callers must not cast every result of
    // OpenUrl to SInternetFile.
    EXPECT_EQ(dynamic_cast<SInternetFile*>(local.get()), nullptr);
    EXPECT_EQ(local->GetLength(), 5u);
    EXPECT_EQ(readAll(local.get()), "LOCAL");
    try {
        // OpenUrl is expected to throw before there is anything to delete; the delete only frees
        // the file should it open after all.
        delete session.OpenUrl("file://C:\\cache\\missing.adl");
        ADD_FAILURE() << "a missing local file opened";
    } catch (CFileException* e) {
        EXPECT_EQ(e->m_cause, CFileException::fileNotFound);
        // Exceptions are thrown as pointers, so each handler has to free its own with Delete().
        e->Delete();
    }
    try {
        // ParseUrl accepts this prefix, but there is nothing to open, so OpenUrl throws the
        // unrecognized-scheme error with the session's context.
        delete session.OpenUrl("mailto://someone@example.com");
        ADD_FAILURE() << "a mail address opened";
    } catch (SInternetException* e) {
        EXPECT_EQ(e->m_dwContext, 5u);
        EXPECT_EQ(e->m_dwError, ERROR_INTERNET_UNRECOGNIZED_SCHEME);
        e->Delete();
    }
}

TEST_F(WrapperTest, ConnectionsRequestsAndTheirErrors) {
    Put("pics/c.jpg", "JPEG");
    HttpServer http(HttpOptions(served_));
    ASSERT_TRUE(http.Start()) << http.Error();
    FtpServer ftp(FtpOptions(served_));
    ASSERT_TRUE(ftp.Start()) << ftp.Error();
    const auto ftpPort = static_cast<INTERNET_PORT>(ftp.Port());
    SInternetSession session(nullptr, 9);

    std::unique_ptr<SFtpConnection> fc(session.GetFtpConnection("127.0.0.1", "update", "moonpetal", ftpPort));
    // The connection takes over the session's context, as no other was given.
    EXPECT_EQ(fc->GetContext(), 9u);
    EXPECT_EQ(fc->GetServerName(), "127.0.0.1");
    // A directory that does not exist gives FALSE, not an exception, and the connection stays
    // usable for the next call.
    EXPECT_FALSE(fc->SetCurrentDirectory("/nowhere"));
    EXPECT_TRUE(fc->SetCurrentDirectory("/pics"));
    // The name has no path, so the file is found only because the current directory is now /pics.
    std::unique_ptr<SInternetFile> file(fc->OpenFile("c.jpg"));
    char buffer[16] = {};
    EXPECT_EQ(file->Read(buffer, sizeof buffer), 4u);
    EXPECT_EQ(std::string(buffer, 4), "JPEG");
    file->Close();
    try {
        // Close gives up the handle but not the object; a later Read throws ERROR_INVALID_HANDLE.
        file->Read(buffer, 1);
        ADD_FAILURE();
    } catch (SInternetException* e) {
        EXPECT_EQ(e->m_dwError, static_cast<DWORD>(ERROR_INVALID_HANDLE));
        e->Delete();
    }
    try {
        delete fc->OpenFile("missing.jpg", GENERIC_READ, FTP_TRANSFER_TYPE_BINARY, 33);
        ADD_FAILURE();
    } catch (SInternetException* e) {
        // The context passed to OpenFile takes precedence over the 9 of the session.
        EXPECT_EQ(e->m_dwContext, 33u);
        EXPECT_NE(e->m_dwError, 0u);
        char text[256] = "x";
        e->GetErrorMessage(text, sizeof text);
        e->Delete();
    }
    fc->Close();
    try {
        // A refused login throws from GetFtpConnection itself, so no half-open connection reaches
        // the caller.
        delete session.GetFtpConnection("127.0.0.1", "update", "wrong", ftpPort);
        ADD_FAILURE();
    } catch (SInternetException* e) {
        EXPECT_EQ(e->m_dwError, ERROR_INTERNET_INCORRECT_PASSWORD);
        e->Delete();
    }

    std::unique_ptr<SHttpConnection> hc(
        session.GetHttpConnection("127.0.0.1", static_cast<INTERNET_PORT>(http.Port())));
    struct Verb {
        int index;
        const char* text;
    } verbs[] = {{SHttpConnection::HTTP_VERB_GET, "GET"}, {SHttpConnection::HTTP_VERB_HEAD, "HEAD"}, {7, ""}, {-1, ""}};
    for (const auto& v : verbs) {
        // An index outside the verb table, such as 7 or -1, still creates a request, with an empty
        // verb text. These requests are never sent.
        std::unique_ptr<SHttpFile> request(hc->OpenRequest(v.index, "/pics/c.jpg"));
        EXPECT_EQ(request->GetVerb(), v.text);
        EXPECT_EQ(request->GetContext(), 9u);
    }
    std::unique_ptr<SHttpFile> request(hc->OpenRequest(SHttpConnection::HTTP_VERB_GET, "/pics/c.jpg"));
    EXPECT_TRUE(request->SendRequest());
    EXPECT_EQ(request->GetStatusCode(), 200u);
    EXPECT_EQ(request->Read(buffer, sizeof buffer), 4u);
    // The whole body went into the first read, so the second returns 0 for the end of the file and
    // does not throw.
    EXPECT_EQ(request->Read(buffer, sizeof buffer), 0u);
    auto log = http.LogLines();
    ASSERT_FALSE(log.empty());
    // Only the last request was sent, so the newest log line belongs to it.
    EXPECT_NE(log.back().find(R"("version": "HTTP/1.0")"), std::string::npos) << log.back();
}

TEST(InternetException, ErrorZeroTakesTheLastErrorAndTextsAreCut) {
    // Nothing may come between this call and the throw, as another call could change the last
    // error that ThrowInternetException picks up when given no code.
    SetLastError(ERROR_INTERNET_TIMEOUT);
    try {
        ThrowInternetException(1);
    } catch (SInternetException* e) {
        EXPECT_EQ(e->m_dwError, ERROR_INTERNET_TIMEOUT);
        EXPECT_EQ(e->m_dwContext, 1u);
        // Four bytes leave room for three characters and the terminator, so a longer message has
        // to be cut.
        char small[4] = "xyz";
        UINT help = 7;
        const BOOL known = e->GetErrorMessage(small, sizeof small, &help);
        EXPECT_EQ(help, 0u);
        EXPECT_LE(std::strlen(small), 3u);
        // When no text is known, the buffer must be emptied and not left with its old "xyz".
        if (!known) {
            EXPECT_STREQ(small, "");
        }
        e->Delete();
    }
}

TEST(InternetException, NoBoundLibraryMeansNoWrapper) {
    // Without a binding the table is empty: nothing calls an empty entry.
    EXPECT_EQ(WININET(InternetReadFile), nullptr);
    // Library names compare without regard to case, and ".dll" is added when missing, so both
    // calls give the same handle. Each load still needs its own FreeLibrary.
    HMODULE a = LoadLibraryA("wininet");
    HMODULE b = LoadLibraryA("WININET.DLL");
    EXPECT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    FreeLibrary(a);
    FreeLibrary(b);
}

}  // namespace
}  // namespace velt::test
