// The libsodium calls of the crypto services, bound on the first one: the
// utility's first window checks no signature, so libsodium loads after it.
#include <sodium.h>

#include "platform/core/delay_load.h"

// The library's soname is named once here, so every function below is looked up in the same
// libsodium. params is the full parameter list and args the same names alone, in the same order,
// for the forwarding call.
#define VELT_SODIUM(result, name, params, args) VELT_DELAYED_FUNCTION("libsodium.so.23", result, name, params, args)

extern "C" {
// The signatures must stay those of sodium.h: with C linkage a differing parameter list would be a
// conflicting declaration, not an overload. A function has to be listed here before the crypto
// services can call it through this delayed binding.
VELT_SODIUM(int, sodium_init, (void), ())
VELT_SODIUM(void, sodium_memzero, (void* const data, const size_t length), (data, length))
VELT_SODIUM(void, randombytes_buf, (void* const data, const size_t length), (data, length))
VELT_SODIUM(int, crypto_sign_seed_keypair, (unsigned char* publicKey, unsigned char* secretKey, const unsigned char* seed),
            (publicKey, secretKey, seed))
VELT_SODIUM(int, crypto_sign_init, (crypto_sign_state * state), (state))
VELT_SODIUM(int, crypto_sign_update, (crypto_sign_state * state, const unsigned char* data, unsigned long long length),
            (state, data, length))
VELT_SODIUM(int, crypto_sign_final_create,
            (crypto_sign_state * state, unsigned char* signature, unsigned long long* length, const unsigned char* secretKey),
            (state, signature, length, secretKey))
VELT_SODIUM(int, crypto_sign_final_verify,
            (crypto_sign_state * state, const unsigned char* signature, const unsigned char* publicKey),
            (state, signature, publicKey))
}
