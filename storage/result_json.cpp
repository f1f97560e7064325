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

}  // namespace purrnote
