// The engine's self-update, with the helper at the exit step, and signed
// archives: what a set "SigningKey" lets through and what it stops.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/pat_app.h"
#include "common/process_flags.h"
#include "products/product_list.h"
#include "tests/support/temp_root.h"
#include "tests/support/xvfb.h"
#include "tests/update/engine_fixture.h"

namespace velt::test {
namespace {

namespace fs = std::filesystem;
namespace sw = status_word;

// Runs the update engine against a local FTP server and checks what ends up in the view, the log,
// the ini file and on disk. Each test lays out archives, signatures and settings first, then
// starts the server, fills the status list and presses the start button. The utility's own update
// is handled before the products, and when it succeeds or is stopped they are left unchecked.
// Product archives take two presses, one to check and fetch, one to apply. Signature rules cover
// both kinds of archive, but refusing the utility's own still lets the product check go on.
constexpr const char* kSelfUpdateEnd =
    "Klicken Sie auf die Schaltfläche Fortfahren, um den Aktualisierungsprozeß abzuschließen.";
constexpr const char* kSelfUpdateInf = "[Info]\r\nPatchVersion=4.0.0.1\r\n";

// Compares whole lines, so a status line that merely contains the text does not count.
bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    for (auto& l : lines)
        if (l == line) return true;
    return false;
}

class SelfUpdate : public EngineTest {
protected:
    // The utility's own archive: the new utility and the helper, which it
    // leaves in the temporary directory.
    void PutOwnArchive() {
        // VELTPat.exe is only marker text to compare later, while VELTFix.exe has to be the built
        // program, because the exit step really starts it.
        PutRawArchive("VELTPATCH", "4000ABCD.EXE",
                      {{"VELTPat.exe", "new utility"}, {"VELTFix.exe", ReadHostFile(BinDir() + "/VELTFix.exe")}},
                      kSelfUpdateInf);
    }
    // The rows must exist before the button is pressed, so products have to be added and the
    // server started before this call.
    void Run() {
        engine_->FillStatusList();
        engine_->OnStartButton();
    }
};

// Alpha has an update waiting on the server, so its untouched row shows that the self-update came
// first and ended the run, not that there was nothing to fetch.
TEST_F(SelfUpdate, ProductsAreNotCheckedAndTheHelperRunsAtExit) {
    AddProduct("Alpha", "ALPHA", "1.0.0.5");
    PutArchive("ALPHA", "1005ABCD.EXE", "A.DAT", "alpha", "1.0.0.6");
    PutOwnArchive();
    // The old content differs from the packed one, so the last check can only pass once the file
    // has been replaced.
    WriteHostFile(HostC("PROGS/VELTPat.exe"), "old utility");
    SERVE_OR_SKIP(ServerKind::Pyftpdlib);
    Run();

    // Stops here when no message box came, as the next lines index the first entry.
    ASSERT_FALSE(calls_.empty());
    EXPECT_EQ(calls_[0].text,
              "Dieses Dienstprogramm muß aktualisiert werden, damit Sie fortfahren können. Es dauert nur einen "
              "Moment.");
    EXPECT_EQ(calls_[0].caption, "AutoAktualisierung ");
    EXPECT_EQ(calls_[0].type, static_cast<UINT>(MB_ICONQUESTION | MB_OK));
    EXPECT_TRUE(view_.rowHistory.empty());
    // The row still has the state FillStatusList gave it; the empty rowHistory above shows that it
    // did not change in between either.
    EXPECT_EQ(view_.rows, (std::vector<std::string>{"Alpha|Ausstehend"}));
    EXPECT_FALSE(LogHas("Prüfung läuft auf /private/update/ALPHA/1005????.EXE"));
    EXPECT_TRUE(Contains(view_.statusLines, "Dienstprogramm wird aktualisiert."));
    EXPECT_EQ(view_.statusLines.back(), kSelfUpdateEnd);
    EXPECT_FALSE(view_.startVisible);
    EXPECT_EQ(view_.frameText[2], "&Fortfahren");
    EXPECT_TRUE(view_.frameEnabled[2]);
    EXPECT_TRUE(view_.selfUpdated);
    EXPECT_EQ(ReadHostFile(HostC("WINDOWS/TEMP/VELTPat.exe")), "new utility");
    EXPECT_EQ(IniValue("ALPHA", "PatchDate"), "");

    // The user presses "&Fortfahren"; the exit step starts the helper from
    // the temporary directory, which puts the new utility in place.
    CVELTPatApp app;
    app.m_pszHelpFilePath = "C:\\PROGS\\VELTPAT.HLP";
    // Carries the result recorded by the view over to the process flag, linking the engine's run
    // to the exit step of a separately built app object.
    SelfUpdated = view_.selfUpdated;
    app.ExitInstance();
    // The helper works in a process of its own and may still be busy when ExitInstance returns, so
    // the file is polled instead of read once.
    EXPECT_TRUE(WaitUntil([&] { return ReadHostFile(HostC("PROGS/VELTPat.exe")) == "new utility"; }, 20000));
}

// "&Anhalten" while the utility's own archive comes ends the run as a stop:
// no product is checked and no information text offered.
TEST_F(SelfUpdate, StopDuringTheOwnDownloadEndsTheRun) {
    AddProduct("Alpha", "ALPHA", "1.0.0.5");
    PutArchive("ALPHA", "1005ABCD.EXE", "A.DAT", "alpha", "1.0.0.6");
    // Gives Alpha an information text that could be offered; without it the empty detailsTexts
    // below would prove nothing.
    Put("private/update/ALPHA/1005ABCD.TXT", "Neu");
    std::string big(256 * 1024, '\0');
    // Spreads varied bytes over the 256 KiB, so that the archive stays large even if packing
    // compresses it and the download lasts long enough to be stopped. For i = 1 the shift gives
    // 324027, stored as its low byte 187.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 2654435761u) >> 13);
    PutRawArchive("VELTPATCH", "4000ABCD.EXE", {{"VELTPat.exe", big}}, kSelfUpdateInf);
    SERVE_OR_SKIP(ServerKind::Pyftpdlib);
    int pumpsWhileDownloading = 0;
    view_.onPump = [&] {
        // During a run the start button means stop. Only pumps with the progress display visible
        // count, which puts the press inside the download, and the == 20 makes it happen once
        // although later pumps go on counting.
        if (view_.progressVisible && ++pumpsWhileDownloading == 20) engine_->OnStartButton();
    };
    Run();
    // Proves that the stop was really pressed; a download finished in fewer pumps would leave the
    // checks below testing an ordinary run.
    EXPECT_EQ(pumpsWhileDownloading >= 20, true);
    EXPECT_EQ(view_.statusLines.back(), "Die Aktualisierung wurde abgebrochen.");
    EXPECT_FALSE(view_.selfUpdated);
    EXPECT_FALSE(view_.startVisible);
    EXPECT_EQ(view_.frameText[2], "&Schließen");
    EXPECT_EQ(view_.rows, (std::vector<std::string>{"Alpha|Ausstehend"}));
    EXPECT_FALSE(LogHas("Prüfung läuft auf /private/update/ALPHA/1005????.EXE"));
    ASSERT_EQ(calls_.size(), 1u);  // the self-update notice alone
    EXPECT_EQ(calls_[0].caption, "AutoAktualisierung ");
    EXPECT_TRUE(view_.detailsTexts.empty());
}

// Archives with a signing key set: only a valid signature for the archive's
// own name and the set key lets it be applied.
struct SignedCase {
    const char* name;
    // In BrokenSetting the signature on the server is good and the key in the settings is spoiled;
    // the other failing cases keep a good setting and vary the signature file.
    enum { Valid, Tampered, Missing, OtherKey, OtherName, BrokenSetting } how;
    bool applied;
    // Left empty for the applied case, which returns before the log line is compared.
    const char* reason;  // in the log line
};

class SignedArchive : public EngineTest, public testing::WithParamInterface<SignedCase> {};

TEST_P(SignedArchive, IsAppliedOnlyWhenValid) {
    const SignedCase& c = GetParam();
    // Turns off the fixture's own signing before PutArchive, so that the switch below alone
    // decides which signature the server holds.
    signArchives_ = false;
    AddProduct("Alpha", "ALPHA", "1.0.0.5");
    PutArchive("ALPHA", "1005ABCD.EXE", "A.DAT", "alpha", "1.0.0.6");
    std::string publicKey, otherPublic;
    const std::string key = MakeKey("publisher", publicKey);
    const std::string otherKey = MakeKey("other", otherPublic);
    const std::string sig = root_ + "/private/update/ALPHA/1005ABCD.EXE.SIG";
    switch (c.how) {
        case SignedCase::Valid:
        case SignedCase::BrokenSetting: SignOnServer(key, "ALPHA", "1005ABCD.EXE"); break;
        case SignedCase::Tampered: {
            SignOnServer(key, "ALPHA", "1005ABCD.EXE");
            std::string bytes = ReadHostFile(sig);
            // Flips a single bit and keeps the length, so the file is still found and must fail as
            // "bad signature" rather than "no signature". The signature needs at least 11 bytes
            // for this index.
            bytes[10] = static_cast<char>(bytes[10] ^ 1);
            WriteHostFile(sig, bytes);
            break;
        }
        case SignedCase::Missing: break;
        case SignedCase::OtherKey: SignOnServer(otherKey, "ALPHA", "1005ABCD.EXE"); break;
        // The key is the right one, but the signature is made for the name 2000WXYZ.EXE, so a
        // signature moved from one archive to another must not pass.
        case SignedCase::OtherName: SignOnServer(key, "ALPHA", "1005ABCD.EXE", "2000WXYZ.EXE"); break;
    }
    // A setting that is present but unusable must refuse the archive like a wrong key, and not
    // count as no key at all.
    SetSetting("SigningKey", c.how == SignedCase::BrokenSetting ? std::string("not a key") : publicKey);
    SERVE_OR_SKIP(ServerKind::Pyftpdlib);
    engine_->FillStatusList();
    // The first press only checks and fetches; the signature is already judged here, before
    // anything could be applied.
    engine_->OnStartButton();
    // A valid signature stays for the check where the archive runs.
    EXPECT_EQ(fs::exists(ProductHost("ALPHA", "~VELTPat/1005ABCD.EXE.SIG")), c.applied);
    if (c.applied) {
        EXPECT_EQ(RowWords(), (std::vector<std::string>{sw::kFetched}));
        engine_->OnStartButton();
        EXPECT_EQ(RowWords(), (std::vector<std::string>{sw::kApplied}));
        EXPECT_EQ(ReadHostFile(ProductHost("ALPHA", "A.DAT")), "alpha");
        // Applying clears the working directory, so both the archive and its kept signature are
        // gone.
        EXPECT_TRUE(fs::is_empty(ProductHost("ALPHA", "~VELTPat")));
        return;
    }
    // Not run: deleted, "Gescheitert", nothing to apply.
    EXPECT_EQ(RowWords(), (std::vector<std::string>{sw::kFailed}));
    EXPECT_FALSE(fs::exists(ProductHost("ALPHA", "~VELTPat/1005ABCD.EXE")));
    EXPECT_TRUE(LogHas(std::string("Signature check failed /ALPHA/1005ABCD.EXE: ") + c.reason));
    EXPECT_FALSE(view_.startVisible);
    EXPECT_FALSE(LogHas(":: PATCH EXPLOSION Alpha"));
    EXPECT_FALSE(fs::exists(ProductHost("ALPHA", "A.DAT")));
    EXPECT_EQ(IniValue("ALPHA", "PatchVersion"), "1.0.0.5");
}

// The last argument turns each case's name into the test's suffix, as in
// IsAppliedOnlyWhenValid/Tampered. GoogleTest requires these names to be unique and free of spaces
// and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, SignedArchive,
    testing::Values(SignedCase{"Valid", SignedCase::Valid, true, ""},
                    SignedCase{"Tampered", SignedCase::Tampered, false, "bad signature"},
                    SignedCase{"Missing", SignedCase::Missing, false, "no signature"},
                    SignedCase{"OtherKey", SignedCase::OtherKey, false, "bad signature"},
                    SignedCase{"OtherName", SignedCase::OtherName, false, "bad signature"},
                    SignedCase{"BrokenSetting", SignedCase::BrokenSetting, false, "bad signature"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SelfUpdate, UnsignedOwnArchiveIsNotRun) {
    signArchives_ = false;
    // Alpha gets no archive on the server, which is why its row ends as "no updates" once the
    // product check runs.
    AddProduct("Alpha", "ALPHA", "1.0.0.5");
    PutOwnArchive();
    std::string publicKey;
    // The returned private key is dropped because nothing is signed here; only the public half is
    // needed for the setting.
    MakeKey("publisher", publicKey);
    SetSetting("SigningKey", publicKey);
    SERVE_OR_SKIP(ServerKind::Pyftpdlib);
    Run();
    EXPECT_FALSE(view_.selfUpdated);
    EXPECT_FALSE(fs::exists(HostC("WINDOWS/TEMP/VELTPat.exe")));
    // The refused archive itself is gone too, not just its unpacked content.
    EXPECT_FALSE(fs::exists(HostC("WINDOWS/TEMP/4000ABCD.EXE")));
    EXPECT_TRUE(Contains(view_.statusLines, "Die Aktualisierung des Dienstprogramms ist gescheitert."));
    EXPECT_TRUE(LogHas("Signature check failed /VELTPATCH/4000ABCD.EXE: no signature"));
    // The products are checked as though there were no update of ourselves.
    EXPECT_EQ(RowWords(), (std::vector<std::string>{sw::kNoUpdates}));
    EXPECT_EQ(view_.statusLines.back(), "Es sind derzeit keine Aktualisierungen zum Herunterladen vorhanden.");
}

TEST_F(SelfUpdate, SignedOwnArchiveIsRun) {
    PutOwnArchive();
    std::string publicKey;
    // MakeKey fills publicKey while this statement runs, so the setting below has to come after it
    // to hold the matching key.
    SignOnServer(MakeKey("publisher", publicKey), "VELTPATCH", "4000ABCD.EXE");
    SetSetting("SigningKey", publicKey);
    SERVE_OR_SKIP(ServerKind::Pyftpdlib);
    Run();
    EXPECT_TRUE(view_.selfUpdated);
    EXPECT_EQ(ReadHostFile(HostC("WINDOWS/TEMP/VELTPat.exe")), "new utility");
    EXPECT_EQ(view_.statusLines.back(), kSelfUpdateEnd);
}

// The shipped defaults: no key, "AllowUnsigned" 0. Nothing is downloaded or
// run, the rows fail and the last line says why.
TEST_F(SelfUpdate, WithoutKeyNoArchiveIsRun) {
    AddProduct("Alpha", "ALPHA", "1.0.0.5");
    PutArchive("ALPHA", "1005ABCD.EXE", "A.DAT", "alpha", "1.0.0.6");
    PutOwnArchive();
    SetSetting("SigningKey", std::string());
    SERVE_OR_SKIP(ServerKind::Pyftpdlib);
    Run();
    EXPECT_FALSE(view_.selfUpdated);
    EXPECT_FALSE(fs::exists(HostC("WINDOWS/TEMP/4000ABCD.EXE")));
    EXPECT_FALSE(fs::exists(HostC("WINDOWS/TEMP/VELTPat.exe")));
    EXPECT_EQ(RowWords(), (std::vector<std::string>{sw::kFailed}));
    EXPECT_FALSE(fs::exists(ProductHost("ALPHA", "~VELTPat/1005ABCD.EXE")));
    // The refusal comes before the transfer: the log names the full archive, so it was found on
    // the server, yet no line tells of it being fetched.
    EXPECT_FALSE(LogHas("Looking for /private/update/ALPHA/1005ABCD.EXE"));
    EXPECT_TRUE(LogHas("Signing is not set up (no SigningKey): /ALPHA/1005ABCD.EXE not downloaded"));
    EXPECT_EQ(view_.statusLines.back(),
              "Die Aktualisierungen sind gescheitert: Die Signaturprüfung ist nicht eingerichtet.\nOhne den "
              "Signaturschlüssel (Einstellung \"SigningKey\") wird keine Aktualisierung ausgeführt.");
    EXPECT_FALSE(view_.startVisible);
    EXPECT_EQ(IniValue("ALPHA", "PatchVersion"), "1.0.0.5");
}

// "AllowUnsigned" = 1 without a key: the unsigned archives of two products
// are applied, and the log says so once.
TEST_F(SelfUpdate, AllowUnsignedRunsUnsignedArchivesAndSaysSoOnce) {
    signArchives_ = false;
    AddProduct("Alpha", "ALPHA", "1.0.0.5");
    AddProduct("Beta", "BETA", "2.0.0.0");
    PutArchive("ALPHA", "1005ABCD.EXE", "A.DAT", "alpha", "1.0.0.6");
    PutArchive("BETA", "2000ABCD.EXE", "B.DAT", "beta", "2.0.0.1");
    SetSetting("SigningKey", std::string());
    SetSetting("AllowUnsigned", DWORD{1});
    SERVE_OR_SKIP(ServerKind::Pyftpdlib);
    Run();
    EXPECT_EQ(RowWords(), (std::vector<std::string>{sw::kFetched, sw::kFetched}));
    engine_->OnStartButton();
    EXPECT_EQ(RowWords(), (std::vector<std::string>{sw::kApplied, sw::kApplied}));
    EXPECT_EQ(ReadHostFile(ProductHost("BETA", "B.DAT")), "beta");
    int said = 0;
    // Each comparison adds 0 or 1. Two archives were fetched and applied, so a notice written per
    // archive would give at least 2.
    for (auto& line : LogLines()) said += line == "AllowUnsigned is set: archives run without a signature check";
    EXPECT_EQ(said, 1);
}

}  // namespace
}  // namespace velt::test
