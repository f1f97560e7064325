// The language handed to each window of a channel under the automatic setting.
#include "transcription/spoken_language.h"

namespace purrnote {

const std::string& SpokenLanguage::next() const {
  // An empty setting is also the request to find the language.
  if (!setting_.empty() || due()) return setting_;
  return found_;
}

void SpokenLanguage::heard(const std::string& language, double seconds) {
  if (!setting_.empty()) return;
  if (!due()) {
    sinceCheck_ += seconds;
    return;
  }
  // A window the engine did not run on leaves the question open for the next one.
  if (language.empty()) return;
  found_ = language;
  sinceCheck_ = 0;
}

}  // namespace purrnote
