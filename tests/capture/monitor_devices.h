// WasapiDevices with the PC sound taken from a sink's monitor: Wine 8 has no loopback capture.
#pragma once

#include <memory>
#include <string>

#include "capture/wasapi_devices.h"

namespace purrnote {

// WasapiDevices, except that PC sound comes from a capture endpoint (a sink's monitor).
class MonitorDevices {
 public:
  using Stream = WasapiDevices::Stream;
  using Opening = WasapiDevices::Opening;
  using Writer = WasapiDevices::Writer;

  MonitorDevices(CaptureSink sink, std::wstring monitor)
      : devices_(std::move(sink)), monitor_(std::move(monitor)) {}

  std::wstring defaultId(bool loopback) { return loopback ? monitor_ : devices_.defaultId(false); }
  std::unique_ptr<Opening> open(const std::wstring& id, bool) { return devices_.open(id, false); }
  std::unique_ptr<Writer> startWriter(std::shared_ptr<Recording> recording) {
    return devices_.startWriter(std::move(recording));
  }
  std::int64_t now() { return devices_.now(); }
  std::int64_t interruptTime() { return devices_.interruptTime(); }
  std::uint64_t ticks() { return devices_.ticks(); }
  void sleep() { devices_.sleep(); }
  void report(CaptureEvent event) { devices_.report(event); }

 private:
  WasapiDevices devices_;
  std::wstring monitor_;
};

}  // namespace purrnote
