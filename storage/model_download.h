// Installing the speech model: an HTTPS download into a private staging file, verified and moved into place.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>

#include "storage/model.h"
#include "storage/sha256.h"

namespace purrnote {

// Installs the model at target from the HTTPS address url, or only verifies it when a matching
// file is already there.
// counter receives the downloaded byte count; cancel is polled between blocks. On every
// failure the staging file is removed and whatever was at target stays untouched.
void downloadModel(const std::filesystem::path& target, std::atomic<std::uint64_t>& counter,
                   const CancelCheck& cancel, const ModelIdentity& model, const std::wstring& url);

}  // namespace purrnote
