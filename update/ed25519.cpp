#include "update/ed25519.h"

#include <sodium.h>

namespace purrnote {

int crypto_ed25519_check(const std::uint8_t signature[64], const std::uint8_t publicKey[32],
                         const std::uint8_t* message, std::size_t messageSize) {
  // The library picks its implementations once; an initialisation failure refuses every check.
  static const bool ready = sodium_init() >= 0;
  if (!ready) return -1;
  return crypto_sign_ed25519_verify_detached(signature, message, messageSize, publicKey) == 0 ? 0 : -1;
}

}  // namespace purrnote
