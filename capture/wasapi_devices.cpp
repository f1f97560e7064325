#include "capture/wasapi_devices.h"

#include <avrt.h>
#include <propsys.h>

#include <stdexcept>

#include "capture/capture.h"
#include "capture/capture_loop.h"
#include "capture/clock.h"
#include "foundation/errors.h"

namespace purrnote {
namespace {

constexpr REFERENCE_TIME bufferDuration = 2000000;  // 200 ms
constexpr DWORD loopPeriodMs = 10;

// PKEY_Device_FriendlyName, spelled out so that no GUID library is needed.
constexpr PROPERTYKEY friendlyNameKey{
    {0xa45c254e, 0xdf1c, 0x4efd, {0x80, 0x20, 0x67, 0xd1, 0x46, 0xa8, 0x50, 0xe0}}, 14};

Com<IMMDeviceEnumerator> deviceEnumerator() {
  Com<IMMDeviceEnumerator> enumerator;
  require(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                           enumerator.putVoid()),
          "Не удалось открыть устройства Windows.");
  return enumerator;
}

std::wstring deviceId(IMMDevice* device) {
  CoTaskMem<wchar_t> id;
  require(device->GetId(id.put()), "Не удалось определить устройство.");
  return id.get();
}

// The friendly name when the device has one as a wide string.
bool friendlyName(IMMDevice* device, std::wstring& name) {
  Com<IPropertyStore> properties;
  if (FAILED(device->OpenPropertyStore(STGM_READ, properties.put()))) return false;
  PROPVARIANT value;
  PropVariantInit(&value);
  const bool found = SUCCEEDED(properties->GetValue(friendlyNameKey, &value)) && value.vt == VT_LPWSTR &&
                     value.pwszVal != nullptr;
  if (found) name = value.pwszVal;
  PropVariantClear(&value);
  return found;
}

}  // namespace

std::vector<Device> captureEndpoints() {
  std::vector<Device> result;
  Com<IMMDeviceEnumerator> enumerator = deviceEnumerator();
  Com<IMMDeviceCollection> collection;
  UINT count = 0;
  require(enumerator->EnumAudioEndpoints(eCapture, DEVICE_STATE_ACTIVE, collection.put()),
          "Список микрофонов недоступен.");
  require(collection->GetCount(&count), "Список микрофонов недоступен.");
  for (UINT i = 0; i < count; ++i) {
    Com<IMMDevice> device;
    std::wstring name;
    if (FAILED(collection->Item(i, device.put())) || !friendlyName(device.get(), name)) continue;
    result.push_back({deviceId(device.get()), name});
  }
  return result;
}

WasapiDevices::Stream::~Stream() {
  if (client_) client_->Stop();
  capture_.reset();
  client_.reset();
  device_.reset();
}

PacketRead WasapiDevices::Stream::read(CapturedPacket& packet) {
  UINT32 size = 0;
  if (FAILED(capture_->GetNextPacketSize(&size))) return PacketRead::broken;
  if (size == 0) return PacketRead::none;
  BYTE* data = nullptr;
  UINT32 frames = 0;
  DWORD flags = 0;
  UINT64 devicePosition = 0;
  UINT64 counterPosition = 0;
  const HRESULT status = capture_->GetBuffer(&data, &frames, &flags, &devicePosition, &counterPosition);
  if (status == AUDCLNT_S_BUFFER_EMPTY) return PacketRead::none;
  if (FAILED(status)) return PacketRead::broken;
  packet.data = reinterpret_cast<const std::byte*>(data);
  packet.frames = frames;
  packet.position = static_cast<std::int64_t>(counterPosition);
  packet.silent = (flags & AUDCLNT_BUFFERFLAGS_SILENT) != 0;
  packet.discontinuity = (flags & AUDCLNT_BUFFERFLAGS_DATA_DISCONTINUITY) != 0;
  packet.timestampError = (flags & AUDCLNT_BUFFERFLAGS_TIMESTAMP_ERROR) != 0;
  return PacketRead::packet;
}

bool WasapiDevices::Stream::release(std::uint32_t frames) {
  return SUCCEEDED(capture_->ReleaseBuffer(frames));
}

void WasapiDevices::Opening::run(const std::wstring& id, bool loopback,
                                 OpeningThread<Stream>::Result& result) {
  // Leaves COM when the opening thread ends, whatever way it ends.
  const ComApartment com(COINIT_MULTITHREADED);
  try {
    require(com.status(), streamNotOpened);
    Com<IMMDeviceEnumerator> enumerator = deviceEnumerator();
    auto stream = std::make_unique<Stream>();
    require(enumerator->GetDevice(id.c_str(), stream->device_.put()), "Источник звука недоступен.");
    require(stream->device_->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, stream->client_.putVoid()),
            "Не удалось открыть источник звука.");
    require(stream->client_->GetMixFormat(stream->mixFormat_.put()),
            "Не удалось получить формат источника звука.");
    stream->format_ = sampleFormat(*stream->mixFormat_.get());
    require(stream->client_->Initialize(AUDCLNT_SHAREMODE_SHARED, loopback ? AUDCLNT_STREAMFLAGS_LOOPBACK : 0,
                                        bufferDuration, 0, stream->mixFormat_.get(), nullptr),
            "Не удалось настроить WASAPI.");
    if (!result.cancelled()) {
      require(stream->client_->Start(), "Не удалось начать захват звука.");
      result.deliver(std::move(stream));
    }
  } catch (const std::exception& error) {
    result.failWith(error.what());
  }
}

WasapiDevices::Opening::Opening(const std::wstring& id, bool loopback)
    : thread_([id, loopback](OpeningThread<Stream>::Result& result) { run(id, loopback, result); }) {}

std::unique_ptr<WasapiDevices::Stream> WasapiDevices::Opening::take() {
  std::unique_ptr<Stream> stream = thread_.take();
  require(stream->client_->GetService(__uuidof(IAudioCaptureClient), stream->capture_.putVoid()),
          "Не удалось получить буфер WASAPI.");
  return stream;
}

std::wstring WasapiDevices::defaultId(bool loopback) {
  if (!enumerator_) enumerator_ = deviceEnumerator();
  Com<IMMDevice> device;
  require(enumerator_->GetDefaultAudioEndpoint(loopback ? eRender : eCapture, eMultimedia, device.put()),
          "Источник звука недоступен.");
  return deviceId(device.get());
}

std::unique_ptr<WasapiDevices::Opening> WasapiDevices::open(const std::wstring& id, bool loopback) {
  return std::make_unique<Opening>(id, loopback);
}

std::unique_ptr<RecordingWriter> WasapiDevices::startWriter(std::shared_ptr<Recording> recording) {
  return std::make_unique<RecordingWriter>(std::move(recording));
}

std::int64_t WasapiDevices::now() {
  return performanceTime();
}

std::int64_t WasapiDevices::interruptTime() {
  return unbiasedInterruptTime();
}

std::uint64_t WasapiDevices::ticks() {
  return GetTickCount64();
}

void WasapiDevices::sleep() {
  Sleep(loopPeriodMs);
}

void WasapiDevices::report(CaptureEvent event) {
  if (sink_) sink_(event);
}

void captureWithWasapi(Capture& capture, std::shared_ptr<Recording> recording, CaptureSink sink) {
  WasapiDevices devices(std::move(sink));
  capture.captureLoop(recording, devices);
}

}  // namespace purrnote
