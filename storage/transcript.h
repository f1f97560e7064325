// Transcripts in memory and their three text forms (plain text, SRT, JSON), byte for byte.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "storage/model.h"

namespace purrnote {

// One recognised stretch of speech. The source is "microphone" (left channel of a stereo
// recording), "mac" (right channel: the sound the computer played) or "mono".
struct Segment {
  double start = 0;
  double end = 0;
  std::string text;
  std::string source;
};

// A finished transcript that has not been published yet.
struct TranscriptDraft {
  std::string sourceSHA256;
  bool stereo = false;
  double duration = 0;
  std::vector<Segment> segments;  // sorted by start
  // The model that recognised it, as "model" and "modelRevision" name it.
  std::string model = speechModel.name;
  std::string modelRevision = speechModel.sha256;
};

// A transcript package read back from disk, or the one just published.
struct TranscriptContent {
  std::vector<Segment> segments;
  std::string caveat;  // empty means the built-in caveat
  bool macLabels = false;
  std::string sourceSHA256;
  double duration = 0;
  bool stereo = false;
};

// What a reader expects of a package, taken from the source audio.
struct WavInfo {
  double duration = 0;
  std::uint32_t channels = 0;  // 0: neither duration nor layout is compared
  bool monoAllowed = false;    // a "mono" package of a two-channel file that is no native recording
};

inline constexpr std::string_view builtInCaveat =
    "Автоматический текст требует проверки по аудио. Источники звука не обозначают личности говорящих.";

// "Микрофон", "Звук ПК" ("Звук Mac" with the macOS edition's labels) or "Моно".
std::string sourceLabel(std::string_view source, bool macLabels);

// "HH:MM:SS,mmm" with unreduced hours; negative times print as zero.
std::string timestamp(double seconds);

// "[start] [label] text".
std::string transcriptLine(const Segment& segment, bool macLabels);

// transcript.txt (with the caveat, or the built-in one when empty) or transcript.srt.
std::string transcriptText(const std::vector<Segment>& segments, bool srt, bool macLabels,
                           std::string_view caveat);

// model and modelRevision name the model that recognised the segments.
std::string transcriptJSON(const std::vector<Segment>& segments, double duration,
                           const std::string& sourceSHA256, bool stereo,
                           const std::string& model = speechModel.name,
                           const std::string& modelRevision = speechModel.sha256);

// A JSON string literal: control bytes as \u00xx, quote and backslash escaped, all else unchanged.
std::string quote(std::string_view text);

}  // namespace purrnote
