// The update tests' publisher and manifest keys and what they sign. The seeds are test-only and
// never reach the product, which carries only public keys.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace purrnote::testing {

// 32-byte Ed25519 seeds: SHA-256 of "purrnote test publisher" and "purrnote test manifest".
std::string publisherSeed();
std::string manifestSeed();

// Base64 text of the public key that belongs to a seed.
std::string publicKeyText(std::string_view seed);

std::string sign(std::string_view seed, std::string_view message);

// A minimal PE file of the given machine (0x8664 for x64), padded to size bytes.
std::string windowsExecutable(std::size_t size = 512, std::uint16_t machine = 0x8664);

std::string signedPackage(std::uint32_t build, std::string_view executable,
                          std::string_view seed = publisherSeed());

// A manifest envelope: the payload signed with the seed after the context.
std::string signedManifest(std::string_view payload, std::string_view seed = manifestSeed(),
                           std::string_view context = std::string_view("PurrnoteFeedV1\0", 15));

}  // namespace purrnote::testing
