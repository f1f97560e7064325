// User preferences: REG_SZ values under HKEY_CURRENT_USER\Software\Purrnote.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <string>

#include "storage/model.h"

namespace purrnote {

inline constexpr wchar_t settingsKey[] = L"Software\\Purrnote";

enum class SpeechDevice { cpu = 0, automatic = 1, gpu = 2 };

// Index 0 is "Рабочие", index 1 "Личные".
using Destinations = std::array<std::filesystem::path, 2>;
inline constexpr const wchar_t* destinationNames[2] = {L"Рабочие", L"Личные"};

// Everything the desktop run reads at start.
struct Settings {
  std::filesystem::path modelPath;  // Turbo's
  std::filesystem::path parakeetModelPath;
  SpeechModelKind speechModel = SpeechModelKind::whisper;  // the model the next job uses
  bool modelDisabled = false;
  std::string language;  // UTF-8; empty means automatic
  SpeechDevice speechDevice = SpeechDevice::cpu;
  bool pcSound = true;
  int theme = 0;
  Destinations destinations;
  int lastDestination = 0;
  std::wstring microphone;  // endpoint identifier; empty means the system's default
};

// A value as text; a missing key or value, another type or an over-long value read as "".
std::wstring readPreference(const wchar_t* name);

// Stores one value; a key that cannot be opened is silently skipped.
void preference(const wchar_t* name, const std::wstring& text);

Destinations configuredDestinations();

using PreferenceReader = std::function<std::wstring(const wchar_t* name)>;

// The parse rules of every start-up value over any reader; defaultModel is used when
// "ModelPath" is empty, defaultParakeet when "ParakeetModelPath" is.
Settings parseSettings(const PreferenceReader& read, const std::filesystem::path& defaultModel,
                       const Destinations& destinations, const std::filesystem::path& defaultParakeet = {});

// Reads the user's settings from the registry.
Settings readSettings();

std::wstring speechDeviceText(SpeechDevice device);

// The "SpeechModel" value: "turbo" or "parakeet".
std::wstring speechModelText(SpeechModelKind kind);

// The model a job uses and its file: the chosen one among offered (Turbo first) when the build
// offers it, else the first.
struct ModelChoice {
  ModelIdentity identity;
  std::filesystem::path path;
};
ModelChoice chosenModel(const Settings& settings, std::span<const ModelIdentity> offered);

}  // namespace purrnote
