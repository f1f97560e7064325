#include "update/signing.h"

#include <sodium.h>

#include <nlohmann/json.hpp>

#include "foundation/errors.h"
#include "update/base64.h"
#include "update/package.h"

namespace purrnote {

namespace {

struct KeyPair {
  unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
  unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
  explicit KeyPair(std::string_view seed) {
    if (sodium_init() < 0 || seed.size() != crypto_sign_SEEDBYTES) fail("Неверный ключ подписи.");
    crypto_sign_seed_keypair(publicKey, secretKey, reinterpret_cast<const unsigned char*>(seed.data()));
  }
  ~KeyPair() { sodium_memzero(secretKey, sizeof(secretKey)); }
  KeyPair(const KeyPair&) = delete;
  KeyPair& operator=(const KeyPair&) = delete;
};

}  // namespace

std::string newSigningSeed() {
  if (sodium_init() < 0) fail("Не удалось создать ключ подписи.");
  std::string seed(crypto_sign_SEEDBYTES, '\0');
  randombytes_buf(seed.data(), seed.size());
  return seed;
}

std::string publicKeyOf(std::string_view seed) {
  const KeyPair keys(seed);
  return std::string(reinterpret_cast<const char*>(keys.publicKey), sizeof(keys.publicKey));
}

std::string signBytes(std::string_view seed, std::string_view message) {
  const KeyPair keys(seed);
  std::string signature(crypto_sign_BYTES, '\0');
  crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                       keys.secretKey);
  return signature;
}

std::string makePackage(std::string_view seed, std::uint32_t build, std::string_view executable) {
  std::string bytes(packageMagic);
  bytes.append(64, '\0');
  bytes.append(packagePlatform);
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>((build >> (8 * i)) & 0xFF);
  bytes.append(executable);
  bytes.replace(signatureOffset, 64, signBytes(seed, std::string_view(bytes).substr(signedOffset)));
  return bytes;
}

std::string makeManifest(std::string_view seed, std::string_view payload, std::string_view context) {
  const std::string signature = signBytes(seed, std::string(context) + std::string(payload));
  return nlohmann::json{{"payload", base64(payload)}, {"signature", base64(signature)}}.dump();
}

}  // namespace purrnote
