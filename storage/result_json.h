// Parsing result files (transcripts, feeds) with a nesting limit, and the header check that
// ties a result to its source audio.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

#include "storage/transcript.h"

namespace purrnote {

// Parses JSON text; nesting deeper than maxDepth containers fails with
// "Слишком глубокая структура JSON.", malformed text with the parser's own exception.
nlohmann::json parseResult(std::string_view text, int maxDepth = 16);

// The header checks of a transcript file: schema, source digest, layout,
// duration and, unless info.channels is 0, the layout's channels and the duration.
bool matchesLayout(const nlohmann::json& json, const std::string& sourceSHA256, const WavInfo& info);

}  // namespace purrnote
