// The real device provider of the capture loop: WASAPI shared-mode capture and loopback.
#pragma once

#include <windows.h>
#include <audioclient.h>
#include <mmdeviceapi.h>

#include <memory>
#include <string>

#include "capture/device_provider.h"
#include "capture/opening_thread.h"
#include "capture/recording_writer.h"
#include "capture/sample_format.h"
#include "foundation/handles.h"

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
    CoTaskMem<WAVEFORMATEX> mixFormat_;
    SampleFormat format_;
  };

  // A device being opened on a thread of its own (see opening_thread.h).
  class Opening {
   public:
    Opening(const std::wstring& id, bool loopback);

    bool finished() const { return thread_.finished(); }
    void cancel() { thread_.cancel(); }
    std::unique_ptr<Stream> take();

   private:
    // Runs on the opening thread; a cancelled stream is released there, inside its COM scope.
    static void run(const std::wstring& id, bool loopback, OpeningThread<Stream>::Result& result);

    OpeningThread<Stream> thread_;
  };

  using Writer = RecordingWriter;

  // Enters COM (multithreaded) and the "Audio" multimedia task on the calling thread.
  explicit WasapiDevices(CaptureSink sink) : sink_(std::move(sink)) {}
  WasapiDevices(const WasapiDevices&) = delete;
  WasapiDevices& operator=(const WasapiDevices&) = delete;

  std::wstring defaultId(bool loopback);
  std::unique_ptr<Opening> open(const std::wstring& id, bool loopback);
  std::unique_ptr<Writer> startWriter(std::shared_ptr<Recording> recording);
  std::int64_t now();
  std::int64_t interruptTime();
  std::uint64_t ticks();
  void sleep();
  void report(CaptureEvent event);

 private:
  CaptureSink sink_;
  const ComApartment com_{COINIT_MULTITHREADED};
  const MultimediaTask task_{L"Audio"};
  Com<IMMDeviceEnumerator> enumerator_;
};

// The capture thread of the real application.
void captureWithWasapi(Capture& capture, std::shared_ptr<Recording> recording, CaptureSink sink);

}  // namespace purrnote
