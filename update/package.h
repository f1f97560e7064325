// The signed update package: its byte layout and every check a package passes before staging.
//   0   16  "PurrnoteUpdate1\n"
//   16  64  Ed25519 signature of the publisher over bytes 80 to the end
//   80  19  "PurrnoteWindowsX64\n"
//   99  4   build number, little-endian
//   103 …   the new Purrnote.exe
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "update/update_target.h"

namespace purrnote {

inline constexpr std::string_view packageMagic = "PurrnoteUpdate1\n";
inline constexpr std::string_view packagePlatform = "PurrnoteWindowsX64\n";
inline constexpr std::size_t signatureOffset = 16;
inline constexpr std::size_t signedOffset = 80;
inline constexpr std::size_t buildOffset = 99;
inline constexpr std::size_t executableOffset = 103;
inline constexpr std::size_t smallestPackage = 168;
inline constexpr std::size_t largestPackage = 64 * 1024 * 1024;

// Reads and checks a package file; older builds are allowed only where a staged copy is re-read.
std::string readPackage(const std::filesystem::path& path, bool olderAllowed);

// The format and signature checks; with a target, also its size, build and digest.
void validatePackage(std::string_view bytes, bool olderAllowed, const UpdateTarget* target);

// The checks of a downloaded package against its manifest target, the version resource of the
// executable inside included.
void verifyFeedPackage(std::string_view bytes, const UpdateTarget& target);

// The executable's version resource must name the target's version (English block) and build
// (the fourth number of the file and product versions).
void checkVersionResource(const std::filesystem::path& executable, const UpdateTarget& target);

// The "--verify-update" run: reports only by exception.
void verifyUpdate(const std::filesystem::path& path);

// Writes the bytes into a new private file and flushes it.
void save(const std::filesystem::path& path, std::string_view bytes);

std::uint32_t packageBuild(std::string_view bytes);
std::string_view packageExecutable(std::string_view bytes);

}  // namespace purrnote
