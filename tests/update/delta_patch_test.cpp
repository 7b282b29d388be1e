// Delta archives end to end against the FTP server: mkpatch --delta makes
// both archives, the engine fetches the delta where the installed files are
// the ones it was made from, and the full archive wherever the delta does
// not serve.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "products/product_list.h"
#include "tests/support/temp_root.h"
#include "tests/update/engine_fixture.h"
#include "update/delta_patch.h"

namespace velt::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kInf =
    "[Info]\r\nPatchVersion=1.0.0.6\r\n[Files]\r\nFile1=GAME.DAT *DESTDIR\r\nFile2=LEVELS\\MAP.DAT "
    "*DESTDIR\\LEVELS\r\nFile3=NEW.TXT *DESTDIR\r\n";


// A few short runs of new bytes in scattered places.
std::string Changed(std::string bytes, unsigned seed) {
    const std::string fresh = NoiseBytes(64, seed);
    for (std::size_t at = 1000 + seed; at + 64 < bytes.size(); at += bytes.size() / 7) bytes.replace(at, 64, fresh);
    return bytes;
}

enum class DeltaKind { Good, Corrupt, Unsigned };

struct DeltaCase {
    const char* name;
    bool baseChanged;  // the player's GAME.DAT is not the one of the old level
    DeltaKind delta;
    bool fullSigned;
    bool deltaUsed;
    bool applied;
    const char* logged;  // the start of the log line that tells why
};

class DeltaPatch : public EngineTest, public testing::WithParamInterface<DeltaCase> {
protected:
    const std::string oldGame_ = NoiseBytes(300000, 1);
    const std::string newGame_ = Changed(oldGame_, 2);
    const std::string oldMap_ = NoiseBytes(70000, 3);
    const std::string newMap_ = Changed(oldMap_, 4);

    void Run() {
        engine_->FillStatusList();
        engine_->OnStartButton();
        if (engine_->ButtonState == CVELTUpdateEngine::StateFinished && view_.startVisible) engine_->OnStartButton();
    }

    std::string Mkpatch(const std::string& arguments) {
        const std::string command = "'" + BinDir() + "/mkpatch' " + arguments + " >/dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return command;
    }

    // Both archives of level 1.0.0.5 on the server; the delta one spoilt as
    // the case says.
    void PutArchives(DeltaKind kind, bool fullSigned) {
        const std::string oldDir = dir_ + "/old", newDir = dir_ + "/new";
        fs::create_directories(oldDir + "/LEVELS");
        fs::create_directories(newDir + "/LEVELS");
        WriteHostFile(oldDir + "/GAME.DAT", oldGame_);
        WriteHostFile(oldDir + "/LEVELS/MAP.DAT", oldMap_);
        WriteHostFile(newDir + "/GAME.DAT", newGame_);
        WriteHostFile(newDir + "/LEVELS/MAP.DAT", newMap_);
        WriteHostFile(newDir + "/NEW.TXT", "new file");
        WriteHostFile(newDir + "/VELTPat.inf", kInf);
        const std::string folder = root_ + "/private/update/ALPHA/";
        fs::create_directories(folder);
        Mkpatch("--sign '" + signingKeyFile_ + "' --delta '" + oldDir + "' '" + newDir + "' '" + folder +
                "1005ABCD.EXE'");
        if (!fullSigned) fs::remove(folder + "1005ABCD.EXE.SIG");
        if (kind == DeltaKind::Unsigned) fs::remove(folder + "1005ABCD.DLT.SIG");
        if (kind == DeltaKind::Corrupt) {
            // Signed by the publisher, and still a broken patch inside.
            const std::string unpacked = dir_ + "/unpacked";
            SpoilDeltaPatch(folder + "1005ABCD.DLT", unpacked, "GAME.DAT");
            Mkpatch("--sign '" + signingKeyFile_ + "' '" + unpacked + "' '" + folder + "1005ABCD.DLT'");
        }
    }
};

TEST_P(DeltaPatch, FetchesTheDeltaWhereItServesAndTheFullArchiveElsewhere) {
    const DeltaCase& c = GetParam();
    AddProduct("Alpha", "ALPHA", "1.0.0.5");
    const std::string installedGame = c.baseChanged ? Changed(oldGame_, 9) : oldGame_;
    WriteHostFile(ProductHost("ALPHA", "GAME.DAT"), installedGame);
    fs::create_directories(ProductHost("ALPHA", "LEVELS"));
    WriteHostFile(ProductHost("ALPHA", "LEVELS/MAP.DAT"), oldMap_);
    PutArchives(c.delta, c.fullSigned);
    SERVE_OR_SKIP(ServerKind::Pyftpdlib);
    Run();

    EXPECT_TRUE(LogHas("Looking for /private/update/ALPHA/1005ABCD.DLT"));
    EXPECT_FALSE(LogFrom(c.logged).empty()) << c.logged;
    EXPECT_EQ(LogHas("Looking for /private/update/ALPHA/1005ABCD.EXE"), !c.deltaUsed);
    EXPECT_EQ(view_.rows, (std::vector<std::string>{c.applied ? "Alpha|Aktualisiert" : "Alpha|Gescheitert"}));
    if (c.applied) {
        EXPECT_EQ(ReadHostFile(ProductHost("ALPHA", "GAME.DAT")), newGame_);
        EXPECT_EQ(ReadHostFile(ProductHost("ALPHA", "LEVELS/MAP.DAT")), newMap_);
        EXPECT_EQ(ReadHostFile(ProductHost("ALPHA", "NEW.TXT")), "new file");
        EXPECT_EQ(IniValue("ALPHA", "PatchVersion"), "1.0.0.6");
    } else {
        // Nothing of the product was touched.
        EXPECT_EQ(ReadHostFile(ProductHost("ALPHA", "GAME.DAT")), installedGame);
        EXPECT_EQ(ReadHostFile(ProductHost("ALPHA", "LEVELS/MAP.DAT")), oldMap_);
        EXPECT_FALSE(fs::exists(ProductHost("ALPHA", "NEW.TXT")));
        EXPECT_EQ(IniValue("ALPHA", "PatchVersion"), "1.0.0.5");
    }
    // No stage, patch or rebuilt file is left in the download directory.
    EXPECT_TRUE(fs::is_empty(ProductHost("ALPHA", "~VELTPat")));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeltaPatch,
    testing::Values(DeltaCase{"DeltaRebuildsTheNewFiles", false, DeltaKind::Good, true, true, true,
                              "Rebuilt LEVELS\\MAP.DAT from C:\\GAMES\\ALPHA\\LEVELS\\MAP.DAT"},
                    DeltaCase{"ChangedBaseTakesTheFullArchive", true, DeltaKind::Good, true, false, true,
                              "Delta base differs: C:\\GAMES\\ALPHA\\GAME.DAT"},
                    DeltaCase{"CorruptDeltaTakesTheFullArchive", false, DeltaKind::Corrupt, true, false, true,
                              "Delta for GAME.DAT not applied"},
                    DeltaCase{"CorruptDeltaWithoutFullArchiveTouchesNothing", false, DeltaKind::Corrupt, false,
                              false, false, "Delta for GAME.DAT not applied"},
                    DeltaCase{"UnsignedDeltaTakesTheFullArchive", false, DeltaKind::Unsigned, true, false, true,
                              "Signature check failed /ALPHA/1005ABCD.DLT"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DeltaServerPath, NamesTheDeltaBesideItsArchive) {
    EXPECT_EQ(DeltaServerPath("/ALPHA/1005ABCD.EXE"), "/ALPHA/1005ABCD.DLT");
    EXPECT_EQ(DeltaServerPath("/ALPHA/1005ABCD"), "");
    EXPECT_EQ(DeltaServerPath("/AL.PHA/1005ABCD"), "");
}

}  // namespace
}  // namespace velt::test
