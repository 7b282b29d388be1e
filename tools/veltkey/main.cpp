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
#include "platform/core/tool_options.h"
#include "platform/files/host_files.h"
#include "platform/system/personality.h"

namespace {

const velt::ToolText kTool{
    "veltkey",
    "usage: veltkey make PRIVATE_FILE PUBLIC_FILE\n"
    "       veltkey sign PRIVATE_FILE ARCHIVE [NAME]",
    "Makes the Ed25519 key pair that update archives are signed with, and signs them.\n"
    "\n"
    "  make  writes a new private key (64 hex digits) to PRIVATE_FILE, readable by its\n"
    "        owner only (an existing file is never overwritten), and the public key\n"
    "        to PUBLIC_FILE and standard output: the value of the setting SigningKey.\n"
    "  sign  writes ARCHIVE.SIG, the signature of ARCHIVE under NAME, the name it has\n"
    "        on the update server (default: ARCHIVE's file name).\n"
    "\n"
    "Exit status: 0 done, 1 a file could not be read or written, 2 wrong usage.\n"};

void SayFileError(const std::string& file, const std::string& reason) { velt::SayFileError(kTool, file, reason); }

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
        SayFileError(privatePath, error);
        return 1;
    }
    if (!velt::files::WriteHostFile(publicPath, HexKey(key) + "\n", velt::files::HostAccess::Shared, &error)) {
        SayFileError(publicPath, error);
        return 1;
    }
    std::printf("%s\n", HexKey(key).c_str());
    return 0;
}

int Sign(const std::string& privatePath, const std::string& archive, std::string name) {
    std::string text, error;
    SigningSeed seed{};
    if (!velt::files::ReadHostFile(privatePath, text, &error)) {
        SayFileError(privatePath, error);
        return 1;
    }
    if (!ParseHexKey(text, seed)) {
        SayFileError(privatePath, "holds no private key");
        return 1;
    }
    if (name.empty()) {
        const size_t slash = archive.rfind('/');
        name = slash == std::string::npos ? archive : archive.substr(slash + 1);
    }
    CArchiveSigner signer(name);
    if (!velt::files::ReadHostFilePieces(
            archive, [&](const char* data, std::size_t size) { signer.Update(data, size); }, &error)) {
        SayFileError(archive, error);
        return 1;
    }
    ArchiveSignature signature{};
    if (!signer.Sign(seed, signature)) {
        std::fprintf(stderr, "veltkey: cannot sign %s\n", archive.c_str());
        return 1;
    }
    const std::string out = archive + kSignatureExtension;
    if (!velt::files::WriteHostFile(out,
                                    std::string_view(reinterpret_cast<const char*>(signature.data()), signature.size()),
                                    velt::files::HostAccess::Shared, &error)) {
        SayFileError(out, error);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    velt::DisableCoreDumps();  // it reads the private signing key
    int status = 0;
    if (velt::AnswerStandardOption(argc, argv, kTool, status)) return status;
    if (argc < 2) return velt::UsageError(kTool, "missing command");
    const std::string command = argv[1];
    if (velt::IsLongOption(argv[1])) return velt::UsageError(kTool, "unrecognized option '" + command + "'");
    if (command == "make" && argc == 4) return Make(argv[2], argv[3]);
    if (command == "sign" && (argc == 4 || argc == 5)) return Sign(argv[2], argv[3], argc == 5 ? argv[4] : "");
    if (command != "make" && command != "sign") return velt::UsageError(kTool, "unknown command '" + command + "'");
    return velt::UsageError(kTool, "wrong number of arguments for " + command);
}
