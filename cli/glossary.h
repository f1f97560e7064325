// The glossary command, run from the command line without a window.
#pragma once

#include <filesystem>
#include <span>
#include <string>

#include "library/glossary.h"

namespace purrnote {

// Runs "list", "add", "remove" or "use" with the arguments after the word "glossary" and
// returns the resulting glossary.
Glossary glossary(const std::filesystem::path& applicationData, std::span<const std::wstring> arguments);

}  // namespace purrnote
