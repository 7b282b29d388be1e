/*
 * Carries out CryptoAPI calls with libsodium's pre-hashed Ed25519. Providers, keys and hashes are
 * shared objects behind integer handles; a call looks its handle up and keeps a shared_ptr while
 * it works, so a handle closed meanwhile does not free the object under it. A caller acquires a
 * provider, imports a key, creates a hash, feeds it data and ends it with one signature or one
 * check. Signing uses the key remembered by the hash's provider, while checking uses the key
 * passed in. Failures go through the last error and a FALSE result.
 */
#include "platform/crypto/crypto.h"

#include <sodium.h>

#include <cstring>
#include <memory>
#include <mutex>

#include "platform/core/handles.h"
#include "platform/core/last_error.h"

namespace {

// sodium_init returns 0 the first time, 1 when already done and -1 on failure. The static runs it
// once, even with several threads, and a failure is remembered. Only CryptAcquireContextA asks;
// the calls that need a provider come after it.
bool Ready() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// A seed's public key; libsodium's secret key is wiped at once.
bool PublicOfSeed(const unsigned char* seed, unsigned char* publicKey) {
    // libsodium's secret key contains the seed itself, so this copy is as sensitive as the seed.
    unsigned char secret[crypto_sign_SECRETKEYBYTES];
    const bool ok = crypto_sign_seed_keypair(publicKey, secret, seed) == 0;
    sodium_memzero(secret, sizeof secret);
    return ok;
}

// The public key is filled for both kinds, so a private key can also check signatures; the seed is
// filled only for a private one. The fields are set before the key is shared and do not change
// afterwards, so they are read without a lock.
struct Key : velt::HandleObject {
    bool isPrivate = false;
    bool exportable = false;
    unsigned char publicKey[ED25519_KEY_BYTES] = {};
    unsigned char seed[ED25519_KEY_BYTES] = {};
    ~Key() override { sodium_memzero(seed, sizeof seed); }
};

// The lock guards signatureKey. The provider shares ownership of that key, so signing still works
// after CryptDestroyKey has closed the key's handle.
struct Provider : velt::HandleObject {
    std::mutex lock;
    std::shared_ptr<Key> signatureKey;
};

// Holding the provider lets a hash be signed after CryptReleaseContext. The lock guards state and
// finished together.
struct Hash : velt::HandleObject {
    std::shared_ptr<Provider> provider;
    std::mutex lock;
    crypto_sign_state state;
    bool finished = false;
    ~Hash() override { sodium_memzero(&state, sizeof state); }
};

// A zero handle gives null without a table lookup. Callers report null as ERROR_INVALID_HANDLE.
template <class T>
std::shared_ptr<T> Lookup(std::uintptr_t h) {
    return h ? velt::LookupHandleAs<T>(reinterpret_cast<HANDLE>(h)) : nullptr;
}

// This gives up the handle, not necessarily the object, which lives until its last shared_ptr is
// gone.
template <class T>
BOOL Destroy(std::uintptr_t h) {
    if (!Lookup<T>(h)) return Fail(ERROR_INVALID_HANDLE);
    velt::ReleaseHandle(reinterpret_cast<HANDLE>(h));
    return TRUE;
}

std::uintptr_t NewCryptHandle(std::shared_ptr<velt::HandleObject> object) {
    return reinterpret_cast<std::uintptr_t>(velt::NewHandle(std::move(object)));
}

// Windows' convention for variable-sized output: the size when the buffer
// is null, ERROR_MORE_DATA when it is too small.
BOOL GiveBytes(const void* bytes, DWORD size, BYTE* out, DWORD* outLength) {
    if (!outLength) return Fail(ERROR_INVALID_PARAMETER);
    // The same variable brings the room in and takes the size out, so it is read before it is
    // overwritten. For a 40-byte key blob and a room of 10, the caller gets ERROR_MORE_DATA and
    // 40, and nothing is copied.
    const DWORD room = *outLength;
    *outLength = size;
    if (!out) return TRUE;
    if (room < size) return Fail(ERROR_MORE_DATA);
    std::memcpy(out, bytes, size);
    return TRUE;
}

}  // namespace

void* SecureZeroMemory(void* ptr, std::size_t count) {
    sodium_memzero(ptr, count);
    return ptr;
}

// The container and provider names are ignored: each call makes a new provider without a signature
// key, and nothing is stored on disk.
BOOL CryptAcquireContextA(HCRYPTPROV* prov, LPCSTR /*container*/, LPCSTR /*provider*/, DWORD provType, DWORD flags) {
    if (!prov) return Fail(ERROR_INVALID_PARAMETER);
    if (provType != PROV_VELT_ED25519) return Fail(NTE_PROV_TYPE_NOT_DEF);
    if (flags & ~CRYPT_VERIFYCONTEXT) return Fail(NTE_BAD_FLAGS);
    if (!Ready()) return Fail(NTE_FAIL);
    *prov = NewCryptHandle(std::make_shared<Provider>());
    return TRUE;
}

BOOL CryptReleaseContext(HCRYPTPROV prov, DWORD flags) {
    if (flags) return Fail(NTE_BAD_FLAGS);
    return Destroy<Provider>(prov);
}

BOOL CryptGenRandom(HCRYPTPROV prov, DWORD length, BYTE* buffer) {
    if (!Lookup<Provider>(prov)) return Fail(ERROR_INVALID_HANDLE);
    if (length && !buffer) return Fail(ERROR_INVALID_PARAMETER);
    randombytes_buf(buffer, length);
    return TRUE;
}

BOOL CryptImportKey(HCRYPTPROV prov, const BYTE* data, DWORD dataLength, HCRYPTKEY pubKey, DWORD flags,
                    HCRYPTKEY* key) {
    auto provider = Lookup<Provider>(prov);
    if (!provider) return Fail(ERROR_INVALID_HANDLE);
    if (!data || !key || pubKey) return Fail(ERROR_INVALID_PARAMETER);
    if (flags & ~CRYPT_EXPORTABLE) return Fail(NTE_BAD_FLAGS);
    // The exact length, 8 header bytes and 32 key bytes, is what keeps both copies below inside
    // data.
    if (dataLength != ED25519_KEY_BLOB_BYTES) return Fail(NTE_BAD_LEN);
    BLOBHEADER header;
    // Copied out because data need not be aligned for a BLOBHEADER.
    std::memcpy(&header, data, sizeof header);
    if (header.bVersion != CUR_BLOB_VERSION) return Fail(NTE_BAD_VER);
    if (header.aiKeyAlg != CALG_VELT_ED25519) return Fail(NTE_BAD_ALGID);
    if (header.bType != PUBLICKEYBLOB && header.bType != PRIVATEKEYBLOB) return Fail(NTE_BAD_TYPE);

    auto k = std::make_shared<Key>();
    const BYTE* bytes = data + sizeof header;
    if (header.bType == PRIVATEKEYBLOB) {
        k->isPrivate = true;
        k->exportable = flags & CRYPT_EXPORTABLE;
        std::memcpy(k->seed, bytes, ED25519_KEY_BYTES);
        // On failure neither the provider nor *key has been touched, and the destructor wipes the
        // seed.
        if (!PublicOfSeed(k->seed, k->publicKey)) return Fail(NTE_BAD_KEY);
        // A later private key replaces the earlier one. A signer already at work keeps its own
        // reference to the old key.
        std::lock_guard<std::mutex> hold(provider->lock);
        provider->signatureKey = k;
    } else {
        std::memcpy(k->publicKey, bytes, ED25519_KEY_BYTES);
    }
    *key = NewCryptHandle(std::move(k));
    return TRUE;
}

BOOL CryptExportKey(HCRYPTKEY key, HCRYPTKEY expKey, DWORD blobType, DWORD flags, BYTE* data, DWORD* dataLength) {
    auto k = Lookup<Key>(key);
    if (!k) return Fail(ERROR_INVALID_HANDLE);
    if (expKey) return Fail(ERROR_INVALID_PARAMETER);
    if (flags) return Fail(NTE_BAD_FLAGS);
    if (blobType != PUBLICKEYBLOB && blobType != PRIVATEKEYBLOB) return Fail(NTE_BAD_TYPE);
    if (blobType == PRIVATEKEYBLOB && !(k->isPrivate && k->exportable)) return Fail(NTE_BAD_KEY_STATE);
    // Built in full even when only the size is asked for. It may hold the seed, so it is wiped
    // whatever GiveBytes returns.
    BYTE blob[ED25519_KEY_BLOB_BYTES];
    const BLOBHEADER header{static_cast<BYTE>(blobType), CUR_BLOB_VERSION, 0, CALG_VELT_ED25519};
    std::memcpy(blob, &header, sizeof header);
    std::memcpy(blob + sizeof header, blobType == PRIVATEKEYBLOB ? k->seed : k->publicKey, ED25519_KEY_BYTES);
    const BOOL ok = GiveBytes(blob, sizeof blob, data, dataLength);
    sodium_memzero(blob, sizeof blob);
    return ok;
}

BOOL CryptDestroyKey(HCRYPTKEY key) { return Destroy<Key>(key); }

BOOL CryptCreateHash(HCRYPTPROV prov, ALG_ID algId, HCRYPTKEY key, DWORD flags, HCRYPTHASH* hash) {
    auto provider = Lookup<Provider>(prov);
    if (!provider) return Fail(ERROR_INVALID_HANDLE);
    if (!hash || key) return Fail(ERROR_INVALID_PARAMETER);
    if (flags) return Fail(NTE_BAD_FLAGS);
    if (algId != CALG_SHA_512) return Fail(NTE_BAD_ALGID);
    auto h = std::make_shared<Hash>();
    h->provider = std::move(provider);
    // The state has no initial value of its own, so this must come before the handle is given out.
    crypto_sign_init(&h->state);
    *hash = NewCryptHandle(std::move(h));
    return TRUE;
}

BOOL CryptHashData(HCRYPTHASH hash, const BYTE* data, DWORD dataLength, DWORD flags) {
    auto h = Lookup<Hash>(hash);
    if (!h) return Fail(ERROR_INVALID_HANDLE);
    if (flags) return Fail(NTE_BAD_FLAGS);
    if (dataLength && !data) return Fail(ERROR_INVALID_PARAMETER);
    // Held over both the test and the update, so no data enters a hash that another thread is
    // finishing.
    std::lock_guard<std::mutex> hold(h->lock);
    if (h->finished) return Fail(NTE_BAD_HASH_STATE);
    crypto_sign_update(&h->state, data, dataLength);
    return TRUE;
}

BOOL CryptDestroyHash(HCRYPTHASH hash) { return Destroy<Hash>(hash); }

BOOL CryptSignHashA(HCRYPTHASH hash, DWORD keyUse, LPCSTR /*description*/, DWORD flags, BYTE* signature,
                    DWORD* signatureLength) {
    auto h = Lookup<Hash>(hash);
    if (!h) return Fail(ERROR_INVALID_HANDLE);
    if (!signatureLength) return Fail(ERROR_INVALID_PARAMETER);
    if (flags) return Fail(NTE_BAD_FLAGS);
    if (keyUse != AT_SIGNATURE) return Fail(NTE_BAD_KEY);
    std::shared_ptr<Key> key;
    {
        // Only the pointer is copied under this lock, which is released before the hash's lock is
        // taken. The two are never held together, so there is no lock order to keep.
        std::lock_guard<std::mutex> hold(h->provider->lock);
        key = h->provider->signatureKey;
    }
    if (!key) return Fail(NTE_NO_KEY);
    // A length query or a short buffer returns before the hash is finished, so the caller can ask,
    // get 64, and then sign the same hash. Even the query needs a signature key.
    const DWORD room = *signatureLength;
    *signatureLength = ED25519_SIGNATURE_BYTES;
    if (!signature) return TRUE;
    if (room < ED25519_SIGNATURE_BYTES) return Fail(ERROR_MORE_DATA);
    std::lock_guard<std::mutex> hold(h->lock);
    if (h->finished) return Fail(NTE_BAD_HASH_STATE);
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secret[crypto_sign_SECRETKEYBYTES];
    const bool ok = crypto_sign_seed_keypair(publicKey, secret, key->seed) == 0 &&
                    crypto_sign_final_create(&h->state, signature, nullptr, secret) == 0;
    sodium_memzero(secret, sizeof secret);
    // Set on failure as well, since the final step may already have consumed the state.
    h->finished = true;
    return ok ? TRUE : Fail(NTE_FAIL);
}

BOOL CryptVerifySignatureA(HCRYPTHASH hash, const BYTE* signature, DWORD signatureLength, HCRYPTKEY pubKey,
                           LPCSTR /*description*/, DWORD flags) {
    auto h = Lookup<Hash>(hash);
    if (!h) return Fail(ERROR_INVALID_HANDLE);
    auto key = Lookup<Key>(pubKey);
    if (!key) return Fail(ERROR_INVALID_HANDLE);
    if (!signature) return Fail(ERROR_INVALID_PARAMETER);
    if (flags) return Fail(NTE_BAD_FLAGS);
    if (signatureLength != ED25519_SIGNATURE_BYTES) return Fail(NTE_BAD_SIGNATURE);
    std::lock_guard<std::mutex> hold(h->lock);
    if (h->finished) return Fail(NTE_BAD_HASH_STATE);
    // Set before the check, so a signature that does not match also ends the hash; trying another
    // key takes a new hash over the same data. The argument errors above leave it open.
    h->finished = true;
    if (crypto_sign_final_verify(&h->state, signature, key->publicKey) != 0) return Fail(NTE_BAD_SIGNATURE);
    return TRUE;
}
