// Recording titles: a bare JSON string in a hidden file beside the WAV, shared with the
// macOS edition, and the date shown for a recording without one.
#pragma once

#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "storage/file_identity.h"

namespace purrnote {

// ".purrnote-title-" + SHA-256 of the WAV's file name + ".json", in the WAV's folder.
std::filesystem::path titlePath(const std::filesystem::path& wav);

// The stored title, normalised; empty when there is none or the file is damaged.
std::wstring recordingTitle(const std::filesystem::path& wav);

// Drops leading and trailing white space of the title set; nothing else changes.
std::wstring normalizedTitle(std::wstring_view title);

// Stores, replaces or (for a blank title) removes the title while the WAV is locked. With an
// identity (as GetFileInformationByHandle reported it), only when the WAV is still that file:
// its volume serial number and file index are compared.
void saveRecordingTitle(const std::filesystem::path& wav, std::wstring title,
                        const std::optional<FileIdentity>& identity = std::nullopt);

// "%d.%m.%Y %H:%M" of a UTC file time in local time; empty when it cannot be converted.
std::wstring recordingDateText(const FILETIME& lastWrite);

}  // namespace purrnote
