// Which language each window of a channel is recognised in when the user leaves it to the
// engine: found once on the channel's first window and then handed on, looked at again now and
// then so that a meeting that changes language is followed.
#pragma once

#include <string>
#include <utility>

namespace purrnote {

// Seconds of a channel's audio recognised in the found language before the engine is asked to
// find it again. Finding it costs the engine a second pass over that window.
inline constexpr double languageRecheckSeconds = 300;

class SpokenLanguage {
 public:
  // setting: "ru", "en" or empty for automatic.
  explicit SpokenLanguage(std::string setting) : setting_(std::move(setting)) {}

  // The language for the channel's next window; empty asks the engine to find it on that window.
  const std::string& next() const;
  // What a window of the given seconds came back with: the language the engine recognised it in,
  // empty when it did not run (no sound) or does not tell.
  void heard(const std::string& language, double seconds);

 private:
  bool due() const { return found_.empty() || sinceCheck_ >= languageRecheckSeconds; }

  std::string setting_;
  std::string found_;
  double sinceCheck_ = 0;
};

}  // namespace purrnote
