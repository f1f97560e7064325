// The microphone choices the panel offers and the name it shows for the configured one.
#include "app/panel/microphones.h"

namespace purrnote {

std::vector<Device> microphoneChoices(const std::vector<Device>& endpoints) {
  std::vector<Device> choices{{L"", systemMicrophoneName}};
  choices.insert(choices.end(), endpoints.begin(), endpoints.end());
  return choices;
}

std::wstring microphoneLabelFor(const std::wstring& id, const std::vector<Device>& connected) {
  if (id.empty()) return systemMicrophoneName;
  for (const Device& device : connected)
    if (device.id == id) return device.name;
  return L"Выбранный микрофон";
}

}  // namespace purrnote
