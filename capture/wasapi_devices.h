// The real device provider of the capture loop: WASAPI shared-mode capture and loopback.
#pragma once

#include <windows.h>
#include <audioclient.h>
#include <mmdeviceapi.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "capture/device_provider.h"
#include "capture/recording_writer.h"
#include "capture/sample_format.h"
#include "storage/handles.h"

namespace purrnote {

class Capture;

class WasapiDevices {
 public:
  // One open WASAPI source.
  class Stream {
   public:
    Stream() = default;
    ~Stream();
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    SampleFormat format() const { return format_; }
    PacketRead read(CapturedPacket& packet);
    bool release(std::uint32_t frames);

   private:
    friend class WasapiDevices;
    Com<IMMDevice> device_;
    Com<IAudioClient> client_;
    Com<IAudioCaptureClient> capture_;
    WAVEFORMATEX* mixFormat_ = nullptr;  // CoTaskMemFree
    SampleFormat format_;
  };

  // A device being opened on a short-lived thread of its own, so that a slow driver never
  // stalls the capture loop.
  class Opening {
   public:
    Opening(const std::wstring& id, bool loopback);
    ~Opening();
    Opening(const Opening&) = delete;
    Opening& operator=(const Opening&) = delete;

    bool finished() const { return finished_; }
    void cancel() { cancelled_ = true; }
    std::unique_ptr<Stream> take();

   private:
    void run(std::wstring id, bool loopback);

    std::atomic<bool> finished_{false};
    std::atomic<bool> cancelled_{false};
    std::unique_ptr<Stream> stream_;
    std::string error_;
    std::thread thread_;
  };

  using Writer = RecordingWriter;

  // Enters COM (multithreaded) and the "Audio" multimedia task on the calling thread.
  explicit WasapiDevices(HWND panel);
  ~WasapiDevices();
  WasapiDevices(const WasapiDevices&) = delete;
  WasapiDevices& operator=(const WasapiDevices&) = delete;

  std::wstring defaultId(bool loopback);
  std::unique_ptr<Opening> open(const std::wstring& id, bool loopback);
  std::unique_ptr<Writer> startWriter(std::shared_ptr<Recording> recording);
  std::int64_t now();
  std::int64_t interruptTime();
  std::uint64_t ticks();
  void sleep();
  void post(UINT message, WPARAM wParam);

 private:
  HWND panel_;
  bool comEntered_ = false;
  HANDLE task_ = nullptr;
  Com<IMMDeviceEnumerator> enumerator_;
};

// The capture thread of the real application.
void captureWithWasapi(Capture& capture, std::shared_ptr<Recording> recording, HWND panel);

}  // namespace purrnote
