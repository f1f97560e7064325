// Fuzzes the reading of result JSON files (transcripts and speaker files) and the checks applied
// to them: any bytes may be refused, none may crash or hang.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "foundation/errors.h"
#include "speakers/speaker_analysis.h"
#include "storage/result_json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const nlohmann::json json = purrnote::parseResult(text);
    const std::string sha(64, 'a');
    for (const purrnote::WavInfo& info :
         {purrnote::WavInfo{}, purrnote::WavInfo{10.0, 2, false}, purrnote::WavInfo{1.0, 1, true}}) {
      purrnote::matchesLayout(json, sha, info);
    }
    try {
      purrnote::readSpeakerFile(json, sha);
    } catch (const purrnote::Failure&) {
    }
  } catch (const std::exception&) {
  }
  return 0;
}
