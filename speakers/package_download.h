// Getting the speaker package from the update server: where it lies there, its download into a
// ".partial" file beside the installed engine, and the verified install from that file.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>

#include "speakers/engine_package.h"
#include "storage/sha256.h"

namespace purrnote {

// The package's name on the server: the SHA-256 of its four parts' digests (as 64-digit texts)
// in table order, so that the server needs no manifest and every mirror serves the same bytes.
std::string speakerPackageName(const SpeakerPackage& table = shippedSpeakerPackage);

// "/v1/speakers/NAME.purrnotespeakers", below the update channel's origin.
std::string speakerPackagePath(const SpeakerPackage& table = shippedSpeakerPackage);

// Downloads the package from origin ("https://host[:port]") into a private ".partial" file in
// appData and installs it from there (installSpeakerModels: every part checked against the table);
// the file is removed on every path. counter receives the bytes received, cancel is polled between
// blocks. An engine that is already installed is only verified, and nothing is downloaded.
void downloadSpeakerPackage(const std::string& origin, const std::filesystem::path& appData,
                            std::atomic<std::uint64_t>& counter, const CancelCheck& cancel,
                            const SpeakerPackage& table = shippedSpeakerPackage);

// "Загрузка пакета голосов · 12 / 64 МБ": whole megabytes received of the package's size.
std::string speakerDownloadProgress(std::uint64_t received,
                                    const SpeakerPackage& table = shippedSpeakerPackage);

}  // namespace purrnote
