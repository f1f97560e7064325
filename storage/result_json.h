// Parsing result files (transcripts, speaker files, feeds) with a nesting limit, and the
// header check that ties a result to its source audio.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

#include "storage/transcript.h"

namespace purrnote {

// Parses JSON text; nesting deeper than maxDepth containers fails with
// "Слишком глубокая структура JSON.", malformed text with the parser's own exception.
nlohmann::json parseResult(std::string_view text, int maxDepth = 16);

// The header checks shared by transcript and speaker files: schema, source digest, layout,
// duration and, unless info.channels is 0, the layout's channels and the duration.
bool matchesLayout(const nlohmann::json& json, const std::string& sourceSHA256, const WavInfo& info);

// Speaker files are shallower than transcripts and are refused deeper than this.
inline constexpr int speakerFileDepth = 12;

// Fails with "Файл спикеров повреждён." unless the document is a speaker file of this source:
// the shared header, the source channel, the model, and segments with a speaker number from 1
// inside the duration.
void checkSpeakerFile(const nlohmann::json& document, const std::string& sourceSHA256, const WavInfo& info);

}  // namespace purrnote
