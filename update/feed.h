// The signed update feed: the channel configuration, the manifest with its freshness and
// anti-rollback checks, the choice of a target build and the download of its package.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "storage/sha256.h"
#include "update/update_target.h"

namespace purrnote {

namespace feed {

// What the manifest signer signs before the payload bytes: 14 characters and a zero byte.
inline constexpr std::string_view signingContext{"PurrnoteFeedV1\0", 15};
inline constexpr std::uint32_t manifestLimit = 65536;
inline constexpr std::uint64_t largestSequence = (std::uint64_t{1} << 53) - 1;

struct Config {
  std::string origin;  // "https://host[:port]"
  std::string manifestPath;
  std::string channel;
  std::string packagePath;        // with "{sha256}" and "{version}"
  std::string manifestPublicKey;  // 32 bytes
  std::uint64_t minimumSequence = 1;
};

// (path, package flag, size limit) → response body.
using Fetch = std::function<std::string(const std::string& path, bool package, std::uint32_t limit)>;

// major, minor, patch, preview (a release counts as preview 2 147 483 647).
using VersionParts = std::array<std::uint32_t, 4>;

Config configuration(std::string_view text);
std::optional<UpdateTarget> target(const Config& config, const std::filesystem::path& stateFolder,
                                   const Fetch& fetch);
std::string packagePath(const Config& config, const UpdateTarget& target);
std::string download(const Config& config, const std::filesystem::path& stateFolder, const Fetch& fetch,
                     const UpdateTarget& target);
// How long one transfer may take from the call to its last byte.
inline constexpr std::chrono::seconds transferTime{120};
// One HTTPS GET with the feed's strict checks of status, type, encoding and length.
std::string get(const std::string& origin, const std::string& path, bool package, std::uint32_t limit,
                const CancelCheck& cancel, std::chrono::steady_clock::duration allowed = transferTime);

// The rules behind the checks above, each on its own.
bool safePath(std::string_view path);
std::optional<double> utc(std::string_view text);
std::optional<VersionParts> versionParts(std::string_view text, bool previewAllowed);
// Whether a target that the manifest names should be installed on this Windows version.
bool offered(const UpdateTarget& target, const std::array<std::uint32_t, 3>& windows);

struct Manifest {
  std::string payload;  // the signed bytes
  std::uint64_t sequence = 0;
  std::optional<UpdateTarget> target;
};
// The envelope's signature and the payload's rules at the given time (seconds since 1970).
Manifest readManifest(const Config& config, std::string_view envelope, double now);

}  // namespace feed

// The built-in channel, the application's data folder as state and feed::get as fetch.
std::optional<UpdateTarget> checkUpdateFeed(const CancelCheck& cancel);
std::string downloadUpdateFeed(const UpdateTarget& target, const CancelCheck& cancel);

}  // namespace purrnote
