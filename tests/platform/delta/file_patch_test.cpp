/*
 * Exercises patch signatures, creation and application through the A functions, with files written
 * and read back on the host side. The fixture makes an old file, a new file and the patch between
 * them before each of its tests, which then apply that patch or damaged copies of it. Failures are
 * judged by the last error and by the absence of an output file.
 */
#include "platform/delta/file_patch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/core/last_error.h"
#include "tests/support/temp_root.h"

namespace velt::test {
namespace {

// Set before a call whose error is checked, so that a code left over from an earlier call cannot
// pass for the expected one.
constexpr DWORD kSentinel = 0xDEADBEEF;


// Returns the signature, or "error " and the code on failure, so that one string comparison covers
// both outcomes.
std::string SignatureOf(const char* name) {
    char buffer[PATCH_SIGNATURE_BUFFER_SIZE] = {};
    SetLastError(kSentinel);
    if (!GetFilePatchSignatureA(name, 0, nullptr, 0, nullptr, 0, nullptr, sizeof buffer, buffer))
        return "error " + std::to_string(GetLastError());
    return buffer;
}

TEST(FilePatch, SignatureIsTheSha256OfTheFile) {
    WriteHostFile(HostC("ABC.TXT"), "abc");
    WriteHostFile(HostC("EMPTY.TXT"), "");
    EXPECT_EQ(SignatureOf("C:\\abc.txt"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(SignatureOf("C:\\EMPTY.TXT"), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(SignatureOf("C:\\MISSING.TXT"), "error " + std::to_string(ERROR_FILE_NOT_FOUND));
    // Holds the 64 hex digits but not the terminating null, so it is one byte too small.
    char small[64];
    SetLastError(kSentinel);
    EXPECT_FALSE(GetFilePatchSignatureA("C:\\ABC.TXT", 0, nullptr, 0, nullptr, 0, nullptr, sizeof small, small));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

// An old and a new version that share most of their bytes, the new one longer.
class FilePatchApply : public testing::Test {
protected:
    void SetUp() override {
        old_ = NoiseBytes(200000, 1);
        // The new file has 120000 + 500 + 110000 = 230500 bytes. Old bytes 90000 to 119999 occur
        // in it twice, and only the 500 in the middle are not in the old file.
        new_ = old_.substr(0, 120000) + NoiseBytes(500, 2) + old_.substr(90000);
        WriteHostFile(HostC("OLD.DAT"), old_);
        WriteHostFile(HostC("NEW.DAT"), new_);
        ASSERT_TRUE(CreatePatchFileA("C:\\OLD.DAT", "C:\\NEW.DAT", "C:\\NEW.PAT", 0, nullptr));
        patch_ = ReadHostFile(HostC("NEW.PAT"));
    }
    std::string old_, new_, patch_;
};

TEST_F(FilePatchApply, RebuildsTheNewFileFromASmallPatch) {
    // Far below the 230500 bytes of the new file, so the shared stretches must be stored as
    // references to the old one.
    EXPECT_LT(patch_.size(), 2000u);
    ASSERT_TRUE(ApplyPatchToFileA("C:\\NEW.PAT", "C:\\OLD.DAT", "C:\\MADE.DAT", 0));
    EXPECT_EQ(ReadHostFile(HostC("MADE.DAT")), new_);
}

TEST_F(FilePatchApply, AFailedApplyNamesItsCauseAndLeavesNoFile) {
    std::string flipped = patch_;
    for (std::size_t i = flipped.size() / 2; i < flipped.size() / 2 + 8; ++i) flipped[i] = static_cast<char>(~flipped[i]);
    WriteHostFile(HostC("FLIPPED.PAT"), flipped);
    WriteHostFile(HostC("SHORT.PAT"), patch_.substr(0, patch_.size() - 10));
    WriteHostFile(HostC("JUNK.PAT"), "not a patch at all");
    std::string otherOld = old_;
    // Changes one bit and keeps the length, so size alone cannot reveal the wrong file. The byte
    // is used by the patch: it belongs at 120500 + 60000 = 180500 in the new file.
    otherOld[150000] ^= 1;
    WriteHostFile(HostC("OTHER.DAT"), otherOld);
    struct Case {
        const char* patch;
        const char* oldFile;
        DWORD error;
    } cases[] = {
        {"C:\\NEW.PAT", "C:\\OTHER.DAT", ERROR_PATCH_WRONG_FILE},
        // Damage that still decodes shows only in the checksum.
        {"C:\\FLIPPED.PAT", "C:\\OLD.DAT", ERROR_PATCH_WRONG_FILE},
        {"C:\\SHORT.PAT", "C:\\OLD.DAT", ERROR_PATCH_CORRUPT},
        {"C:\\JUNK.PAT", "C:\\OLD.DAT", ERROR_PATCH_CORRUPT},
        {"C:\\NEW.PAT", "C:\\MISSING.DAT", ERROR_FILE_NOT_FOUND},
        {"C:\\MISSING.PAT", "C:\\OLD.DAT", ERROR_FILE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SetLastError(kSentinel);
        EXPECT_FALSE(ApplyPatchToFileA(c.patch, c.oldFile, "C:\\MADE.DAT", 0)) << c.patch << " " << c.oldFile;
        EXPECT_EQ(GetLastError(), c.error) << c.patch << " " << c.oldFile;
        // The cases share one output name, so a partial file left by a failed apply would be found
        // here.
        EXPECT_FALSE(std::filesystem::exists(HostC("MADE.DAT"))) << c.patch << " " << c.oldFile;
    }
}

}  // namespace
}  // namespace velt::test
