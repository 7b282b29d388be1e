// The personality's crypto services in CryptoAPI's terms, with one provider:
// Ed25519 signatures in their pre-hashed form (SHA-512 over the message), so
// that a message of any size is hashed in pieces and then signed or checked.
// A key blob is a BLOBHEADER followed by the 32 key bytes: the public key,
// or for a private key the seed it is made from.
#pragma once

#include "platform/core/last_error.h"
#include "platform/core/wintypes.h"

using HCRYPTPROV = std::uintptr_t;
using HCRYPTKEY = std::uintptr_t;
using HCRYPTHASH = std::uintptr_t;
using ALG_ID = unsigned int;

constexpr DWORD PROV_VELT_ED25519 = 0x56450001;
constexpr DWORD CRYPT_VERIFYCONTEXT = 0xF0000000;
constexpr ALG_ID CALG_SHA_512 = 0x0000800e;
constexpr DWORD AT_SIGNATURE = 2;
constexpr DWORD PUBLICKEYBLOB = 0x6;
constexpr DWORD PRIVATEKEYBLOB = 0x7;
constexpr DWORD CRYPT_EXPORTABLE = 0x1;
constexpr BYTE CUR_BLOB_VERSION = 2;
constexpr ALG_ID CALG_VELT_ED25519 = 0x00002e01;

struct BLOBHEADER {
    BYTE bType;  // PUBLICKEYBLOB or PRIVATEKEYBLOB
    BYTE bVersion;
    WORD reserved;
    ALG_ID aiKeyAlg;
};

constexpr DWORD ED25519_KEY_BYTES = 32;
constexpr DWORD ED25519_SIGNATURE_BYTES = 64;
constexpr DWORD ED25519_KEY_BLOB_BYTES = sizeof(BLOBHEADER) + ED25519_KEY_BYTES;

constexpr DWORD NTE_BAD_KEY = 0x80090003;
constexpr DWORD NTE_BAD_LEN = 0x80090004;
constexpr DWORD NTE_BAD_SIGNATURE = 0x80090006;
constexpr DWORD NTE_BAD_VER = 0x80090007;
constexpr DWORD NTE_BAD_ALGID = 0x80090008;
constexpr DWORD NTE_BAD_FLAGS = 0x80090009;
constexpr DWORD NTE_BAD_TYPE = 0x8009000A;
constexpr DWORD NTE_BAD_KEY_STATE = 0x8009000B;
constexpr DWORD NTE_BAD_HASH_STATE = 0x8009000C;
constexpr DWORD NTE_NO_KEY = 0x8009000D;
constexpr DWORD NTE_PROV_TYPE_NOT_DEF = 0x80090017;
constexpr DWORD NTE_FAIL = 0x80090020;

// Zeroes memory in a way the compiler cannot leave out, for key material.
void* SecureZeroMemory(void* ptr, std::size_t count);

BOOL CryptAcquireContextA(HCRYPTPROV* prov, LPCSTR container, LPCSTR provider, DWORD provType, DWORD flags);
BOOL CryptReleaseContext(HCRYPTPROV prov, DWORD flags);
BOOL CryptGenRandom(HCRYPTPROV prov, DWORD length, BYTE* buffer);

// Importing a private key makes it the provider's signature key; a private
// key exports its private blob only when imported CRYPT_EXPORTABLE.
BOOL CryptImportKey(HCRYPTPROV prov, const BYTE* data, DWORD dataLength, HCRYPTKEY pubKey, DWORD flags,
                    HCRYPTKEY* key);
BOOL CryptExportKey(HCRYPTKEY key, HCRYPTKEY expKey, DWORD blobType, DWORD flags, BYTE* data, DWORD* dataLength);
BOOL CryptDestroyKey(HCRYPTKEY key);

BOOL CryptCreateHash(HCRYPTPROV prov, ALG_ID algId, HCRYPTKEY key, DWORD flags, HCRYPTHASH* hash);
BOOL CryptHashData(HCRYPTHASH hash, const BYTE* data, DWORD dataLength, DWORD flags);
BOOL CryptDestroyHash(HCRYPTHASH hash);

// Both end the hash: it takes no more data afterwards (NTE_BAD_HASH_STATE).
// With a null signature, CryptSignHashA only reports the length.
BOOL CryptSignHashA(HCRYPTHASH hash, DWORD keyUse, LPCSTR description, DWORD flags, BYTE* signature,
                    DWORD* signatureLength);
BOOL CryptVerifySignatureA(HCRYPTHASH hash, const BYTE* signature, DWORD signatureLength, HCRYPTKEY pubKey,
                           LPCSTR description, DWORD flags);
