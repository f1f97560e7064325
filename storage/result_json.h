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

// Speaker files are written within 12 levels of nesting; readers take up to 16 so that files
// of other producers stay readable.
inline constexpr int speakerFileDepth = 16;

// Fails with "Файл спикеров повреждён." unless the document is a speaker file of this source:
// the shared header, the analysed channel ("mac" of a native stereo recording, else "mono",
// also for a two-channel file that is no native recording), the model, and segments with a
// speaker number from 1 inside the duration.
void checkSpeakerFile(const nlohmann::json& document, const std::string& sourceSHA256, const WavInfo& info);

}  // namespace purrnote
