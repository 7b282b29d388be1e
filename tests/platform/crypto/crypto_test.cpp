/*
 * Exercises key import and export, hashing, signing and verifying with Ed25519 keys and SHA-512
 * hashes, and the error that a refused call leaves. The fixture opens a provider before a test and
 * releases it afterwards. Keys come from blobs built here, and a message is fed to a hash object,
 * which is then signed or verified. Signing names no key: the provider uses the private key
 * imported into it, so the import has to come first.
 */
#include "platform/crypto/crypto.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <vector>

namespace {

// Differs from all the errors expected below, so a call that fails without setting its error is
// noticed.
constexpr DWORD kSentinel = 0xDEADBEEF;

// Builds a key blob: a BLOBHEADER, then key bytes that all equal fill, so the same fill gives the
// same key each time. The header is copied over the start of the filled buffer. The defaults make
// a blob that imports; the tests of refused calls change one header field at a time.
std::vector<BYTE> Blob(BYTE type, BYTE fill, BYTE version = CUR_BLOB_VERSION, ALG_ID alg = CALG_VELT_ED25519) {
    std::vector<BYTE> blob(ED25519_KEY_BLOB_BYTES, fill);
    const BLOBHEADER header{type, version, 0, alg};
    std::memcpy(blob.data(), &header, sizeof header);
    return blob;
}

class CryptoTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes gtest skip the test body, which would otherwise run
        // without a provider.
        ASSERT_TRUE(CryptAcquireContextA(&prov_, nullptr, nullptr, PROV_VELT_ED25519, CRYPT_VERIFYCONTEXT));
    }
    void TearDown() override { EXPECT_TRUE(CryptReleaseContext(prov_, 0)); }

    // Returns a hash that has taken in the whole message but is not finished. The caller must
    // destroy it.
    HCRYPTHASH HashOf(const std::string& message) {
        HCRYPTHASH hash = 0;
        EXPECT_TRUE(CryptCreateHash(prov_, CALG_SHA_512, 0, 0, &hash));
        // In two pieces: the split must not matter.
        const auto* bytes = reinterpret_cast<const BYTE*>(message.data());
        // An odd length leaves the extra byte to the second piece: 19 bytes are split into 9 and
        // 10.
        const DWORD half = static_cast<DWORD>(message.size() / 2);
        EXPECT_TRUE(CryptHashData(hash, bytes, half, 0));
        EXPECT_TRUE(CryptHashData(hash, bytes + half, static_cast<DWORD>(message.size()) - half, 0));
        return hash;
    }

    // Signs with the private key of a fixed seed; returns its public key.
    HCRYPTKEY SignWithSeed(const std::string& message, std::array<BYTE, 64>& signature) {
        const auto privateBlob = Blob(PRIVATEKEYBLOB, 7);
        HCRYPTKEY privateKey = 0, publicKey = 0;
        EXPECT_TRUE(CryptImportKey(prov_, privateBlob.data(), ED25519_KEY_BLOB_BYTES, 0, 0, &privateKey));
        BYTE exported[ED25519_KEY_BLOB_BYTES];
        DWORD size = sizeof exported;
        // The key was imported without CRYPT_EXPORTABLE; that flag guards only the private blob,
        // so the public half can still be exported.
        EXPECT_TRUE(CryptExportKey(privateKey, 0, PUBLICKEYBLOB, 0, exported, &size));
        // Importing the public blob gives a key of its own, which stays usable after the private
        // key is destroyed below. The caller must destroy it.
        EXPECT_TRUE(CryptImportKey(prov_, exported, size, 0, 0, &publicKey));
        const HCRYPTHASH hash = HashOf(message);
        DWORD length = 0;
        // With no buffer the call only reports the length. It must leave the hash usable, since
        // the same hash is signed next.
        EXPECT_TRUE(CryptSignHashA(hash, AT_SIGNATURE, nullptr, 0, nullptr, &length));
        EXPECT_EQ(length, ED25519_SIGNATURE_BYTES);
        EXPECT_TRUE(CryptSignHashA(hash, AT_SIGNATURE, nullptr, 0, signature.data(), &length));
        EXPECT_TRUE(CryptDestroyHash(hash));
        EXPECT_TRUE(CryptDestroyKey(privateKey));
        return publicKey;
    }

    // Makes a new hash for each check, because verifying finishes a hash and it then takes no more
    // data. A refusal must leave NTE_BAD_SIGNATURE, whether the message, the signature or the key
    // is wrong.
    bool Verifies(const std::string& message, const std::array<BYTE, 64>& signature, HCRYPTKEY key) {
        const HCRYPTHASH hash = HashOf(message);
        SetLastError(kSentinel);
        const bool ok = CryptVerifySignatureA(hash, signature.data(), ED25519_SIGNATURE_BYTES, key, nullptr, 0);
        if (!ok) {
            EXPECT_EQ(GetLastError(), NTE_BAD_SIGNATURE);
        }
        CryptDestroyHash(hash);
        return ok;
    }

    HCRYPTPROV prov_ = 0;
};

TEST_F(CryptoTest, SignatureHoldsOnlyForItsMessageAndKey) {
    std::array<BYTE, 64> signature{};
    const HCRYPTKEY key = SignWithSeed("GAMEONE.EXE archive", signature);
    EXPECT_TRUE(Verifies("GAMEONE.EXE archive", signature, key));
    EXPECT_FALSE(Verifies("GAMEONE.EXE archivf", signature, key));
    auto flipped = signature;
    // Changes a single bit, which is enough to make the signature invalid.
    flipped[10] ^= 1;
    EXPECT_FALSE(Verifies("GAMEONE.EXE archive", flipped, key));

    // These bytes are used directly as a public key and do not belong to the signing seed. The
    // import succeeds, and the mismatch shows only when verifying.
    const auto otherBlob = Blob(PUBLICKEYBLOB, 9);
    HCRYPTKEY other = 0;
    ASSERT_TRUE(CryptImportKey(prov_, otherBlob.data(), ED25519_KEY_BLOB_BYTES, 0, 0, &other));
    EXPECT_FALSE(Verifies("GAMEONE.EXE archive", signature, other));
    CryptDestroyKey(other);
    CryptDestroyKey(key);
}

TEST_F(CryptoTest, RefusedCallsSetTheirError) {
    HCRYPTKEY key = 0;
    HCRYPTPROV prov = 0;
    // The blob itself has full size; it is the length of 31 passed in the table that makes it
    // short.
    const auto shortBlob = Blob(PUBLICKEYBLOB, 1);
    const auto badVersion = Blob(PUBLICKEYBLOB, 1, 1);
    const auto badAlg = Blob(PUBLICKEYBLOB, 1, CUR_BLOB_VERSION, CALG_SHA_512);
    const auto badType = Blob(0x8, 1);
    const auto privateBlob = Blob(PRIVATEKEYBLOB, 1);
    BYTE out[ED25519_KEY_BLOB_BYTES];
    DWORD outSize = sizeof out;
    struct Case {
        const char* what;
        std::function<BOOL()> call;
        DWORD error;
    };
    // The order matters: signing without a key must run before the private export case, which
    // imports a private key into the same provider.
    const Case cases[] = {
        {"unknown provider", [&] { return CryptAcquireContextA(&prov, nullptr, nullptr, 1, 0); },
         NTE_PROV_TYPE_NOT_DEF},
        {"short blob", [&] { return CryptImportKey(prov_, shortBlob.data(), 31, 0, 0, &key); }, NTE_BAD_LEN},
        {"blob version", [&] { return CryptImportKey(prov_, badVersion.data(), 40, 0, 0, &key); }, NTE_BAD_VER},
        {"blob algorithm", [&] { return CryptImportKey(prov_, badAlg.data(), 40, 0, 0, &key); }, NTE_BAD_ALGID},
        {"blob type", [&] { return CryptImportKey(prov_, badType.data(), 40, 0, 0, &key); }, NTE_BAD_TYPE},
        {"sign before a private key was imported",
         [&] {
             HCRYPTHASH hash = 0;
             CryptCreateHash(prov_, CALG_SHA_512, 0, 0, &hash);
             DWORD length = ED25519_SIGNATURE_BYTES;
             BYTE signature[64];
             const BOOL ok = CryptSignHashA(hash, AT_SIGNATURE, nullptr, 0, signature, &length);
             // The error is read only after the lambda returns, so a successful destroy must leave
             // the last error as the failed call set it. The private export case relies on the
             // same.
             CryptDestroyHash(hash);
             return ok;
         },
         NTE_NO_KEY},
        {"private export without CRYPT_EXPORTABLE",
         [&] {
             HCRYPTKEY k = 0;
             CryptImportKey(prov_, privateBlob.data(), 40, 0, 0, &k);
             const BOOL ok = CryptExportKey(k, 0, PRIVATEKEYBLOB, 0, out, &outSize);
             CryptDestroyKey(k);
             return ok;
         },
         NTE_BAD_KEY_STATE},
        {"hash of another algorithm",
         [&] {
             HCRYPTHASH hash = 0;
             return CryptCreateHash(prov_, CALG_VELT_ED25519, 0, 0, &hash);
         },
         NTE_BAD_ALGID},
        {"destroyed hash", [&] { return CryptDestroyHash(0); }, ERROR_INVALID_HANDLE},
        {"provider as key", [&] { return CryptDestroyKey(prov_); }, ERROR_INVALID_HANDLE},
    };
    for (const auto& c : cases) {
        SetLastError(kSentinel);
        EXPECT_FALSE(c.call()) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
}

TEST_F(CryptoTest, AFinishedHashTakesNoMoreData) {
    std::array<BYTE, 64> signature{};
    const HCRYPTKEY key = SignWithSeed("message", signature);
    const HCRYPTHASH hash = HashOf("message");
    // Verifying finishes the hash, even when the signature holds.
    ASSERT_TRUE(CryptVerifySignatureA(hash, signature.data(), ED25519_SIGNATURE_BYTES, key, nullptr, 0));
    const BYTE more = 'x';
    SetLastError(kSentinel);
    EXPECT_FALSE(CryptHashData(hash, &more, 1, 0));
    EXPECT_EQ(GetLastError(), NTE_BAD_HASH_STATE);
    CryptDestroyHash(hash);
    CryptDestroyKey(key);
}

TEST_F(CryptoTest, ExportableSeedComesBackAndBuffersAreSized) {
    const auto privateBlob = Blob(PRIVATEKEYBLOB, 5);
    HCRYPTKEY key = 0;
    ASSERT_TRUE(CryptImportKey(prov_, privateBlob.data(), ED25519_KEY_BLOB_BYTES, 0, CRYPT_EXPORTABLE, &key));
    DWORD size = 0;
    // A null buffer asks for the size only and counts as success.
    ASSERT_TRUE(CryptExportKey(key, 0, PRIVATEKEYBLOB, 0, nullptr, &size));
    EXPECT_EQ(size, ED25519_KEY_BLOB_BYTES);
    // One byte too few, to get the error for a buffer that is too small.
    std::vector<BYTE> back(size - 1);
    size = static_cast<DWORD>(back.size());
    SetLastError(kSentinel);
    EXPECT_FALSE(CryptExportKey(key, 0, PRIVATEKEYBLOB, 0, back.data(), &size));
    EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
    // The refused call has put the needed size into size, so growing the buffer to it is enough
    // for the next try.
    back.resize(size);
    ASSERT_TRUE(CryptExportKey(key, 0, PRIVATEKEYBLOB, 0, back.data(), &size));
    // Compares the whole blob, so the exported header must match the imported one as well as the
    // seed.
    EXPECT_EQ(back, privateBlob);
    CryptDestroyKey(key);
}

}  // namespace
