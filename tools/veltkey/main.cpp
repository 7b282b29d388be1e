// veltkey make PRIVATE_FILE PUBLIC_FILE
//   Makes a new key pair. The private key (64 hex digits) goes to a new file
//   that only its owner may read; an existing file is never overwritten. The
//   public key goes to PUBLIC_FILE and to standard output: it is the value
//   of the setting "SigningKey".
// veltkey sign PRIVATE_FILE ARCHIVE [NAME]
//   Writes ARCHIVE.SIG, the signature of ARCHIVE under the name it has on
//   the update server (default: ARCHIVE's file name).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "update/signature.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: veltkey make PRIVATE_FILE PUBLIC_FILE\n"
                 "       veltkey sign PRIVATE_FILE ARCHIVE [NAME]\n");
    return 2;
}

bool WriteNew(const std::string& path, const std::string& text, mode_t mode) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, mode);
    if (fd < 0) return false;
    const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    return close(fd) == 0 && ok;
}

int Make(const std::string& privatePath, const std::string& publicPath) {
    SigningSeed seed{};
    SigningPublicKey key{};
    if (!MakeSigningKey(seed, key)) {
        std::fprintf(stderr, "veltkey: no key made\n");
        return 1;
    }
    if (!WriteNew(privatePath, HexKey(seed) + "\n", 0600)) {
        std::fprintf(stderr, "veltkey: cannot make %s (%s)\n", privatePath.c_str(), std::strerror(errno));
        return 1;
    }
    std::ofstream pub(publicPath, std::ios::trunc);
    pub << HexKey(key) << "\n";
    if (!pub.flush()) {
        std::fprintf(stderr, "veltkey: cannot write %s\n", publicPath.c_str());
        return 1;
    }
    std::printf("%s\n", HexKey(key).c_str());
    return 0;
}

int Sign(const std::string& privatePath, const std::string& archive, std::string name) {
    std::ifstream in(privatePath);
    std::stringstream text;
    text << in.rdbuf();
    SigningSeed seed{};
    if (!in || !ParseHexKey(text.str(), seed)) {
        std::fprintf(stderr, "veltkey: %s holds no private key\n", privatePath.c_str());
        return 1;
    }
    if (name.empty()) {
        const size_t slash = archive.rfind('/');
        name = slash == std::string::npos ? archive : archive.substr(slash + 1);
    }
    std::FILE* file = std::fopen(archive.c_str(), "rb");
    if (!file) {
        std::fprintf(stderr, "veltkey: cannot read %s\n", archive.c_str());
        return 1;
    }
    CArchiveSigner signer(name);
    std::vector<char> piece(256 * 1024);
    size_t got;
    while ((got = std::fread(piece.data(), 1, piece.size(), file)) > 0) signer.Update(piece.data(), got);
    const bool readOk = !std::ferror(file);
    std::fclose(file);
    ArchiveSignature signature{};
    if (!readOk || !signer.Sign(seed, signature)) {
        std::fprintf(stderr, "veltkey: cannot sign %s\n", archive.c_str());
        return 1;
    }
    const std::string out = archive + kSignatureExtension;
    std::ofstream sig(out, std::ios::binary | std::ios::trunc);
    sig.write(reinterpret_cast<const char*>(signature.data()), signature.size());
    if (!sig.flush()) {
        std::fprintf(stderr, "veltkey: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    const std::string command = argv[1];
    if (command == "make" && argc == 4) return Make(argv[2], argv[3]);
    if (command == "sign" && (argc == 4 || argc == 5)) return Sign(argv[2], argv[3], argc == 5 ? argv[4] : "");
    return Usage();
}
