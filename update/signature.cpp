/*
 * Signs update archives and checks them with libsodium's multi-part signatures. Signer and checker
 * both start the message through BeginMessage and then feed the content piece by piece, so an
 * archive need not fit in memory. The key for checking comes from the registry as hex text, while
 * the signing side derives its key pair from a seed. A signer is constructed with the archive's
 * name, fed through Update and finished by one Sign.
 */
#include "update/signature.h"

#include <sodium.h>

#include <cctype>
#include <cstdio>
#include <vector>

#include "platform/files/files.h"
#include "platform/registry/registry.h"
#include "update/update_settings.h"

namespace {

constexpr char kTag[] = "VELTPat archive signature 1";
constexpr size_t kPiece = 256 * 1024;

// sodium_init gives 0 the first time, 1 when it has already run and -1 on failure, so repeated
// calls are fine.
bool SodiumReady() { return sodium_init() >= 0; }

// The signed message: the tag, the upper-case name, then the content.
void BeginMessage(crypto_sign_state& state, const std::string& archiveName) {
    crypto_sign_init(&state);
    // sizeof counts the closing zero of the tag, which is therefore signed too. A change to the
    // tag makes existing signatures fail.
    crypto_sign_update(&state, reinterpret_cast<const unsigned char*>(kTag), sizeof kTag);
    std::string name = archiveName;
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The zero marks where the name ends. Without it, name "AB" with content "C" and name "A" with
    // content "BC" would give the same message.
    name.push_back('\0');
    crypto_sign_update(&state, reinterpret_cast<const unsigned char*>(name.data()), name.size());
}

// Reads a whole small file at a Windows path; false when it cannot be read.
bool ReadSmallFile(const std::string& path, std::vector<std::uint8_t>& bytes, DWORD limit) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    // Room for one byte above the limit lets the caller see that a file is too long: with limit
    // 64, a 70-byte file comes back as 65 bytes and fails the size test instead of passing as its
    // first 64.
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

// Accepts exactly 64 hex digits in either case, with white space around them but not between them.
// Two digits make a byte: "4f" is 4 * 16 + 15 = 79. A wrong digit ends the parse with the earlier
// bytes of key already written, so look at the result before using key.
bool ParseHexKey(std::string_view text, std::array<std::uint8_t, 32>& key) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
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
            value = value * 16 + digit;
        }
        key[i] = static_cast<std::uint8_t>(value);
    }
    return true;
}

std::string HexKey(const std::array<std::uint8_t, 32>& key) {
    std::string text;
    char digits[3];
    for (auto b : key) {
        std::snprintf(digits, sizeof digits, "%02x", b);
        text += digits;
    }
    return text;
}

SigningKeySetting ReadSigningKey() {
    SigningKeySetting setting;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kUpdateSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return setting;
    DWORD type = 0, size = 0;
    std::string text;
    // The first query only asks for the size; the second fetches the data. The stored size may
    // count a closing zero, so the text is cut at the first one before it is parsed.
    if (RegQueryValueExA(key, "SigningKey", nullptr, &type, nullptr, &size) == ERROR_SUCCESS && size > 0) {
        std::vector<BYTE> data(size + 1, 0);
        if (RegQueryValueExA(key, "SigningKey", nullptr, &type, data.data(), &size) == ERROR_SUCCESS) {
            text.assign(reinterpret_cast<const char*>(data.data()), size);
            text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
            // A value of another type is not a key, but it is not empty either.
            if (type != REG_SZ && type != REG_EXPAND_SZ && !text.empty()) text = "?";
        }
    }
    RegCloseKey(key);
    // Text of white space alone does not count as set. Text that is set but does not parse leaves
    // valid false, which lets the caller tell a wrong key from a missing one.
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c))) setting.set = true;
    if (setting.set) setting.valid = ParseHexKey(text, setting.key);
    return setting;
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

// Reads the signature first, so a missing or empty one is reported without opening the archive.
// The name is part of the signed message: the right content under another name gives BadSignature,
// though a change of case does not matter.
SignatureCheck VerifyArchiveSignature(const std::string& archivePath, const std::string& signaturePath,
                                      const std::string& archiveName, const SigningPublicKey& key) {
    std::vector<std::uint8_t> signature;
    if (!ReadSmallFile(signaturePath, signature, crypto_sign_BYTES) || signature.empty())
        return SignatureCheck::NoSignature;
    if (signature.size() != crypto_sign_BYTES) return SignatureCheck::BadSignature;
    // A library that cannot start counts as a failed check, so the archive is not accepted
    // unchecked.
    if (!SodiumReady()) return SignatureCheck::BadSignature;

    HANDLE file = CreateFileA(archivePath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return SignatureCheck::Unreadable;
    crypto_sign_state state;
    BeginMessage(state, archiveName);
    std::vector<unsigned char> piece(kPiece);
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file, piece.data(), static_cast<DWORD>(piece.size()), &got, nullptr)) {
            CloseHandle(file);
            return SignatureCheck::Unreadable;
        }
        if (got == 0) break;
        crypto_sign_update(&state, piece.data(), got);
    }
    CloseHandle(file);
    return crypto_sign_final_verify(&state, signature.data(), key.data()) == 0 ? SignatureCheck::Valid
                                                                              : SignatureCheck::BadSignature;
}

// The random seed is the secret to keep; the public key can be computed from it again at any time.
bool MakeSigningKey(SigningSeed& seed, SigningPublicKey& key) {
    if (!SodiumReady()) return false;
    randombytes_buf(seed.data(), seed.size());
    return PublicKeyOfSeed(seed, key);
}

bool PublicKeyOfSeed(const SigningSeed& seed, SigningPublicKey& key) {
    if (!SodiumReady()) return false;
    unsigned char secret[crypto_sign_SECRETKEYBYTES];
    const bool ok = crypto_sign_seed_keypair(key.data(), secret, seed.data()) == 0;
    // The expanded secret key is needed only for the call above. sodium_memzero is not optimized
    // away as a plain memset on a dying buffer can be.
    sodium_memzero(secret, sizeof secret);
    return ok;
}

struct CArchiveSigner::State {
    crypto_sign_state sign;
};

CArchiveSigner::CArchiveSigner(const std::string& archiveName) : state_(new State) {
    // A constructor has no result to return, so a failed start is reported later, when Sign asks
    // again.
    SodiumReady();
    BeginMessage(state_->sign, archiveName);
}

CArchiveSigner::~CArchiveSigner() {
    sodium_memzero(state_, sizeof *state_);
    delete state_;
}

void CArchiveSigner::Update(const void* data, size_t size) {
    crypto_sign_update(&state_->sign, static_cast<const unsigned char*>(data), size);
}

// Finishing uses up the running hash, so one signer gives one signature and another archive needs
// a new signer. The key pair is derived from the seed here and its secret half is wiped whether or
// not signing worked.
bool CArchiveSigner::Sign(const SigningSeed& seed, ArchiveSignature& signature) {
    if (!SodiumReady()) return false;
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secret[crypto_sign_SECRETKEYBYTES];
    bool ok = crypto_sign_seed_keypair(publicKey, secret, seed.data()) == 0 &&
              crypto_sign_final_create(&state_->sign, signature.data(), nullptr, secret) == 0;
    sodium_memzero(secret, sizeof secret);
    return ok;
}
