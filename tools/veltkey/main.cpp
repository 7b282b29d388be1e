// veltkey make PRIVATE_FILE PUBLIC_FILE
//   Makes a new key pair. The private key (64 hex digits) goes to a new file
//   that only its owner may read; an existing file is never overwritten. The
//   public key goes to PUBLIC_FILE and to standard output: it is the value
//   of the setting "SigningKey".
// veltkey sign PRIVATE_FILE ARCHIVE [NAME]
//   Writes ARCHIVE.SIG, the signature of ARCHIVE under the name it has on
//   the update server (default: ARCHIVE's file name).
#include <cstdio>
#include <string>

#include "patch/signature.h"
#include "platform/files/host_files.h"
#include "platform/system/personality.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: veltkey make PRIVATE_FILE PUBLIC_FILE\n"
                 "       veltkey sign PRIVATE_FILE ARCHIVE [NAME]\n");
    return 2;
}

int Make(const std::string& privatePath, const std::string& publicPath) {
    SigningSeed seed{};
    SigningPublicKey key{};
    if (!MakeSigningKey(seed, key)) {
        std::fprintf(stderr, "veltkey: no key made\n");
        return 1;
    }
    std::string error;
    if (!velt::files::CreateNewHostFile(privatePath, HexKey(seed) + "\n", velt::files::HostAccess::OwnerOnly,
                                        &error)) {
        std::fprintf(stderr, "veltkey: cannot make %s (%s)\n", privatePath.c_str(), error.c_str());
        return 1;
    }
    if (!velt::files::WriteHostFile(publicPath, HexKey(key) + "\n")) {
        std::fprintf(stderr, "veltkey: cannot write %s\n", publicPath.c_str());
        return 1;
    }
    std::printf("%s\n", HexKey(key).c_str());
    return 0;
}

int Sign(const std::string& privatePath, const std::string& archive, std::string name) {
    std::string text;
    SigningSeed seed{};
    if (!velt::files::ReadHostFile(privatePath, text) || !ParseHexKey(text, seed)) {
        std::fprintf(stderr, "veltkey: %s holds no private key\n", privatePath.c_str());
        return 1;
    }
    if (name.empty()) {
        const size_t slash = archive.rfind('/');
        name = slash == std::string::npos ? archive : archive.substr(slash + 1);
    }
    CArchiveSigner signer(name);
    if (!velt::files::ReadHostFilePieces(archive,
                                         [&](const char* data, std::size_t size) { signer.Update(data, size); })) {
        std::fprintf(stderr, "veltkey: cannot read %s\n", archive.c_str());
        return 1;
    }
    ArchiveSignature signature{};
    if (!signer.Sign(seed, signature)) {
        std::fprintf(stderr, "veltkey: cannot sign %s\n", archive.c_str());
        return 1;
    }
    const std::string out = archive + kSignatureExtension;
    if (!velt::files::WriteHostFile(out, std::string_view(reinterpret_cast<const char*>(signature.data()),
                                                          signature.size()))) {
        std::fprintf(stderr, "veltkey: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    velt::DisableCoreDumps();  // it reads the private signing key
    if (argc < 2) return Usage();
    const std::string command = argv[1];
    if (command == "make" && argc == 4) return Make(argv[2], argv[3]);
    if (command == "sign" && (argc == 4 || argc == 5)) return Sign(argv[2], argv[3], argc == 5 ? argv[4] : "");
    return Usage();
}
