// The one text form of JSON documents: command-line output and the glossary file.
#include "storage/json_output.h"

namespace purrnote {

// nlohmann::json keeps objects in a std::map, whose std::string order is byte order, and
// prints doubles in their shortest exact form with ".0" appended to whole numbers.
std::string outputText(const nlohmann::json& document) {
  return document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace purrnote
