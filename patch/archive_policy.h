// Which downloaded archives may run: only those whose signature verifies
// against the setting "SigningKey". With no key set none may, unless
// "AllowUnsigned" is 1, for a publisher who cannot sign yet.
#pragma once

#include "patch/signature.h"

struct ArchivePolicy {
    bool keySet = false;    // "SigningKey" is not empty: every archive must be signed
    bool keyValid = false;  // it holds a key (a set but broken value fails every archive)
    SigningPublicKey key{};
    bool allowUnsigned = false;  // "AllowUnsigned" = 1; a set key still wins

    bool SignatureRequired() const { return keySet || !allowUnsigned; }
    // No archive can run at all.
    bool SigningNotSetUp() const { return !keySet && !allowUnsigned; }
};

// Reads "SigningKey" and "AllowUnsigned" of the utility's settings.
ArchivePolicy ReadArchivePolicy();
