#include "storage/transcript.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "storage/model.h"

namespace purrnote {

namespace {

// Fixed notation with six decimals, independent of the process locale.
std::string fixed6(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
  return std::string(buffer, result.ptr);
}

}  // namespace

std::string sourceLabel(std::string_view source, bool macLabels) {
  if (source == "microphone") return "Микрофон";
  if (source == "mac") return macLabels ? "Звук Mac" : "Звук ПК";
  return "Моно";
}

std::string timestamp(double seconds) {
  const double milliseconds = seconds * 1000.0;
  long long ms = 0;
  // Times beyond any real recording are clamped so that rounding never overflows.
  if (milliseconds >= 9.0e18)
    ms = 9'000'000'000'000'000'000LL;
  else if (milliseconds > 0)
    ms = std::llround(milliseconds);
  char text[64];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld,%03lld", ms / 3600000, (ms / 60000) % 60,
                (ms / 1000) % 60, ms % 1000);
  return text;
}

std::string transcriptLine(const Segment& segment, bool macLabels) {
  std::string line = "[";
  line.append(timestamp(segment.start)).append("] [").append(sourceLabel(segment.source, macLabels));
  return line.append("] ").append(segment.text);
}

std::string transcriptText(const std::vector<Segment>& segments, bool srt, bool macLabels,
                           std::string_view caveat) {
  std::string text;
  if (!srt) {
    text.append(caveat.empty() ? builtInCaveat : caveat);
    text.append("\n\n");
    for (const Segment& segment : segments) text.append(transcriptLine(segment, macLabels)).append("\n");
    return text;
  }
  for (size_t i = 0; i < segments.size(); ++i) {
    const Segment& segment = segments[i];
    // The macOS edition separates blocks with a blank line but does not end the file with one.
    if (macLabels && i > 0) text.append("\n");
    text.append(std::to_string(i + 1)).append("\n");
    text.append(timestamp(segment.start)).append(" --> ").append(timestamp(segment.end)).append("\n");
    text.append("[").append(sourceLabel(segment.source, macLabels)).append("] ").append(segment.text);
    text.append("\n");
    if (!macLabels) text.append("\n");
  }
  return text;
}

std::string transcriptJSON(const std::vector<Segment>& segments, double duration,
                           const std::string& sourceSHA256, bool stereo, const std::string& model,
                           const std::string& modelRevision) {
  std::string json = "{\n";
  json += "  \"schemaVersion\": 1,\n";
  json += "  \"sourceSHA256\": " + quote(sourceSHA256) + ",\n";
  json += std::string("  \"layout\": ") + (stereo ? "\"purrnote-stereo\"" : "\"mono\"") + ",\n";
  json += "  \"duration\": " + fixed6(duration) + ",\n";
  json += "  \"model\": " + quote(model) + ",\n";
  json += "  \"modelRevision\": " + quote(modelRevision) + ",\n";
  json += "  \"caveat\": " + quote(builtInCaveat) + ",\n";
  json += "  \"segments\": [";
  for (size_t i = 0; i < segments.size(); ++i) {
    const Segment& segment = segments[i];
    if (i > 0) json += ",";
    json += "\n    {\"start\": " + fixed6(segment.start) + ", \"end\": " + fixed6(segment.end) +
            ", \"text\": " + quote(segment.text) + ", \"source\": " + quote(segment.source) +
            ", \"reviewRequired\": true}";
  }
  json += "\n  ]\n}\n";
  return json;
}

std::string quote(std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string quoted = "\"";
  quoted.reserve(text.size() + 2);
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20) {
      quoted += "\\u00";
      quoted += hex[byte >> 4];
      quoted += hex[byte & 15];
    } else {
      if (c == '"' || c == '\\') quoted += '\\';
      quoted += c;
    }
  }
  quoted += '"';
  return quoted;
}

}  // namespace purrnote
