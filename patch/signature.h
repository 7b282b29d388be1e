// Detached Ed25519 signatures of update archives.
//
// A signature is 64 bytes in "<archive name>.SIG" beside the archive. It is
// made over the archive's file name in upper case and its content, prefixed
// with a fixed tag, in Ed25519's pre-hashed form (SHA-512), so that a file of
// any size is read in pieces and an archive cannot pass under another name.
// The public key is the setting "SigningKey" (64 hex digits).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using SigningPublicKey = std::array<std::uint8_t, 32>;
using SigningSeed = std::array<std::uint8_t, 32>;  // the private key
using ArchiveSignature = std::array<std::uint8_t, 64>;

inline constexpr const char* kSignatureExtension = ".SIG";

// 64 hex digits (either case, surrounding blanks ignored) into 32 bytes.
bool ParseHexKey(std::string_view text, std::array<std::uint8_t, 32>& key);
std::string HexKey(const std::array<std::uint8_t, 32>& key);

enum class SignatureCheck { Valid, NoSignature, BadSignature, Unreadable };
const char* SignatureCheckName(SignatureCheck check);

// Checks the archive at a Windows path against the signature file at
// another, for the archive's name on the server.
SignatureCheck VerifyArchiveSignature(const std::string& archivePath, const std::string& signaturePath,
                                      const std::string& archiveName, const SigningPublicKey& key);

// The publisher's side, on host paths.
bool MakeSigningKey(SigningSeed& seed, SigningPublicKey& key);
bool PublicKeyOfSeed(const SigningSeed& seed, SigningPublicKey& key);
// The signed message, fed in pieces: the signing tool reads the archive
// itself and hands its bytes over.
class CArchiveSigner {
public:
    explicit CArchiveSigner(const std::string& archiveName);
    ~CArchiveSigner();
    CArchiveSigner(const CArchiveSigner&) = delete;
    CArchiveSigner& operator=(const CArchiveSigner&) = delete;

    void Update(const void* data, size_t size);
    bool Sign(const SigningSeed& seed, ArchiveSignature& signature);

private:
    struct State;
    State* state_;
};
