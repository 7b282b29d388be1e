// How a run ends when something goes wrong on the way: downloads that fail,
// a cross-reference file that does not come, texts that the server refuses,
// sizes beyond 2 GiB, and a product that the search found twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/core/wintypes.h"
#include "products/product_list.h"
#include "tests/support/temp_root.h"
#include "tests/update/engine_fixture.h"
#include "update/engine_texts.h"

namespace velt::test {
namespace {

namespace fs = std::filesystem;
namespace sw = status_word;

bool AnyContains(const std::vector<std::string>& lines, const std::string& part) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != l.npos; });
}

class EngineEnd : public EngineTest {
protected:
    void Run() {
        engine_->FillStatusList();
        engine_->OnStartButton();
    }
    size_t LogCount(const std::string& line) const {
        auto lines = LogLines();
        return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
    }
};

TEST_F(EngineEnd, OnlyProductFailedToDownloadSaysTheUpdateFailed) {
    AddProduct("Alpha", "ALPHA", "1.0.0.5");
    PutArchive("ALPHA", "1005ABCD.EXE", "A.DAT", "alpha", "1.0.0.6");
    SERVE_OR_SKIP(ServerKind::Pyftpdlib, R"({"list_sizes": {"1005ABCD.EXE": 999999}})");
    Run();
    EXPECT_EQ(RowWords(), (std::vector<std::string>{sw::kFailed}));
    EXPECT_EQ(view_.statusLines.back(), texts::kDownloadFailedEnd);
    EXPECT_FALSE(view_.startVisible);
    EXPECT_EQ(view_.frameText[2], "&Schließen");
    EXPECT_TRUE(view_.frameEnabled[2]);
}

// Without the whole "VERSION.INI" the level stays 0.0.0.0: its pattern
// 0000????.EXE does not take the archive of another level.
TEST_F(EngineEnd, CrossReferenceThatDoesNotComeKeepsTheLevel) {
    struct Case {
        const char* name;
        const char* script;
    } cases[] = {
        {"refused", R"({"refuse": ["VERSION.INI"]})"},
        {"cut", R"({"rate": 20000, "cut": {"VERSION.INI": 600}, "cut_mode": "data"})"},
    };
    std::string ini = "[VerRef]\r\n";
    while (ini.size() < 4000) ini += "; padding so that the cut comes inside the file\r\n";
    ini += "1.0.0.0=1.0.0.2\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProductList().RemoveAll();
        AddProduct("Alpha", "ALPHA", "0.0.0.0");
        Put("private/update/ALPHA/VERSION.INI", ini);
        PutArchive("ALPHA", "0ABCD.EXE", "A.DAT", "wrong level", "9.9.9.9");
        SERVE_OR_SKIP(ServerKind::Pyftpdlib, c.script);
        SetSetting("PassiveFtp", 1u);  // so that a cut shows as a failed read
        view_ = RecordingView();
        engine_ = std::make_unique<CVELTUpdateEngine>(view_);
        Run();
        EXPECT_TRUE(LogHas("Prüfung läuft auf /private/update/ALPHA/0000????.EXE"));
        EXPECT_EQ(RowWords(), (std::vector<std::string>{sw::kNoUpdates}));
        EXPECT_FALSE(fs::exists(HostC("WINDOWS/TEMP/VERSION.INI")));
    }
}

TEST_F(EngineEnd, RefusedInformationTextLeavesNoFile) {
    AddProduct("Alpha", "ALPHA", "1.0.0.5");
    const std::string archive = PutArchive("ALPHA", "1005ABCD.EXE", "A.DAT", "alpha", "1.0.0.6");
    Put("private/update/ALPHA/1005ABCD.TXT", "Neu");
    questionAnswers_ = {IDYES};
    SERVE_OR_SKIP(ServerKind::Pyftpdlib, R"({"refuse": ["1005ABCD.TXT"]})");
    Run();
    EXPECT_TRUE(view_.detailsTexts.empty());
    EXPECT_FALSE(fs::exists(ProductHost("ALPHA", "~VELTPat/1005ABCD.TXT")));
    EXPECT_EQ(ReadHostFile(ProductHost("ALPHA", "~VELTPat/1005ABCD.EXE")), archive);
    EXPECT_EQ(RowWords(), (std::vector<std::string>{sw::kFetched}));
}

// A listed size of 2^31 bytes and more is a size: the progress shows it and
// the bar moves (the transfer then fails, being shorter than listed).
TEST_F(EngineEnd, ListedSizeBeyondTwoGigabytes) {
    AddProduct("Alpha", "ALPHA", "1.0.0.5");
    PutArchive("ALPHA", "1005ABCD.EXE", "A.DAT", "alpha", "1.0.0.6");
    SERVE_OR_SKIP(ServerKind::Pyftpdlib, R"({"list_sizes": {"1005ABCD.EXE": 3000000000}})");
    Run();
    EXPECT_TRUE(LogHas("File size: 3000000000 "));
    EXPECT_TRUE(AnyContains(view_.statusLines, " Bytes von 3000000000 kopiert")) << testing::PrintToString(view_.statusLines);
    ASSERT_FALSE(view_.positions.empty());
    EXPECT_EQ(view_.positions.back(), 0);
    EXPECT_EQ(RowWords(), (std::vector<std::string>{sw::kFailed}));
}

// The search keeps a product found under [KestroDirs] and under the Setup
// key as two records: it is downloaded and patched once, both rows agree.
TEST_F(EngineEnd, ProductFoundTwiceIsPatchedOnce) {
    AddProduct("Alpha", "ALPHA", "1.0.0.5");
    AddProduct("Alpha", "ALPHA", "1.0.0.5");
    ProductList().GetAt(1).Directory = "C:\\games\\alpha\\";
    PutArchive("ALPHA", "1005ABCD.EXE", "A.DAT", "alpha", "1.0.0.6");
    SERVE_OR_SKIP(ServerKind::Pyftpdlib);
    Run();
    EXPECT_EQ(RowWords(), (std::vector<std::string>{sw::kFetched, sw::kFetched}));
    EXPECT_EQ(LogCount("Looking for /private/update/ALPHA/1005ABCD.EXE"), 1u);
    engine_->OnStartButton();
    EXPECT_EQ(RowWords(), (std::vector<std::string>{sw::kApplied, sw::kApplied}));
    EXPECT_EQ(LogCount(":: PATCH EXPLOSION Alpha"), 1u);
    EXPECT_EQ(ReadHostFile(ProductHost("ALPHA", "A.DAT")), "alpha");
    EXPECT_EQ(IniValue("ALPHA", "PatchVersion"), "1.0.0.6");
}

}  // namespace
}  // namespace velt::test
