#include "tests/capture/render_player.h"

#include <propsys.h>

#include <stdexcept>

namespace purrnote::testing {
namespace {

constexpr PROPERTYKEY friendlyNameKey{
    {0xa45c254e, 0xdf1c, 0x4efd, {0x80, 0x20, 0x67, 0xd1, 0x46, 0xa8, 0x50, 0xe0}}, 14};
// Half a second ahead: a player thread held up on a loaded machine must not leave a gap in the
// very sound a test measures (50 ms left one about 100 ms in, now and then).
constexpr REFERENCE_TIME playBuffer = 5000000;

void check(HRESULT status, const char* what) {
  if (FAILED(status)) throw std::runtime_error(what);
}

}  // namespace

std::wstring endpointNamed(EDataFlow flow, const std::wstring& name) {
  Com<IMMDeviceEnumerator> enumerator;
  check(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                         enumerator.putVoid()),
        "enumerator");
  Com<IMMDeviceCollection> devices;
  check(enumerator->EnumAudioEndpoints(flow, DEVICE_STATE_ACTIVE, devices.put()), "endpoints");
  UINT count = 0;
  devices->GetCount(&count);
  for (UINT i = 0; i < count; ++i) {
    Com<IMMDevice> device;
    Com<IPropertyStore> properties;
    if (FAILED(devices->Item(i, device.put())) ||
        FAILED(device->OpenPropertyStore(STGM_READ, properties.put())))
      continue;
    PROPVARIANT value;
    PropVariantInit(&value);
    const bool match = SUCCEEDED(properties->GetValue(friendlyNameKey, &value)) && value.vt == VT_LPWSTR &&
                       name == value.pwszVal;
    PropVariantClear(&value);
    if (!match) continue;
    LPWSTR id = nullptr;
    check(device->GetId(&id), "id");
    std::wstring result(id);
    CoTaskMemFree(id);
    return result;
  }
  return {};
}

RenderPlayer::~RenderPlayer() {
  stop();
  for (Output& output : outputs_) CoTaskMemFree(output.format);
}

void RenderPlayer::add(const std::wstring& endpointId, Sound sound) {
  Com<IMMDeviceEnumerator> enumerator;
  check(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                         enumerator.putVoid()),
        "enumerator");
  Com<IMMDevice> device;
  check(enumerator->GetDevice(endpointId.c_str(), device.put()), "device");
  Output& output = outputs_.emplace_back();
  output.sound = std::move(sound);
  check(device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, output.client.putVoid()), "activate");
  check(output.client->GetMixFormat(&output.format), "mix format");
  // Wine's mix format is always 32-bit float (extensible); that is all this player writes.
  if (output.format->wBitsPerSample != 32) throw std::runtime_error("render format");
  check(output.client->Initialize(AUDCLNT_SHAREMODE_SHARED, 0, playBuffer, 0, output.format, nullptr),
        "initialize");
  check(output.client->GetBufferSize(&output.bufferFrames), "buffer");
  check(output.client->GetService(__uuidof(IAudioRenderClient), output.render.putVoid()), "render");
}

bool RenderPlayer::fill(Output& output) {
  UINT32 padding = 0;
  if (FAILED(output.client->GetCurrentPadding(&padding))) return false;
  const UINT32 frames = output.bufferFrames - padding;
  if (frames == 0) return true;
  BYTE* data = nullptr;
  if (FAILED(output.render->GetBuffer(frames, &data))) return false;
  auto* samples = reinterpret_cast<float*>(data);
  const unsigned channels = output.format->nChannels;
  for (UINT32 frame = 0; frame < frames; ++frame) {
    const float value =
        output.sound(static_cast<double>(output.written + frame) / output.format->nSamplesPerSec);
    for (unsigned channel = 0; channel < channels; ++channel) samples[frame * channels + channel] = value;
  }
  output.written += frames;
  return SUCCEEDED(output.render->ReleaseBuffer(frames, 0));
}

void RenderPlayer::start() {
  for (Output& output : outputs_) fill(output);
  for (Output& output : outputs_) output.client->Start();
  thread_ = std::thread([this] { run(); });
}

void RenderPlayer::run() {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  while (!stop_) {
    for (Output& output : outputs_) fill(output);
    Sleep(5);
  }
  for (Output& output : outputs_) output.client->Stop();
  CoUninitialize();
}

void RenderPlayer::stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

}  // namespace purrnote::testing
