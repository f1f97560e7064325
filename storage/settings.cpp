#include "storage/settings.h"

#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <vector>

#include "storage/files.h"
#include "foundation/text.h"

namespace purrnote {

std::wstring readPreference(const wchar_t* name) {
  std::vector<wchar_t> buffer(65536 / sizeof(wchar_t));
  DWORD size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
  if (RegGetValueW(HKEY_CURRENT_USER, settingsKey, name, RRF_RT_REG_SZ, nullptr, buffer.data(), &size) !=
      ERROR_SUCCESS)
    return {};
  // The size counts bytes including the terminating null.
  const size_t characters = size / sizeof(wchar_t);
  return std::wstring(buffer.data(), characters > 0 ? characters - 1 : 0).c_str();
}

void preference(const wchar_t* name, const std::wstring& text) {
  RegistryKey key;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, settingsKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                      nullptr, key.put(), nullptr) != ERROR_SUCCESS)
    return;
  RegSetValueExW(key.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

Destinations configuredDestinations() {
  Destinations result;
  CoTaskMem<wchar_t> documents;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, documents.put()))) {
    const std::filesystem::path root = std::filesystem::path(documents.get()) / L"Purrnote";
    result = {root / destinationNames[0], root / destinationNames[1]};
  }
  const wchar_t* names[2] = {L"Destination1", L"Destination2"};
  for (int i = 0; i < 2; ++i) {
    const std::wstring stored = readPreference(names[i]);
    if (!stored.empty()) result[i] = stored;
  }
  return result;
}

Settings parseSettings(const PreferenceReader& read, const std::filesystem::path& defaultModel,
                       const Destinations& destinations, const std::filesystem::path& defaultParakeet) {
  Settings settings;
  const std::wstring model = read(L"ModelPath");
  settings.modelPath = model.empty() ? defaultModel : std::filesystem::path(model);
  const std::wstring parakeet = read(L"ParakeetModelPath");
  settings.parakeetModelPath = parakeet.empty() ? defaultParakeet : std::filesystem::path(parakeet);
  if (read(L"SpeechModel") == L"parakeet") settings.speechModel = SpeechModelKind::parakeet;
  settings.modelDisabled = read(L"ModelDisabled") == L"1";
  settings.language = utf8(read(L"Language"));
  const std::wstring device = read(L"SpeechDevice");
  if (device == L"auto")
    settings.speechDevice = SpeechDevice::automatic;
  else if (device == L"gpu")
    settings.speechDevice = SpeechDevice::gpu;
  settings.pcSound = read(L"Mode") != L"offline";
  const std::wstring theme = read(L"Theme");
  if (theme.size() == 1 && theme[0] >= L'0' && theme[0] <= L'3') settings.theme = theme[0] - L'0';
  settings.destinations = destinations;
  settings.lastDestination = read(L"LastDestination") == L"1" ? 1 : 0;
  settings.microphone = read(L"Microphone");
  return settings;
}

Settings readSettings() {
  std::filesystem::path defaultModel;
  // Only an empty "ModelPath" needs the default, and resolving it creates the data folder.
  if (readPreference(L"ModelPath").empty()) defaultModel = modelLocation();
  std::filesystem::path defaultParakeet;
  if (const std::optional<ModelIdentity> parakeet = parakeetModel();
      parakeet && readPreference(L"ParakeetModelPath").empty())
    defaultParakeet = modelLocation(*parakeet);
  return parseSettings(readPreference, defaultModel, configuredDestinations(), defaultParakeet);
}

std::wstring speechDeviceText(SpeechDevice device) {
  switch (device) {
    case SpeechDevice::automatic: return L"auto";
    case SpeechDevice::gpu: return L"gpu";
    case SpeechDevice::cpu: break;
  }
  return L"cpu";
}

std::wstring speechModelText(SpeechModelKind kind) {
  return kind == SpeechModelKind::parakeet ? L"parakeet" : L"turbo";
}

ModelChoice chosenModel(const Settings& settings, std::span<const ModelIdentity> offered) {
  const auto found = std::find_if(offered.begin(), offered.end(), [&](const ModelIdentity& model) {
    return model.kind == settings.speechModel;
  });
  const ModelIdentity& model = found != offered.end() ? *found : offered.front();
  return {model, model.kind == SpeechModelKind::parakeet ? settings.parakeetModelPath : settings.modelPath};
}

}  // namespace purrnote
