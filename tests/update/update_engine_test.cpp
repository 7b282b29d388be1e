// The update engine end to end against the scriptable FTP server: what the
// page shows, what lands on disk, and the button's states.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <random>

#include "platform/core/root.h"
#include "platform/files/files.h"
#include "platform/system/clock.h"
#include "products/product_list.h"
#include "resources/resource.h"
#include "tests/support/temp_root.h"
#include "tests/update/engine_fixture.h"
#include "update/engine_texts.h"

namespace velt::test {
namespace {

namespace fs = std::filesystem;
namespace sw = status_word;

// The end texts below are compared with the last status line, so an engine that adds a line after
// its closing message fails these tests. This one also closes a run whose only offer was declined,
// not just one that found nothing.
constexpr const char* kNoUpdatesEnd = "Es sind derzeit keine Aktualisierungen zum Herunterladen vorhanden.";
// One fetched archive is enough for this ending: BrokenDownload expects it although the first
// product failed, and TwoProductsTheFirstDeclined although the first was skipped.
constexpr const char* kFetchedEnd =
    "Der Herunterladevorgang ist abgeschlossen.\nKlicken Sie auf Fortfahren, um die Aktualisierungen anzuwenden.\nSie "
    "können sich jetzt vom Internet abmelden.";
// Shared by two endings, the user's stop during a download and a session that could not be opened.
constexpr const char* kStoppedEnd = "Die Aktualisierung wurde abgebrochen.";
constexpr const char* kAppliedEnd = "Die Aktualisierung ist jetzt abgeschlossen.\nVielen Dank.";

// Matches whole lines, not parts of them, so progress texts must be passed with their trailing
// space and line feed, as in "0 Bytes kopiert \n".
bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    for (auto& l : lines)
        if (l == line) return true;
    return false;
}

// The form in which the engine writes "PatchDate": month, day and two-digit year with leading
// zeros, so 31 December 1997 gives "12/31/97". The modulo keeps the year at two digits, because
// %02u sets only a minimum width.
std::string Today() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char date[16];
    std::snprintf(date, sizeof date, "%02u/%02u/%02u", unsigned(now.wMonth), unsigned(now.wDay),
                  unsigned(now.wYear % 100));
    return date;
}

// One button drives the whole engine, and these helpers stand for its two normal clicks: Run()
// searches and downloads, Apply() installs what was fetched. The handler works synchronously,
// which is why the tests can check rows, files and log right after either call. Servers, settings
// and products have to be in place before Run().
class UpdateEngine : public EngineTest {
protected:
    void Run() {
        engine_->FillStatusList();
        engine_->OnStartButton();
    }
    // Calls the same handler as Run(); the state left by the first run makes the click mean
    // "apply". The two checks come first so that a run that fetched nothing is not started a
    // second time. A failed ASSERT here leaves only this helper, and the test body goes on.
    void Apply() {
        ASSERT_EQ(engine_->ButtonState, 2);
        ASSERT_TRUE(view_.startVisible);
        engine_->OnStartButton();
    }
};

TEST_F(UpdateEngine, NoUpdate) {
    AddProduct("Alpha", "ALPHA", "1.0.0.5");
    Put("private/update/ALPHA/0999ABCD.EXE", "not for us");
    Put("private/update/VELTPATCH/3999ABCD.EXE", "not for us");
    SERVE_OR_SKIP(ServerKind::Pyftpdlib);
    Run();
    // A history entry is the row's index, a space and the new status word, in the order in which
    // the engine set them.
    EXPECT_EQ(view_.rowHistory, (std::vector<std::string>{"0 Prüfung läuft", "0 Keine Aktualisierungen"}));
    EXPECT_TRUE(Contains(view_.statusLines, "Suche nach Aktualisierungen für AutoAktualisierung."));
    EXPECT_TRUE(Contains(view_.statusLines, "AutoAktualisierung ist aktuell."));
    EXPECT_EQ(view_.statusLines.back(), kNoUpdatesEnd);
    EXPECT_FALSE(view_.startVisible);
    EXPECT_EQ(view_.frameText[IDCANCEL], "&Schließen");
    EXPECT_TRUE(view_.frameEnabled[IDCANCEL]);
    EXPECT_FALSE(view_.frameEnabled[IDC_BACK]);
    EXPECT_FALSE(view_.frameEnabled[IDC_NEXT]);
    // A run that reaches the server asks for the banner once; FailedSession expects no request at
    // all.
    EXPECT_EQ(view_.bannerRequests, 1);
    EXPECT_FALSE(view_.busy);
    // The level and the search result stay in the record; the date is written.
    EXPECT_EQ(ProductList().GetAt(0).PatchVersion, "1005");
    EXPECT_EQ(ProductList().GetAt(0).DirName, "No updates available");
    EXPECT_EQ(IniValue("ALPHA", "PatchDate"), Today());
    EXPECT_TRUE(LogHas("Prüfung läuft auf /private/update/ALPHA/1005????.EXE"));
    EXPECT_TRUE(LogHas("Prüfung läuft auf /private/update/VELTPATCH/4000????.EXE"));
}

// The last argument of AddProduct leaves the product unselected. It then gets no row, no search
// and no check date, yet the run still ends normally with the message that there is nothing to
// download.
TEST_F(UpdateEngine, NoProductSelectedSearchesNoProduct) {
    AddProduct("Alpha", "ALPHA", "1.0.0.5", false);
    SERVE_OR_SKIP(ServerKind::Pyftpdlib);
    Run();
    EXPECT_TRUE(view_.rows.empty());
    EXPECT_TRUE(view_.rowHistory.empty());
    EXPECT_EQ(view_.statusLines.back(), kNoUpdatesEnd);
    EXPECT_FALSE(LogHas("Prüfung läuft auf /private/update/ALPHA/1005????.EXE"));
    EXPECT_EQ(IniValue("ALPHA", "PatchDate"), "");
}

// One product with an update, with or without an information text, the
// question answered Yes or No and the details dialog continued or cancelled.
struct OfferCase {
    const char* name;
    bool text;
    int question;  // IDYES or IDNO
    int details;   // 1 "&Fortfahren", 2 "&Abbrechen"
    bool applied;
};

// Derives from UpdateEngine to keep Run() and Apply(), and adds the parameter through
// WithParamInterface, since the fixture already is a test class.
class UpdateOffer : public UpdateEngine, public testing::WithParamInterface<OfferCase> {};

// Follows one offer through its branches. Without a text nothing is asked; with one, the answer
// decides whether the details dialog opens, and only "&Abbrechen" in that dialog declines the
// update. Answering No to the question merely skips the reading, and the archive is still fetched
// and applied.
TEST_P(UpdateOffer, FetchAndApply) {
    const OfferCase& c = GetParam();
    AddProduct("Alpha", "ALPHA", "1.0.0.5");
    const std::string archive = PutArchive("ALPHA", "1005ABCD.EXE", "NEW.DAT", "new data", "1.0.0.6");
    if (c.text) Put("private/update/ALPHA/1005ABCD.TXT", "Neu:\r\nalles besser\r\n");
    // The answers are queued before the run because the dialogs come up inside it. Cases that
    // never reach a dialog leave their answer unused, and the counts checked below show that it
    // was not asked for.
    questionAnswers_ = {c.question};
    view_.detailsAnswers = {c.details};
    SERVE_OR_SKIP(ServerKind::Pyftpdlib);
    Run();

    const bool asked = c.text;
    const bool shown = c.text && c.question == IDYES;
    ASSERT_EQ(calls_.size(), asked ? 1u : 0u);
    if (asked) {
        EXPECT_EQ(calls_[0].caption, "Weitere Informationen abrufen.");
        EXPECT_EQ(calls_[0].text,
                  "Für die Aktualisierung Alpha sind weitere Informationen verfügbar.\n\nMöchten Sie diese "
                  "Informationen jetzt einsehen?");
        EXPECT_EQ(calls_[0].type, static_cast<UINT>(MB_ICONQUESTION | MB_YESNO));
    }
    ASSERT_EQ(view_.detailsTexts.size(), shown ? 1u : 0u);
    if (shown) {
        EXPECT_EQ(view_.detailsTexts[0], "Neu:\r\nalles besser\r\n");
    }
    // The information text is only a temporary download: it must be gone whether it was read,
    // passed over or never existed.
    EXPECT_FALSE(fs::exists(ProductHost("ALPHA", "~VELTPat/1005ABCD.TXT")));
    EXPECT_EQ(IniValue("ALPHA", "PatchDate"), Today());
    // The path is recorded as soon as the update is found, so it is set for a declined offer too,
    // although no archive is on disk then. A path in the record therefore does not prove a
    // download.
    EXPECT_EQ(ProductList().GetAt(0).PatchPath, "C:\\GAMES\\ALPHA\\~VELTPat\\1005ABCD.EXE");

    if (!c.applied) {
        EXPECT_EQ(view_.rowHistory, (std::vector<std::string>{"0 Prüfung läuft", "0 Gefundene Aktualisierungen",
                                                              "0 Übersprungen"}));
        EXPECT_TRUE(LogHas("Patch Skipped"));
        EXPECT_FALSE(fs::exists(ProductHost("ALPHA", "~VELTPat/1005ABCD.EXE")));
        EXPECT_EQ(view_.statusLines.back(), kNoUpdatesEnd);
        EXPECT_FALSE(view_.startVisible);
        return;
    }
    EXPECT_EQ(view_.rowHistory, (std::vector<std::string>{"0 Prüfung läuft", "0 Gefundene Aktualisierungen",
                                                          "0 Herunterladevorgang läuft", "0 Abgerufen"}));
    EXPECT_EQ(ReadHostFile(ProductHost("ALPHA", "~VELTPat/1005ABCD.EXE")), archive);
    EXPECT_EQ(view_.statusLines.back(), kFetchedEnd);
    EXPECT_EQ(view_.startText, "&Fortfahren");
    EXPECT_TRUE(view_.startEnabled);
    EXPECT_TRUE(view_.frameEnabled[IDCANCEL]);
    // Id 2 is IDCANCEL. The test uses count() because operator[] would add an empty entry and hide
    // whether the engine had set a caption.
    EXPECT_EQ(view_.frameText.count(2), 0u);  // button 2 keeps its caption
    // The last progress text carries the whole size, the bar ends full.
    EXPECT_TRUE(Contains(view_.statusLines,
                         std::to_string(archive.size()) + " Bytes von " + std::to_string(archive.size()) + " kopiert \n"));
    // Must stop the test when empty, as back() on an empty vector is undefined.
    ASSERT_FALSE(view_.positions.empty());
    EXPECT_EQ(view_.positions.back(), 100);
    EXPECT_FALSE(view_.progressVisible);
    EXPECT_FALSE(view_.animationPlaying);

    Apply();
    EXPECT_EQ(RowWords(), (std::vector<std::string>{sw::kApplied}));
    EXPECT_TRUE(LogHas(":: PATCH EXPLOSION Alpha"));
    EXPECT_EQ(ReadHostFile(ProductHost("ALPHA", "NEW.DAT")), "new data");
    EXPECT_EQ(IniValue("ALPHA", "PatchVersion"), "1.0.0.6");
    EXPECT_EQ(view_.statusLines.back(), kAppliedEnd);
    EXPECT_FALSE(view_.startVisible);
    // No ampersand here, unlike the "&Schließen" that ends a run without updates; the two captions
    // are separate texts.
    EXPECT_EQ(view_.frameText[IDCANCEL], "Schließen");
    EXPECT_TRUE(view_.frameEnabled[IDCANCEL]);
}

// The name function gives the cases readable names in place of numbers. GoogleTest accepts only
// letters, digits and underscores there, and the names must be unique within the suite.
INSTANTIATE_TEST_SUITE_P(Cases, UpdateOffer,
                         testing::Values(OfferCase{"NoText", false, IDNO, 1, true},
                                         OfferCase{"TextNotWanted", true, IDNO, 1, true},
                                         OfferCase{"TextReadAndContinued", true, IDYES, 1, true},
                                         OfferCase{"TextReadAndDeclined", true, IDYES, 2, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Gamma sits between the two selected products to show that rows and records are counted
// separately: Beta is the third record but has row 1. Gamma has an update waiting on the server,
// so its untouched directory comes from not being selected and not from a lack of updates.
TEST_F(UpdateEngine, TwoProductsTheFirstDeclined) {
    AddProduct("Alpha", "ALPHA", "1.0.0.5");
    AddProduct("Gamma", "GAMMA", "1.0.0.5", false);  // keeps no row
    AddProduct("Beta", "BETA", "2.0.0.0");
    PutArchive("ALPHA", "1005ABCD.EXE", "A.DAT", "alpha", "1.0.0.6");
    Put("private/update/ALPHA/1005ABCD.TXT", "Alpha\r\n");
    PutArchive("BETA", "2000WXYZ.EXE", "B.DAT", "beta", "2.0.0.1");
    Put("private/update/BETA/2000WXYZ.TXT", "Beta\r\n");
    PutArchive("GAMMA", "1005GGGG.EXE", "G.DAT", "gamma", "1.0.0.6");
    questionAnswers_ = {IDYES, IDYES};
    // Taken in order: 2 declines Alpha, 1 continues with Beta.
    view_.detailsAnswers = {2, 1};
    SERVE_OR_SKIP(ServerKind::Pyftpdlib);
    Run();
    EXPECT_EQ(view_.rowHistory,
              (std::vector<std::string>{"0 Prüfung läuft", "0 Gefundene Aktualisierungen", "0 Übersprungen",
                                        "1 Prüfung läuft", "1 Gefundene Aktualisierungen",
                                        "1 Herunterladevorgang läuft", "1 Abgerufen"}));
    EXPECT_EQ(view_.detailsTexts, (std::vector<std::string>{"Alpha\r\n", "Beta\r\n"}));
    EXPECT_TRUE(engine_->Declined(0));
    EXPECT_EQ(view_.statusLines.back(), kFetchedEnd);
    Apply();
    EXPECT_EQ(view_.rows, (std::vector<std::string>{"Alpha|Übersprungen", "Beta|Aktualisiert"}));
    EXPECT_FALSE(fs::exists(ProductHost("ALPHA", "A.DAT")));
    EXPECT_EQ(ReadHostFile(ProductHost("BETA", "B.DAT")), "beta");
    EXPECT_FALSE(fs::exists(ProductHost("GAMMA", "G.DAT")));
    EXPECT_EQ(IniValue("ALPHA", "PatchVersion"), "1.0.0.5");
    EXPECT_EQ(IniValue("BETA", "PatchVersion"), "2.0.0.1");
    EXPECT_EQ(IniValue("GAMMA", "PatchDate"), "");
}

// The stop comes from inside Run(): the engine pumps messages while it downloads, and the pump
// hook clicks the button again. The checks in the hook see the state between the click and the end
// of the run, those after Run() see the end.
TEST_F(UpdateEngine, StopDuringADownload) {
    AddProduct("Alpha", "ALPHA", "1.0.0.5");
    AddProduct("Beta", "BETA", "2.0.0.0");
    // Incompressible, so that the archive takes many blocks.
    std::string payload(256 * 1024, '\0');
    // A fixed formula instead of random data, so the archive's content is the same in each run.
    // For i = 1 the product shifted right by 13 is 324027, whose low byte is 187.
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>((i * 2654435761u) >> 13);
    const std::string archive = PutArchive("ALPHA", "1005ABCD.EXE", "BIG.DAT", payload, "1.0.0.6");
    PutArchive("BETA", "2000WXYZ.EXE", "B.DAT", "beta", "2.0.0.1");
    SERVE_OR_SKIP(ServerKind::Pyftpdlib);
    int pumpsWhileDownloading = 0;
    // The counter stands last in the condition, so it grows only while row 0 is downloading. The
    // comparison with exactly 20 makes the click happen once, after some blocks have arrived; a
    // third click would be a different case.
    view_.onPump = [&] {
        // The second click on the button arrives through the pumping.
        if (!view_.rowHistory.empty() && view_.rowHistory.back() == "0 Herunterladevorgang läuft" &&
            ++pumpsWhileDownloading == 20) {
            engine_->OnStartButton();
            EXPECT_FALSE(view_.startEnabled);
            EXPECT_TRUE(view_.frameEnabled[IDC_BACK]);
            EXPECT_TRUE(view_.frameEnabled[IDCANCEL]);
            EXPECT_EQ(engine_->ButtonState, 2);
        }
    };
    Run();
    // Beta keeps its initial word because the stop ends the whole run, not just the current
    // product; the log check at the end confirms that it was not even searched for.
    EXPECT_EQ(view_.rows, (std::vector<std::string>{"Alpha|Abgebrochen", "Beta|Ausstehend"}));
    EXPECT_EQ(view_.statusLines.back(), kStoppedEnd);
    EXPECT_FALSE(view_.startVisible);
    EXPECT_EQ(view_.frameText[IDCANCEL], "&Schließen");
    EXPECT_FALSE(view_.frameEnabled[IDC_BACK]);  // the end step disables it again
    EXPECT_TRUE(engine_->Cancelled);
    EXPECT_FALSE(engine_->Fetched);
    // The partial archive stays; the stopped product gets no check date.
    const auto size = fs::file_size(ProductHost("ALPHA", "~VELTPat/1005ABCD.EXE"));
    // Both bounds matter: zero would mean the stop came before any data, the full size that it
    // came too late to interrupt anything.
    EXPECT_GT(size, 0u);
    EXPECT_LT(size, archive.size());
    EXPECT_EQ(IniValue("ALPHA", "PatchDate"), "");
    EXPECT_FALSE(LogHas("Prüfung läuft auf /private/update/BETA/2000????.EXE"));
}

// With no session the engine shows one message box, leaves the row pending and ends like a stopped
// run, with only the close button usable.
TEST_F(UpdateEngine, FailedSession) {
    AddProduct("Alpha", "ALPHA", "1.0.0.5");
    // A loopback port that nobody listens on.
    int s = socket(AF_INET, SOCK_STREAM, 0);
    // Port 0 lets the system choose a free port, and getsockname() reads back which one. The
    // socket never listens and is closed, so a connection to that port is refused at once instead
    // of running into a timeout.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    close(s);
    SetSetting("UpdateServer", "127.0.0.1");
    SetSetting("UpdatePort", static_cast<DWORD>(ntohs(a.sin_port)));
    Run();
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_EQ(calls_[0].text,
              "Ihre Internet-Verbindung ist ungültig.\nBitte überprüfen Sie Ihre Einstellungen, und versuchen Sie es "
              "noch einmal.");
    EXPECT_TRUE(Contains(view_.statusLines, "Unvollständige Internet-Verbindung."));
    EXPECT_EQ(view_.statusLines.back(), kStoppedEnd);
    EXPECT_EQ(view_.frameText[IDCANCEL], "&Schließen");
    EXPECT_TRUE(view_.frameEnabled[IDCANCEL]);
    EXPECT_FALSE(view_.startVisible);
    EXPECT_EQ(view_.rows, (std::vector<std::string>{"Alpha|Ausstehend"}));
    EXPECT_EQ(view_.bannerRequests, 0);
}

// A cut transfer, or one shorter than its listing: the row reads
// "Gescheitert", the next product goes on and only it is applied. A file that
// ended short of its listing is deleted; what a cut left (if anything came
// before it) stays with its record.
struct BrokenCase {
    const char* name;
    const char* script;
    // A permission, not a demand: when true the partial file may be there or not, when false it
    // must be gone.
    bool mayStay;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BrokenCase. Without it a failure would print the struct as raw bytes.
void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }

class BrokenDownload : public UpdateEngine, public testing::WithParamInterface<BrokenCase> {};

// Whatever breaks the transfer, three things must hold: the failed archive is never applied, a
// partial file and its ".RESUME" record exist only together, and the other product is not
// affected.
TEST_P(BrokenDownload, IsNotApplied) {
    const BrokenCase& k = GetParam();
    AddProduct("Alpha", "ALPHA", "1.0.0.5");
    AddProduct("Beta", "BETA", "2.0.0.0");
    std::string payload(64 * 1024, '\0');
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>((i * 2654435761u) >> 11);
    const std::string archive = PutArchive("ALPHA", "1005ABCD.EXE", "A.DAT", payload, "1.0.0.6");
    PutArchive("BETA", "2000WXYZ.EXE", "B.DAT", "beta", "2.0.0.1");
    SERVE_OR_SKIP(ServerKind::Pyftpdlib, k.script);
    Run();
    EXPECT_EQ(RowWords(), (std::vector<std::string>{sw::kFailed, sw::kFetched}));
    const std::string local = ProductHost("ALPHA", "~VELTPat/1005ABCD.EXE");
    EXPECT_TRUE(k.mayStay || !fs::exists(local));
    EXPECT_EQ(fs::exists(local + ".RESUME"), fs::exists(local));
    if (fs::exists(local)) {
        const std::string partial = ReadHostFile(local);
        // What stays must be a true, shorter beginning of the archive; otherwise continuing from
        // its length would join bytes that do not belong together.
        EXPECT_TRUE(!partial.empty() && partial.size() < archive.size() &&
                    archive.compare(0, partial.size(), partial) == 0);
    }
    EXPECT_TRUE(ProductList().GetAt(0).PatchPath.empty());
    // A failed download still counts as a check and gets its date, whereas the product stopped by
    // the user in StopDuringADownload gets none.
    EXPECT_EQ(IniValue("ALPHA", "PatchDate"), Today());
    EXPECT_FALSE(LogFrom("Download failed /ALPHA/1005ABCD.EXE").empty());
    EXPECT_EQ(view_.statusLines.back(), kFetchedEnd);
    Apply();
    EXPECT_EQ(RowWords(), (std::vector<std::string>{sw::kFailed, sw::kApplied}));
    EXPECT_FALSE(LogHas(":: PATCH EXPLOSION Alpha"));
    EXPECT_FALSE(fs::exists(ProductHost("ALPHA", "A.DAT")));
    EXPECT_EQ(IniValue("ALPHA", "PatchVersion"), "1.0.0.5");
    EXPECT_EQ(ReadHostFile(ProductHost("BETA", "B.DAT")), "beta");
}

// The first script breaks off the data after 1000 bytes. The second sends the whole archive but
// lists it as 999999 bytes, far more than the 64 KiB payload makes, so the transfer ends cleanly
// and only the comparison with the listing shows it as short.
INSTANTIATE_TEST_SUITE_P(
    Scripts, BrokenDownload,
    testing::Values(BrokenCase{"Cut", R"({"cut": {"1005ABCD.EXE": 1000}, "cut_mode": "data"})", true},
                    BrokenCase{"ShortOfItsListing", R"({"list_sizes": {"1005ABCD.EXE": 999999}})", false}),
    [](const auto& info) { return std::string(info.param.name); });

// The server goes down in the middle of the archive and stays down through
// the resume tries: what came stays with its record, and the next run goes
// on from there, fetches only the rest and applies the archive.
TEST_F(UpdateEngine, ArchiveCutUntilTheEndOfTheRunIsContinuedByTheNext) {
    AddProduct("Alpha", "ALPHA", "1.0.0.5");
    // Bytes that do not compress: the archive is as large as they are.
    std::mt19937 random(7);
    // A fixed seed gives the same sequence on each run, so a failure can be repeated.
    std::string payload(256 * 1024, '\0');
    for (char& c : payload) c = static_cast<char>(random());
    const std::string archive = PutArchive("ALPHA", "1005ABCD.EXE", "A.DAT", payload, "1.0.0.6");
    // Slow: most of the archive is still on the server's side when it goes.
    SERVE_OR_SKIP(ServerKind::Pyftpdlib, "", 100000);
    view_.onPump = [&] {
        // The server is stopped once the bar stands between 10 and 99: by then enough is on disk
        // to continue from, and something is still missing. The port is asked first so that later
        // pumps do not stop it again.
        if (ftp_->Port() && !view_.positions.empty() && view_.positions.back() >= 10 && view_.positions.back() < 100)
            ftp_->Stop();
    };
    Run();
    view_.onPump = nullptr;
    EXPECT_EQ(RowWords(), (std::vector<std::string>{sw::kFailed}));
    const std::string local = ProductHost("ALPHA", "~VELTPat/1005ABCD.EXE");
    const std::string partial = ReadHostFile(local);
    // The bar is received * 100 / size, cut to a whole number, so at 10 at least a tenth has
    // arrived: 27000 bytes of 270000. That gives the lower bound used here.
    ASSERT_TRUE(partial.size() >= archive.size() / 10 && partial.size() < archive.size() &&
                archive.compare(0, partial.size(), partial) == 0)
        << partial.size() << " of " << archive.size();
    EXPECT_TRUE(fs::exists(local + ".RESUME"));
    // The last try names the same offset as the file's size because no try after the stop brought
    // more bytes.
    EXPECT_TRUE(LogHas("Transfer cut after " + std::to_string(partial.size()) +
                       " bytes: resuming from there (try 3 of 3)"));
    EXPECT_TRUE(LogHas("Partial download C:\\GAMES\\ALPHA\\~VELTPat\\1005ABCD.EXE kept for the next run"));

    // A new server on the same directory, with the settings pointed at it, so the archive is the
    // very file the record was written for.
    SERVE_OR_SKIP(ServerKind::Pyftpdlib);
    // The product list outlives the engine, so it is emptied first; adding Alpha again would
    // otherwise leave two records. The new view and engine then start without the first run's
    // rows, bar positions and button state, as a restarted program would.
    ProductList().RemoveAll();
    AddProduct("Alpha", "ALPHA", "1.0.0.5");
    view_ = RecordingView();
    engine_ = std::make_unique<CVELTUpdateEngine>(view_);
    Run();
    EXPECT_EQ(RowWords(), (std::vector<std::string>{sw::kFetched}));
    EXPECT_TRUE(LogHas("Partial download C:\\GAMES\\ALPHA\\~VELTPat\\1005ABCD.EXE continued from " +
                       std::to_string(partial.size()) + " bytes"));
    // Only the rest may cross the wire: with 100000 of 262500 bytes on disk the server must report
    // 162500 sent.
    EXPECT_TRUE(ftp_->LogContains(R"("event": "sent", "file": "1005ABCD.EXE", "bytes": )" +
                                  std::to_string(archive.size() - partial.size())))
        << testing::PrintToString(ftp_->LogLines());
    Apply();
    EXPECT_EQ(RowWords(), (std::vector<std::string>{sw::kApplied}));
    // Compared inside EXPECT_TRUE so that a failure does not print 256 KiB of binary data twice.
    EXPECT_TRUE(ReadHostFile(ProductHost("ALPHA", "A.DAT")) == payload);
}

// A partial archive left by a cut run, with its record, whose bytes are not
// the server's: continued, refused by the signature, then fetched whole,
// once. A server that does not continue files sends it whole at once.
struct PartialCase {
    const char* name;
    // The server then rejects a transfer from an offset, and the client has to start again at byte
    // 0.
    bool refuseRest;
    bool badSignature;  // on the server: the whole archive fails too
};
void PrintTo(const PartialCase& c, std::ostream* os) { *os << c.name; }

class PartialArchive : public UpdateEngine, public testing::WithParamInterface<PartialCase> {};

// Builds by hand what a cut run leaves, with a record that fits the served file but content that
// does not, so the mistake can only show after the rest has been added. The run must then fetch
// the archive whole exactly once: that repairs it, or it fails for good when the server's copy is
// badly signed too.
TEST_P(PartialArchive, EndsWholeOrFailsAfterOneWholeFetch) {
    const PartialCase& k = GetParam();
    AddProduct("Alpha", "ALPHA", "1.0.0.5");
    std::string payload(200 * 1024, '\0');
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>((i * 2654435761u) >> 13);
    const std::string archive = PutArchive("ALPHA", "1005ABCD.EXE", "A.DAT", payload, "1.0.0.6");
    if (k.badSignature) {
        std::string otherPublic;
        // Signs with a key other than the one the engine checks against, so even a complete
        // download is refused.
        SignOnServer(MakeKey("other", otherPublic), "ALPHA", "1005ABCD.EXE");
    }
    SERVE_OR_SKIP(ServerKind::Pyftpdlib, k.refuseRest ? R"({"refuse_rest": true})" : "");
    const std::string served = root_ + "/private/update/ALPHA/1005ABCD.EXE";
    const auto stamp = std::filesystem::last_write_time(served);
    // The file clock may count from another epoch than the system clock, so the time stamp is
    // carried over by its distance from "now" on both clocks.
    const std::time_t seconds = std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(
            stamp - std::filesystem::file_time_type::clock::now() + std::chrono::system_clock::now()));
    // The record holds the time in UTC as fourteen digits; noon on 31 December 1997 would be
    // 19971231120000.
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char time[16];
    std::strftime(time, sizeof time, "%Y%m%d%H%M%S", &utc);
    const size_t half = archive.size() / 2;
    WriteHostFile(ProductHost("ALPHA", "~VELTPat/1005ABCD.EXE"), std::string(half, 'X'));
    // Size, time and written length agree with the served file and the local one, so nothing in
    // the record gives a reason to discard the partial file before the transfer.
    WriteHostFile(ProductHost("ALPHA", "~VELTPat/1005ABCD.EXE.RESUME"),
                  "[Resume]\r\nServer=/ALPHA/1005ABCD.EXE\r\nSize=" + std::to_string(archive.size()) +
                      "\r\nTime=" + time + "\r\nWritten=" + std::to_string(half) + "\r\n");
    Run();
    EXPECT_EQ(RowWords(), (std::vector<std::string>{k.badSignature ? sw::kFailed : sw::kFetched}));
    EXPECT_TRUE(LogHas("Partial download C:\\GAMES\\ALPHA\\~VELTPat\\1005ABCD.EXE continued from " +
                       std::to_string(half) + " bytes"))
        << testing::PrintToString(LogLines());
    // The two ways back to a whole fetch exclude each other: either the server refuses the offset,
    // or the joined file fails its signature check.
    EXPECT_EQ(LogHas("The server does not continue /private/update/ALPHA/1005ABCD.EXE: fetching it whole"),
              k.refuseRest);
    EXPECT_EQ(LogHas("Continued download of /ALPHA/1005ABCD.EXE refused: fetching it whole"), !k.refuseRest);
    // The archive came once whole, and before that only its second half.
    std::vector<long long> sent;
    for (const auto& line : ftp_->LogLines())
        if (line.find(R"("event": "sent", "file": "1005ABCD.EXE")") != std::string::npos)
            sent.push_back(std::atoll(line.c_str() + line.find(R"("bytes": )") + 9));
    const long long whole = static_cast<long long>(archive.size());
    // For an archive of 205001 bytes, half is 102500: a server that continues sends 102501 and
    // then 205001, one that does not sends 205001 alone. The exact list also rules out a second
    // whole fetch in the badly signed case.
    const std::vector<long long> expected =
        k.refuseRest ? std::vector<long long>{whole} : std::vector<long long>{whole - static_cast<long long>(half), whole};
    EXPECT_EQ(sent, expected) << testing::PrintToString(ftp_->LogLines());
    // Neither outcome leaves a record, so the next run has nothing to continue.
    EXPECT_FALSE(fs::exists(ProductHost("ALPHA", "~VELTPat/1005ABCD.EXE.RESUME")));
    if (k.badSignature) {
        EXPECT_FALSE(fs::exists(ProductHost("ALPHA", "~VELTPat/1005ABCD.EXE")));
        return;
    }
    EXPECT_TRUE(ReadHostFile(ProductHost("ALPHA", "~VELTPat/1005ABCD.EXE")) == archive);
    Apply();
    EXPECT_EQ(RowWords(), (std::vector<std::string>{sw::kApplied}));
    EXPECT_TRUE(ReadHostFile(ProductHost("ALPHA", "A.DAT")) == payload);
}

INSTANTIATE_TEST_SUITE_P(Servers, PartialArchive,
                         testing::Values(PartialCase{"WithRest", false, false}, PartialCase{"WithoutRest", true, false},
                                         PartialCase{"BadSignature", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpdateEngine, CrossReferenceShowsNoStaleSize) {
    AddProduct("Alpha", "ALPHA", "0.0.0.0");
    Put("private/update/ALPHA/VERSION.INI", "[VerRef]\r\n1.0.0.0=1.0.0.2\r\n");
    const std::string archive = PutArchive("ALPHA", "1002ABCD.EXE", "A.DAT", "alpha", "1.0.0.3");
    SERVE_OR_SKIP(ServerKind::Pyftpdlib);
    Run();
    EXPECT_TRUE(LogHas("Prüfung läuft auf /private/update/ALPHA/1002????.EXE"));
    // "VERSION.INI" has no listed size: no total, no estimate, no bar.
    EXPECT_TRUE(Contains(view_.statusLines, "0 Bytes kopiert \n"));
    for (auto& line : view_.statusLines) EXPECT_EQ(line.find(" Bytes von 0 kopiert"), std::string::npos) << line;
    EXPECT_EQ(RowWords(), (std::vector<std::string>{sw::kFetched}));
    EXPECT_EQ(ReadHostFile(ProductHost("ALPHA", "~VELTPat/1002ABCD.EXE")), archive);
}

TEST_F(UpdateEngine, CheckDateOnAFixedDay) {
    // Set before ResetPersonality() so that the clock starts over with the fixed time. On the
    // 31st, month and day cannot be confused, which a check against Today() might miss on a day
    // such as 5 May.
    setenv("VELTPAT_NOW", "1997-12-31 12:00:00", 1);
    velt::ResetPersonality();
    AddProduct("Alpha", "ALPHA", "1.0.0.5");
    SERVE_OR_SKIP(ServerKind::Pyftpdlib);
    Run();
    unsetenv("VELTPAT_NOW");
    EXPECT_EQ(IniValue("ALPHA", "PatchDate"), "12/31/97");
}

}  // namespace
}  // namespace velt::test
