// WebVTT text: cue timings with a dot before the milliseconds, markup characters as entities.
#include "export/webvtt.h"

#include <algorithm>

#include "export/utf8_text.h"

namespace purrnote {

namespace {

// One line of cue text or of a voice name: line breaks and control characters would end the
// cue or break the tag, so they become spaces; markup characters become entities, which also
// keeps "-->" out of a cue.
std::string cueText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  forEachCodePoint(text, [&](char32_t point) {
    if (!appendMarkupEntity(out, point)) appendUtf8(out, point < 0x20 || point == 0x7F ? U' ' : point);
  });
  return out;
}

// A note line is not parsed for markup but may hold neither a line break nor "-->".
std::string noteText(std::string_view text) {
  std::string out;
  forEachCodePoint(text,
                   [&](char32_t point) { appendUtf8(out, point < 0x20 || point == 0x7F ? U' ' : point); });
  // "--->" turns into "-->" again one place earlier: after each change the search steps back one.
  for (std::size_t at = out.find("-->"); at != std::string::npos; at = out.find("-->", at > 0 ? at - 1 : 0))
    out.replace(at, 3, "->");
  return out;
}

std::string cueTime(double seconds) {
  std::string time = timestamp(seconds);
  std::replace(time.begin(), time.end(), ',', '.');
  return time;
}

}  // namespace

std::string webVtt(const ExportedTranscript& transcript) {
  std::string out = "WEBVTT\n\nNOTE\n" + noteText(transcript.title) + "\n";
  if (!transcript.date.empty()) out += noteText(transcript.date) + "\n";
  out += noteText(transcript.caveat) + "\n\n";
  std::size_t number = 0;
  for (const ExportedLine& line : transcript.lines) {
    std::string voice = cueText(line.voice);
    // A name ending in "--" would make "-->" with the tag's end and cut the cue; readers drop the
    // space again with the rest of the tag's white space.
    if (voice.ends_with('-')) voice += ' ';
    out += std::to_string(++number) + "\n" + cueTime(line.start) + " --> " + cueTime(line.end) + "\n<v " +
           voice + ">" + cueText(line.text) + "\n\n";
  }
  return out;
}

}  // namespace purrnote
