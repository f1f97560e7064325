#include "storage/result_json.h"

#include <cmath>

#include "foundation/errors.h"
#include "storage/model.h"

namespace purrnote {

nlohmann::json parseResult(std::string_view text, int maxDepth) {
  // The callback sees the depth outside the container being opened, so the top level is 0.
  const nlohmann::json::parser_callback_t limit = [maxDepth](int depth, nlohmann::json::parse_event_t event,
                                                             nlohmann::json&) {
    if ((event == nlohmann::json::parse_event_t::object_start ||
         event == nlohmann::json::parse_event_t::array_start) &&
        depth >= maxDepth)
      fail("Слишком глубокая структура JSON.");
    return true;
  };
  return nlohmann::json::parse(text.begin(), text.end(), limit);
}

namespace {

const nlohmann::json* member(const nlohmann::json& json, const char* key) {
  if (!json.is_object()) return nullptr;
  const auto found = json.find(key);
  return found == json.end() ? nullptr : &*found;
}

bool isString(const nlohmann::json* value, std::string_view expected) {
  return value && value->is_string() && value->get_ref<const std::string&>() == expected;
}

}  // namespace

bool matchesLayout(const nlohmann::json& json, const std::string& sourceSHA256, const WavInfo& info) {
  const nlohmann::json* schema = member(json, "schemaVersion");
  if (!schema || !schema->is_number_integer() || *schema != 1) return false;
  if (!isString(member(json, "sourceSHA256"), sourceSHA256)) return false;

  const nlohmann::json* layout = member(json, "layout");
  const bool stereo = isString(layout, "purrnote-stereo");
  if (!stereo && !isString(layout, "mono")) return false;

  const nlohmann::json* durationValue = member(json, "duration");
  if (!durationValue || !durationValue->is_number()) return false;
  const double duration = durationValue->get<double>();
  if (!std::isfinite(duration) || !(duration > 0) || duration > 604800) return false;

  if (info.channels == 0) return true;
  const std::uint32_t layoutChannels = stereo ? 2 : 1;
  // Older runs transcribed foreign stereo files as one mixed channel with this same model.
  const bool legacyMono = info.monoAllowed && info.channels == 2 && !stereo &&
                          isString(member(json, "model"), speechModel.name) &&
                          isString(member(json, "modelRevision"), speechModel.sha256);
  if (layoutChannels != info.channels && !legacyMono) return false;
  return std::fabs(duration - info.duration) <= 0.001;
}

void checkSpeakerFile(const nlohmann::json& document, const std::string& sha, const WavInfo& info) {
  constexpr char damaged[] = "Файл спикеров повреждён.";
  const auto text = [&](const char* key) {
    const auto found = document.find(key);
    return found != document.end() && found->is_string() && !found->get_ref<const std::string&>().empty();
  };
  // The layout is judged here rather than by matchesLayout: a two-channel file that is no native
  // recording is analysed as one mixed channel, and its speaker file says "mono" like a mono one.
  const bool header = document.is_object() && matchesLayout(document, sha, WavInfo{}) && text("model") &&
                      text("modelRevision") && document.contains("segments") && document["segments"].is_array();
  if (!header) fail(damaged);
  const bool stereo = document["layout"] == "purrnote-stereo";
  const bool channelsMatch = stereo ? info.channels == 2
                                    : info.channels == 1 || (info.channels == 2 && info.monoAllowed);
  const double duration = document["duration"].get<double>();
  // Channel count 0: the caller knows nothing of the audio, so only the file's own coherence counts.
  const bool matchesAudio = info.channels == 0 || (channelsMatch && std::fabs(duration - info.duration) <= 0.001);
  if (!matchesAudio || document.value("source", std::string()) != (stereo ? "mac" : "mono")) fail(damaged);
  for (const auto& segment : document["segments"]) {
    const auto number = [&](const char* key) {
      if (!segment.is_object() || !segment.contains(key) || !segment[key].is_number()) fail(damaged);
      return segment[key].get<double>();
    };
    if (!segment.is_object() || !segment.contains("speaker") || !segment["speaker"].is_number_integer() ||
        (segment["speaker"].is_number_unsigned() ? segment["speaker"].get<std::uint64_t>() < 1
                                                 : segment["speaker"].get<std::int64_t>() < 1))
      fail(damaged);
    const double start = number("start");
    const double end = number("end");
    if (!(start >= 0) || !(end > start) || !(end <= duration + 0.001)) fail(damaged);
  }
}

}  // namespace purrnote
