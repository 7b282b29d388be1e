// "<archive>.SIG" comes from the update server beside the archive: the
// signature reader takes any bytes (short, long, empty), and only the one
// real signature of the archive's bytes and name lets it pass. The key
// setting's hex reader is checked on the same input.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "patch/signature.h"
#include "platform/core/root.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

SigningPublicKey g_key;
ArchiveSignature g_real;
std::string g_dir;

void WriteHost(const std::string& path, const void* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char tmpl[] = "/tmp/velt-sigfuzz-XXXXXX";
    if (!mkdtemp(tmpl)) std::abort();
    setenv("VELTPAT_ROOT", tmpl, 1);
    g_dir = velt::RootDir() + "/drive_c";
    const std::string archive = "the archive's bytes";
    WriteHost(g_dir + "/A.EXE", archive.data(), archive.size());
    SigningSeed seed{};
    Check(MakeSigningKey(seed, g_key));
    CArchiveSigner signer("A.EXE");
    signer.Update(archive.data(), archive.size());
    Check(signer.Sign(seed, g_real));
    // A seed for the corpus: the real signature itself.
    WriteHost(std::string(tmpl) + "/real.sig", g_real.data(), g_real.size());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    WriteHost(g_dir + "/A.EXE.SIG", data, size);
    const SignatureCheck check = VerifyArchiveSignature("C:\\A.EXE", "C:\\A.EXE.SIG", "A.EXE", g_key);
    if (check == SignatureCheck::Valid) Check(size == g_real.size() && std::memcmp(data, g_real.data(), size) == 0);
    if (size == 0) Check(check == SignatureCheck::NoSignature);
    if (size != 0 && size != g_real.size()) Check(check == SignatureCheck::BadSignature);
    // The same bytes under another name never pass.
    if (check == SignatureCheck::Valid)
        Check(VerifyArchiveSignature("C:\\A.EXE", "C:\\A.EXE.SIG", "B.EXE", g_key) == SignatureCheck::BadSignature);

    std::array<std::uint8_t, 32> key{};
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (ParseHexKey(text, key)) {
        std::string lower;
        for (char c : text)
            if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\v' && c != '\f')
                lower += static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c);
        Check(HexKey(key) == lower);
    }
    return 0;
}
