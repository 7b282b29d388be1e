/*
 * Makes and checks archive signatures through the CryptoAPI functions. Signing and checking both
 * start their message in BeginMessage and then hash the archive's bytes in order, so a change to
 * that function or to the tag makes existing signatures fail. ImportKey wraps raw key bytes in a
 * blob for both sides. Hashes and keys belong to the CCryptContext they were made with and are
 * destroyed before it.
 */
#include "patch/signature.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/crypto/crypto.h"
#include "platform/files/files.h"

namespace {

// sizeof counts the closing zero, so 28 bytes are hashed and the zero parts the tag from the name.
constexpr char kTag[] = "VELTPat archive signature 1";
constexpr size_t kPiece = 256 * 1024;

// A provider for one use, so that no state is shared between threads.
class CCryptContext {
public:
    // CRYPT_VERIFYCONTEXT uses no stored key container. When the provider cannot be opened, Get
    // returns 0.
    CCryptContext() {
        if (!CryptAcquireContextA(&m_Prov, nullptr, nullptr, PROV_VELT_ED25519, CRYPT_VERIFYCONTEXT)) m_Prov = 0;
    }
    ~CCryptContext() {
        if (m_Prov) CryptReleaseContext(m_Prov, 0);
    }
    // A copy would release the same provider twice.
    CCryptContext(const CCryptContext&) = delete;
    CCryptContext& operator=(const CCryptContext&) = delete;
    HCRYPTPROV Get() const { return m_Prov; }

private:
    HCRYPTPROV m_Prov = 0;
};

// Imports a key of 32 bytes; 0 when the provider refuses it.
HCRYPTKEY ImportKey(HCRYPTPROV prov, BYTE blobType, const std::array<std::uint8_t, 32>& bytes) {
    BYTE blob[ED25519_KEY_BLOB_BYTES];
    const BLOBHEADER header{blobType, CUR_BLOB_VERSION, 0, CALG_VELT_ED25519};
    std::memcpy(blob, &header, sizeof header);
    std::memcpy(blob + sizeof header, bytes.data(), bytes.size());
    HCRYPTKEY key = 0;
    if (!CryptImportKey(prov, blob, sizeof blob, 0, 0, &key)) key = 0;
    // The bytes may be a private seed; unlike a plain memset, this wipe is not optimized away.
    SecureZeroMemory(blob, sizeof blob);
    return key;
}

// The signed message: the tag, the upper-case name, then the content.
HCRYPTHASH BeginMessage(HCRYPTPROV prov, const std::string& archiveName) {
    HCRYPTHASH hash = 0;
    if (!prov || !CryptCreateHash(prov, CALG_SHA_512, 0, 0, &hash)) return 0;
    std::string name = archiveName;
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The zero marks the name's end: without it, name AB with content C would hash like name A
    // with content BC.
    name.push_back('\0');
    CryptHashData(hash, reinterpret_cast<const BYTE*>(kTag), sizeof kTag, 0);
    CryptHashData(hash, reinterpret_cast<const BYTE*>(name.data()), static_cast<DWORD>(name.size()), 0);
    return hash;
}

// Reads a whole small file at a Windows path; false when it cannot be read.
bool ReadSmallFile(const std::string& path, std::vector<std::uint8_t>& bytes, DWORD limit) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    // One byte beyond the limit exposes an overlong file: with a limit of 64, any longer file
    // gives 65 bytes and fails the caller's size check.
    bytes.assign(limit + 1, 0);
    DWORD total = 0, got = 0;
    bool ok = true;
    while (total <= limit) {
        if (!ReadFile(file, bytes.data() + total, limit + 1 - total, &got, nullptr)) {
            ok = false;
            break;
        }
        if (got == 0) break;
        total += got;
    }
    CloseHandle(file);
    bytes.resize(total);
    return ok;
}

}  // namespace

bool ParseHexKey(std::string_view text, std::array<std::uint8_t, 32>& key) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    // Checked first so that the index 2 * i + j stays in range.
    if (text.size() != key.size() * 2) return false;
    for (size_t i = 0; i < key.size(); ++i) {
        int value = 0;
        for (int j = 0; j < 2; ++j) {
            const char c = text[2 * i + j];
            int digit;
            if (c >= '0' && c <= '9') digit = c - '0';
            else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
            else return false;
            // 1f gives 1 * 16 + 15 = 31. A bad digit later on returns false with the earlier bytes
            // already stored, so key counts only after true.
            value = value * 16 + digit;
        }
        key[i] = static_cast<std::uint8_t>(value);
    }
    return true;
}

std::string HexKey(const std::array<std::uint8_t, 32>& key) {
    std::string text;
    // Two digits and the closing zero. The padding turns 10 into 0a, which keeps the fixed length
    // that ParseHexKey needs.
    char digits[3];
    for (auto b : key) {
        std::snprintf(digits, sizeof digits, "%02x", b);
        text += digits;
    }
    return text;
}

const char* SignatureCheckName(SignatureCheck check) {
    switch (check) {
        case SignatureCheck::Valid: return "valid";
        case SignatureCheck::NoSignature: return "no signature";
        case SignatureCheck::BadSignature: return "bad signature";
        case SignatureCheck::Unreadable: return "archive unreadable";
    }
    return "?";
}

SignatureCheck VerifyArchiveSignature(const std::string& archivePath, const std::string& signaturePath,
                                      const std::string& archiveName, const SigningPublicKey& key) {
    std::vector<std::uint8_t> signature;
    // An empty signature file counts as none; one of the wrong length is a bad one.
    if (!ReadSmallFile(signaturePath, signature, ED25519_SIGNATURE_BYTES) || signature.empty())
        return SignatureCheck::NoSignature;
    if (signature.size() != ED25519_SIGNATURE_BYTES) return SignatureCheck::BadSignature;
    CCryptContext crypt;
    const HCRYPTKEY publicKey = crypt.Get() ? ImportKey(crypt.Get(), PUBLICKEYBLOB, key) : 0;
    if (!publicKey) return SignatureCheck::BadSignature;

    HANDLE file = CreateFileA(archivePath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        CryptDestroyKey(publicKey);
        return SignatureCheck::Unreadable;
    }
    const HCRYPTHASH hash = BeginMessage(crypt.Get(), archiveName);
    // The result starts as a failure and becomes Valid in one place, after the whole file is
    // hashed and the signature matches.
    SignatureCheck result = hash ? SignatureCheck::BadSignature : SignatureCheck::Unreadable;
    std::vector<BYTE> piece(kPiece);
    // An archive of 600000 bytes comes as 262144, 262144 and 75712 bytes; the next read gives 0
    // and starts the check. Where the pieces are cut does not change the hash.
    for (bool reading = hash != 0; reading;) {
        DWORD got = 0;
        if (!ReadFile(file, piece.data(), static_cast<DWORD>(piece.size()), &got, nullptr)) {
            result = SignatureCheck::Unreadable;
            break;
        }
        if (got == 0) {
            if (CryptVerifySignatureA(hash, signature.data(), ED25519_SIGNATURE_BYTES, publicKey, nullptr, 0))
                result = SignatureCheck::Valid;
            break;
        }
        CryptHashData(hash, piece.data(), got, 0);
    }
    // crypt releases the provider on return, so the hash and the key must go before that.
    CloseHandle(file);
    if (hash) CryptDestroyHash(hash);
    CryptDestroyKey(publicKey);
    return result;
}

bool MakeSigningKey(SigningSeed& seed, SigningPublicKey& key) {
    CCryptContext crypt;
    // The seed is filled before the public key is derived, so it may hold new bytes even when the
    // result is false.
    if (!crypt.Get() || !CryptGenRandom(crypt.Get(), static_cast<DWORD>(seed.size()), seed.data())) return false;
    return PublicKeyOfSeed(seed, key);
}

bool PublicKeyOfSeed(const SigningSeed& seed, SigningPublicKey& key) {
    CCryptContext crypt;
    const HCRYPTKEY privateKey = crypt.Get() ? ImportKey(crypt.Get(), PRIVATEKEYBLOB, seed) : 0;
    if (!privateKey) return false;
    BYTE blob[ED25519_KEY_BLOB_BYTES];
    DWORD size = sizeof blob;
    // The provider derives the public half from the imported seed. key is written only when the
    // whole blob came back.
    const bool ok = CryptExportKey(privateKey, 0, PUBLICKEYBLOB, 0, blob, &size) && size == sizeof blob;
    if (ok) std::memcpy(key.data(), blob + sizeof(BLOBHEADER), key.size());
    CryptDestroyKey(privateKey);
    return ok;
}

// Keeps the provider open as long as the hash made with it, and the CryptoAPI types out of the
// header.
struct CArchiveSigner::State {
    CCryptContext crypt;
    HCRYPTHASH hash = 0;
};

CArchiveSigner::CArchiveSigner(const std::string& archiveName) : state_(new State) {
    // A failure here leaves hash at 0: Update then does nothing, and Sign reports it by returning
    // false.
    state_->hash = BeginMessage(state_->crypt.Get(), archiveName);
}

CArchiveSigner::~CArchiveSigner() {
    if (state_->hash) CryptDestroyHash(state_->hash);
    delete state_;
}

void CArchiveSigner::Update(const void* data, size_t size) {
    if (state_->hash) CryptHashData(state_->hash, static_cast<const BYTE*>(data), static_cast<DWORD>(size), 0);
}

bool CArchiveSigner::Sign(const SigningSeed& seed, ArchiveSignature& signature) {
    if (!state_->hash) return false;
    // CryptSignHashA takes no key handle, only AT_SIGNATURE, so the seed must be imported into the
    // same provider that holds the hash.
    const HCRYPTKEY privateKey = ImportKey(state_->crypt.Get(), PRIVATEKEYBLOB, seed);
    if (!privateKey) return false;
    DWORD size = static_cast<DWORD>(signature.size());
    // Signing completes the hash, so every Update has to come before it.
    const bool ok = CryptSignHashA(state_->hash, AT_SIGNATURE, nullptr, 0, signature.data(), &size) &&
                    size == signature.size();
    CryptDestroyKey(privateKey);
    return ok;
}
