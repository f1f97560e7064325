// The publisher's side of update signatures: key pairs, signed packages and manifest envelopes.
// Linked by the signing tool and the tests, never by Purrnote.exe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace purrnote {

// A new random 32-byte Ed25519 seed: the private key.
std::string newSigningSeed();
// The 32-byte public key of a seed.
std::string publicKeyOf(std::string_view seed);
// The 64-byte Ed25519 signature of the message.
std::string signBytes(std::string_view seed, std::string_view message);

// A package of the executable for the build, signed with the seed.
std::string makePackage(std::string_view seed, std::uint32_t build, std::string_view executable);
// The envelope of a manifest payload: the payload signed after the context.
std::string makeManifest(std::string_view seed, std::string_view payload, std::string_view context);

}  // namespace purrnote
