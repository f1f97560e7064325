// The deployment's update settings that a program carries: the package publisher's public key
// and the update channel. The product takes them from the build configuration; test programs
// link their own test deployment instead, so no test key ever reaches the product.
#pragma once

#include <string_view>

namespace purrnote {

// Base64 text of the publisher's 32-byte Ed25519 public key; empty when the build has none.
std::string_view packagePublisherKey();

// The channel configuration as JSON text; empty when the build has no update channel.
std::string_view channelConfiguration();

}  // namespace purrnote
