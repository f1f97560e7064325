// Ed25519 signature checks of update manifests and packages, over libsodium.
#pragma once

#include <cstddef>
#include <cstdint>

namespace purrnote {

// 0 when signature is a valid Ed25519 signature of the message under the public key, -1 for
// anything else: a wrong signature, a non-canonical one, a key that is no valid point.
int crypto_ed25519_check(const std::uint8_t signature[64], const std::uint8_t publicKey[32],
                         const std::uint8_t* message, std::size_t messageSize);

}  // namespace purrnote
