#include "update/strict_json.h"

#include <set>
#include <string>
#include <vector>

namespace purrnote {

namespace {

struct Refused {};

}  // namespace

std::optional<nlohmann::json> strictJson(std::string_view text) {
  using Event = nlohmann::json::parse_event_t;
  // The keys seen so far in each object being read, innermost last.
  std::vector<std::set<std::string>> keys;
  const nlohmann::json::parser_callback_t rules = [&keys](int depth, Event event, nlohmann::json& parsed) {
    switch (event) {
      case Event::object_start:
        // The callback sees the depth outside the container being opened.
        if (depth >= 16) throw Refused{};
        keys.emplace_back();
        break;
      case Event::array_start:
        if (depth >= 16) throw Refused{};
        break;
      case Event::object_end: keys.pop_back(); break;
      case Event::key:
        if (!keys.back().insert(parsed.get<std::string>()).second) throw Refused{};
        break;
      case Event::value:
        if (parsed.is_number_float()) throw Refused{};
        break;
      case Event::array_end: break;
    }
    return true;
  };
  try {
    return nlohmann::json::parse(text.begin(), text.end(), rules);
  } catch (const Refused&) {
    return std::nullopt;
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

}  // namespace purrnote
