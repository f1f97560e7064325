// The settings view's menus and the sources: every setting the panel changes is written here,
// to the App's settings and the registry at once.
#include <mmsystem.h>

#include <exception>

#include "app/panel/app.h"
#include "app/shell/shell.h"
#include "capture/wasapi_devices.h"
#include "foundation/text.h"
#include "storage/files.h"

namespace purrnote {

// Carries choices from the settings view to where they take effect. The menu methods share one
// path: menu() gets the entries and a callback, which turns the chosen index into a value for
// settings_ and preference(). A microphone change also reaches the recorder's capture object and
// the label in the window's state. Sound checks are tracked by checkSource, negative while none
// runs and otherwise the source's index; the mode and source switches use it to end a check that
// no longer fits.
void App::loadArtwork(HINSTANCE instance) {
  window_.artwork().load(instance);
}

void App::useSettings(Settings settings) {
  settings_ = std::move(settings);
  useConfiguredMicrophone();
}

// An empty id returns early and leaves the capture object and the label as they were. Otherwise
// the id is handed over before the devices are listed, so a listing that throws costs just the
// device's name.
void App::useConfiguredMicrophone() {
  if (settings_.microphone.empty()) return;
  recorder_.capture().setMic(settings_.microphone);
  std::vector<Device> connected;
  try {
    connected = captureEndpoints();
  } catch (const std::exception&) {
    // A failed listing only leaves the generic label; recording tries the endpoint anyway.
  }
  window_.state().microphoneLabel = microphoneLabelFor(settings_.microphone, connected);
}

void App::endSourceCheck() {
  if (recorder_.capture().checkSource.load() < 0 || recorder_.state().capturing) return;
  PlaySoundW(nullptr, nullptr, 0);
  recorder_.capture().join();
}

void App::check(int source) {
  if (recorder_.state().recordingOrResuming() || waitingForModel()) return;
  const std::uint32_t bit = source == microphoneIndex ? microphoneBit : pcSoundBit;
  if (!(recorder_.capture().sources.load() & bit)) return;
  if (source == pcSoundIndex && !settings_.pcSound) return;
  // Silences purring left from a PC-sound check, whether this call ends that check or moves on to
  // the microphone.
  PlaySoundW(nullptr, nullptr, 0);
  window_.state().purringFailed = false;
  if (recorder_.capture().checkSource.load() == source) {
    recorder_.capture().join();
    return;
  }
  recorder_.capture().check(source, panelCaptureSink(window_.handle(), false));
  // The loopback hears only what the PC plays: the check plays its own purring.
  if (source == pcSoundIndex && !PlaySoundW(MAKEINTRESOURCEW(120), window_.state().instance,
                                            SND_RESOURCE | SND_LOOP | SND_NODEFAULT | SND_ASYNC))
    window_.state().purringFailed = true;
}

void App::toggleSource(int source) {
  const std::uint32_t bit = source == microphoneIndex ? microphoneBit : pcSoundBit;
  if (source == pcSoundIndex && !settings_.pcSound) return;
  if (waitingForModel()) return;
  // fetch_xor returns the mask from before the flip, so the same xor gives the new one: with both
  // bits set, toggling the microphone leaves just the PC-sound bit in now.
  const std::uint32_t now = recorder_.capture().sources.fetch_xor(bit) ^ bit;
  // check() refuses a source whose bit is off, so a check left running here could not be ended by
  // asking for it again.
  if (!(now & bit) && recorder_.capture().checkSource.load() == source) endSourceCheck();
}

void App::setMode(bool pcSound) {
  if (recorder_.state().recordingOrResuming()) return;
  // check() also refuses PC sound once settings_.pcSound is false, so its running check ends
  // before the mode changes.
  if (!pcSound && recorder_.capture().checkSource.load() == pcSoundIndex) endSourceCheck();
  settings_.pcSound = pcSound;
  preference(L"Mode", pcSound ? L"online" : L"offline");
}

void App::chooseMicrophone() {
  if (waitingForModel()) return;
  const std::vector<Device> devices = microphoneChoices(captureEndpoints());
  std::vector<std::wstring> names;
  for (const Device& device : devices) names.push_back(device.name);
  // names keeps the order of devices, so one index fits both. The callback borrows devices by
  // reference and must run before this method returns.
  menu(control::microphoneMenu, names, [&](int index) {
    const Device& device = devices[static_cast<std::size_t>(index)];
    recorder_.capture().setMic(device.id);
    window_.state().microphoneLabel = device.name;
    settings_.microphone = device.id;
    preference(L"Microphone", device.id);
  });
}

void App::onMicrophoneReverted() {
  const std::optional<std::wstring> fallback = recorder_.capture().takeFallbackMicrophone();
  if (!fallback) return;
  // The capture object has already gone back; the setting follows, so that the unavailable input
  // does not stay the saved choice.
  settings_.microphone = *fallback;
  preference(L"Microphone", *fallback);
  std::vector<Device> connected;
  try {
    connected = captureEndpoints();
  } catch (const std::exception&) {
    // The generic label is still right.
  }
  window_.state().microphoneLabel = microphoneLabelFor(*fallback, connected);
  window_.state().status = L"Новый микрофон недоступен. Возврат к предыдущему входу.";
  layout();
}

void App::chooseDestinationFolder(int index) {
  const std::filesystem::path chosen = picker(window_.handle(), true);
  if (chosen.empty()) return;
  settings_.destinations[index] = chosen;
  preference(index == 0 ? L"Destination1" : L"Destination2", chosen.wstring());
  refreshHistory();
}

void App::copyNewestRecordingPath(int index) {
  // The newest recording as the recent list shows it, never one the list does not show.
  const std::wstring newest = recent_.latestRecording()[static_cast<std::size_t>(index)];
  refreshHistory();
  if (!newest.empty()) clipboard(window_.handle(), newest);
}

void App::openRecordingFolder() {
  const std::optional<std::filesystem::path> folder =
      explorerFolder(recent_.rows(), settings_.destinations[0]);
  openInShell(folder ? *folder : applicationData());
}

void App::chooseLanguage() {
  menu(control::language, languageMenu(), [&](int index) {
    // This order must match languageMenu(): index 1 stores "ru", index 2 stores "en".
    static const char* const codes[] = {"", "ru", "en"};
    settings_.language = codes[index];
    preference(L"Language", utf16(settings_.language));
  });
}

void App::chooseTheme() {
  menu(control::theme, themeNames(), [&](int index) {
    // The bare index is stored, so reordering themeNames() would change what a saved theme means.
    settings_.theme = index;
    preference(L"Theme", std::to_wstring(index));
  });
  resize();
}

void App::chooseSpeechDevice() {
  menu(control::speechDevice, speechDeviceMenu(), [&](int index) {
    // The cast needs speechDeviceMenu() to list its entries in the enum's numeric order.
    settings_.speechDevice = static_cast<SpeechDevice>(index);
    preference(L"SpeechDevice", speechDeviceText(settings_.speechDevice));
  });
}

}  // namespace purrnote
