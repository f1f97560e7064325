/*
 * Runs the Ed25519 check on known good signatures and on altered ones, expecting 0 for acceptance
 * and -1 for refusal. Keys, messages and signatures are written as hex, turned into raw bytes and
 * passed on through one small adapter. The large-message case signs its own data with the test
 * support code instead of using a fixed vector.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/support/update_signing.h"
#include "update/base64.h"
#include "update/ed25519.h"

namespace purrnote {
namespace {

// Reads two digits per byte, so "af82" gives AF 82. An odd last digit is dropped, and empty text
// gives an empty string.
std::string hex(std::string_view text) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2)
    bytes += static_cast<char>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16));
  return bytes;
}

// Only the message's length is passed on, so the caller must supply a full 64-byte signature and
// 32-byte key.
int check(const std::string& signature, const std::string& key, const std::string& message) {
  return crypto_ed25519_check(reinterpret_cast<const std::uint8_t*>(signature.data()),
                              reinterpret_cast<const std::uint8_t*>(key.data()),
                              reinterpret_cast<const std::uint8_t*>(message.data()), message.size());
}

struct Vector {
  const char* name;
  const char* publicKey;
  const char* message;
  const char* signature;
};

// RFC 8032, section 7.1, tests 1 to 3.
const Vector vectors[] = {
    {"empty message", "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f"
     "0595bbe24655141438e7a100b"},
    {"one byte", "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2ea"
     "eb4302aeeb00d291612bb0c00"},
    {"two bytes", "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
     "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e"
     "9716ed28dc027beceea1ec40a"},
};

TEST(Ed25519, AcceptsTheReferenceVectorsAndRefusesEveryChangedByte) {
  for (const Vector& vector : vectors) {
    SCOPED_TRACE(vector.name);
    const std::string key = hex(vector.publicKey);
    const std::string message = hex(vector.message);
    const std::string signature = hex(vector.signature);
    EXPECT_EQ(check(signature, key, message), 0);
    // Steps of 7 from 0 to 63 test ten positions and reach both halves of the signature: R in
    // bytes 0 to 31 and S in bytes 32 to 63.
    for (std::size_t i = 0; i < 64; i += 7) {
      std::string changed = signature;
      changed[i] ^= 0x01;
      EXPECT_EQ(check(changed, key, message), -1) << "signature byte " << i;
    }
    std::string otherKey = key;
    otherKey[3] ^= 0x20;
    EXPECT_EQ(check(signature, otherKey, message), -1);
    EXPECT_EQ(check(signature, key, message + "x"), -1);
    // The empty message has no last byte to change; for it, the appended "x" above is the test of
    // a changed message.
    if (!message.empty()) {
      std::string changed = message;
      changed.back() ^= 0x80;
      EXPECT_EQ(check(signature, key, changed), -1);
    }
  }
}

// S + L verifies the same equation as S: accepting it would let anyone make a second valid
// signature of a signed update out of the first.
TEST(Ed25519, RefusesANonCanonicalScalar) {
  const Vector& vector = vectors[0];
  std::string signature = hex(vector.signature);
  // L = 2^252 + 27742317777372353535851937790883648493, little-endian.
  const std::string order = hex("edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010");
  // Adds L to S byte by byte from the lowest end. The first step is 5F + ED = 14C: 4C is stored
  // and 1 carried. S is below L, so the sum fits into 32 bytes and no carry is left over.
  unsigned carry = 0;
  for (std::size_t i = 0; i < 32; ++i) {
    const unsigned sum =
        static_cast<unsigned char>(signature[32 + i]) + static_cast<unsigned char>(order[i]) + carry;
    signature[32 + i] = static_cast<char>(sum & 0xFF);
    carry = sum >> 8;
  }
  EXPECT_EQ(check(signature, hex(vector.publicKey), hex(vector.message)), -1);
}

TEST(Ed25519, RefusesKeysThatAreNoUsablePoint) {
  const Vector& vector = vectors[1];
  // Signature and message belong together, so a refusal below can only come from the key.
  const std::string signature = hex(vector.signature);
  const std::string message = hex(vector.message);
  EXPECT_EQ(check(signature, std::string(32, '\0'), message), -1);
  EXPECT_EQ(check(signature, std::string(32, '\xFF'), message), -1);
}

// A whole package is signed: the check must hold far beyond 64 KiB, where other libraries fail.
TEST(Ed25519, ChecksMessagesOfManyMegabytes) {
  std::string message(20 * 1024 * 1024, '\0');
  // Varied bytes, so that the blocks of the message are not all alike.
  for (std::size_t i = 0; i < message.size(); ++i) message[i] = static_cast<char>(i * 31 / 7);
  const std::string seed = testing::publisherSeed();
  const std::string signature = testing::sign(seed, message);
  // The key comes as base64 text, while the check takes the raw bytes.
  const std::string key = *strictBase64(testing::publicKeyText(seed));
  EXPECT_EQ(check(signature, key, message), 0);
  // Changing the very last byte shows that the check reads the message to its end.
  message[message.size() - 1] ^= 1;
  EXPECT_EQ(check(signature, key, message), -1);
}

}  // namespace
}  // namespace purrnote
