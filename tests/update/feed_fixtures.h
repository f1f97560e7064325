// Channel configurations and manifest payloads of the feed tests, valid unless a test changes them.
#pragma once

#include <chrono>
#include <ctime>
#include <nlohmann/json.hpp>
#include <string>

#include "storage/build.h"
#include "tests/support/update_signing.h"

namespace purrnote::testing {

// Builds a configuration, a target and a manifest payload that fit together: the same origin and
// channel, a build above buildNumber, and a validity window around the present. payloadJson nests
// targetJson and turns its clock values into text with isoTime, while secondsNow supplies the
// clock. Callers get a fresh JSON value that they can alter.
inline double secondsNow() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

inline std::string isoTime(double seconds) {
  const auto whole = static_cast<std::time_t>(seconds);
  std::tm parts{};
  // Microsoft's gmtime_s takes the result first and the time second, the reverse of the C11 order.
  gmtime_s(&parts, &whole);
  char text[32];
  std::strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

inline nlohmann::json configurationJson(const std::string& origin = "https://updates.purrnote.test") {
  return {{"origin", origin},
          {"manifestPath", "/v1/channels/windows-preview/manifest.json"},
          {"channel", "windows-preview"},
          {"manifestPublicKey", publicKeyText(manifestSeed())},
          {"minimumSequence", 1},
          {"packagePath", "/v1/packages/{sha256}/Purrnote-{version}-windows-x64.purrnoteupdate"}};
}

inline nlohmann::json targetJson() {
  return {{"version", "0.7.0-preview.45"},
          {"min_os", "10.0.0"},
          {"sha256", std::string(64, 'a')},
          {"build", buildNumber + 1},
          {"size", 4096},
          {"platform", "windows"},
          {"arch", "x64"}};
}

// issued defaults to a minute before the call, so payloads built a second apart can differ in text
// and digest.
inline nlohmann::json payloadJson(double issued = secondsNow() - 60,
                                  const std::string& origin = "https://updates.purrnote.test") {
  return {{"schema", 1},
          {"product", "purrnote"},
          {"origin", origin},
          {"channel", "windows-preview"},
          {"sequence", 7},
          {"issued_at", isoTime(issued)},
          {"expires_at", isoTime(issued + 7 * 86400)},
          {"targets", nlohmann::json::array({targetJson()})}};
}

}  // namespace purrnote::testing
