// The microphone choices the panel offers and the name it shows for the configured one.
#pragma once

#include <string>
#include <vector>

#include "capture/capture.h"

namespace purrnote {

// The name the system default microphone is shown by.
inline constexpr wchar_t systemMicrophoneName[] = L"Системный микрофон";

// The system default (empty identifier, systemMicrophoneName) followed by the endpoints.
std::vector<Device> microphoneChoices(const std::vector<Device>& endpoints);

// The panel's name for the configured endpoint: its friendly name when it is connected,
// "Выбранный микрофон" when it is not, "Системный микрофон" for the system's default.
std::wstring microphoneLabelFor(const std::wstring& id, const std::vector<Device>& connected);

}  // namespace purrnote
