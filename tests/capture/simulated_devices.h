// A device provider for the capture loop with its own virtual clock: devices with chosen formats,
// clock errors, timestamp jitter, late packets, appearance and removal, and scripted events
// (stop requests, microphone choices, a suspend) at virtual times. Deterministic and fast.
#pragma once

#include <windows.h>
#include <mmreg.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "capture/device_provider.h"
#include "capture/opening_thread.h"
#include "capture/recording_writer.h"

namespace purrnote::testing {

inline constexpr std::int64_t millisecond = 10000;  // in 100 ns units
inline constexpr std::int64_t second = 10000000;

WAVEFORMATEXTENSIBLE pcmFormat(std::uint16_t bits, std::uint16_t channels, std::uint32_t rate,
                               bool extensible = false);
WAVEFORMATEXTENSIBLE floatFormat(std::uint16_t channels, std::uint32_t rate, bool extensible = true);

// Stores one sample of full scale 1.0 in the device format: integers are rounded to their width.
void encodeSample(double value, const WAVEFORMATEX& format, std::byte* at);

// Sample value of a channel at a moment (virtual seconds).
using Signal = std::function<double(double seconds, unsigned channel)>;

struct SimulatedDevice {
  std::wstring id;
  bool render = false;  // an output, recorded through loopback
  WAVEFORMATEXTENSIBLE format = floatFormat(2, 48000);
  double clockError = 0;  // relative: 2e-4 runs 200 ppm fast
  Signal signal = [](double, unsigned) { return 0.0; };
  std::int64_t presentFrom = 0;  // virtual time it is plugged in
  std::int64_t presentUntil = std::numeric_limits<std::int64_t>::max();
  std::int64_t openDelay = 30 * millisecond;
  bool failOpen = false;
  // The driver never returns from the open (until the simulation ends): a real thread hangs in it.
  bool openNeverReturns = false;
  std::function<std::int64_t(std::uint64_t packet)> jitter;  // added to reported timestamps
  // Packets from this index on reach the reader only `holdFor` later than captured.
  std::uint64_t heldPacket = std::numeric_limits<std::uint64_t>::max();
  std::int64_t holdFor = 0;
  std::uint64_t heldPackets = 1;  // how many packets are held
};

class SimulatedDevices {
 public:
  class Stream {
   public:
    Stream(SimulatedDevices& owner, const SimulatedDevice& device, std::int64_t started);
    SampleFormat format() const { return format_; }
    PacketRead read(CapturedPacket& packet);
    bool release(std::uint32_t frames);

   private:
    double frameTime(std::uint64_t frame) const;  // seconds
    std::int64_t availableAt(std::uint64_t packet) const;

    SimulatedDevices& owner_;
    const SimulatedDevice device_;
    const SampleFormat format_;
    const double startSeconds_;
    const double trueRate_;
    const std::uint32_t packetFrames_;
    std::uint64_t next_ = 0;
    std::vector<std::byte> buffer_;
  };

  // Blocks the threads of opens that never return until the simulation ends.
  struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    int waiting = 0;  // threads inside the hung driver
  };

  class Opening {
   public:
    Opening(SimulatedDevices& owner, std::wstring id, std::int64_t readyAt)
        : owner_(owner), id_(std::move(id)), readyAt_(readyAt) {}
    // An open whose thread hangs in the driver.
    explicit Opening(SimulatedDevices& owner, std::shared_ptr<Gate> gate);
    bool finished() const;
    void cancel();
    std::unique_ptr<Stream> take();

   private:
    SimulatedDevices& owner_;
    const std::wstring id_;
    const std::int64_t readyAt_ = 0;
    bool cancelled_ = false;
    std::unique_ptr<OpeningThread<Stream>> hung_;
  };

  class Writer {
   public:
    Writer(SimulatedDevices& owner, std::shared_ptr<Recording> recording);
    bool push(Chunk chunk);
    bool failed() const { return real_ && real_->failed(); }
    void stop();

   private:
    friend class SimulatedDevices;
    SimulatedDevices& owner_;
    std::shared_ptr<Recording> recording_;
    std::unique_ptr<RecordingWriter> real_;
    std::uint64_t pushed_ = 0;
  };

  SimulatedDevices() = default;
  // Lets the threads of hung opens return.
  ~SimulatedDevices();
  SimulatedDevices(const SimulatedDevices&) = delete;
  SimulatedDevices& operator=(const SimulatedDevices&) = delete;

  // The virtual clock starts at `epoch`; event times are offsets from it.
  static constexpr std::int64_t epoch = 1000 * second;

  SimulatedDevice& add(SimulatedDevice device);
  SimulatedDevice& device(const std::wstring& id);
  void setDefault(bool render, const std::wstring& id) { (render ? defaultRender_ : defaultCapture_) = id; }
  // Runs `action` on the capture thread at the first pass boundary at or after `offset`.
  void at(std::int64_t offset, std::function<void()> action);
  // The machine sleeps: the clock jumps, the unbiased interrupt time does not.
  void suspend(std::int64_t duration);
  // Time passes without a pass of the loop (a late thread).
  void stall(std::int64_t duration) { now_ += duration; }

  // Writer behaviour.
  bool realWriter = false;                                                // the real RecordingWriter
  std::uint64_t refuseAfter = std::numeric_limits<std::uint64_t>::max();  // frames
  std::function<void(const Chunk&)> consumer;                             // else kept in `frames`
  Chunk frames;

  std::vector<CaptureEvent> events() const;
  // Waits (real time) for the capture-finished event; false after a minute without it.
  bool waitFinished();
  int opens(const std::wstring& id) const;
  // Threads of opens that are still inside a hung driver.
  int hungThreads() const;
  std::int64_t origin() const { return origin_; }  // virtual time the recording went live

  // The provider interface of the capture loop.
  std::wstring defaultId(bool loopback);
  std::unique_ptr<Opening> open(const std::wstring& id, bool loopback);
  std::unique_ptr<Writer> startWriter(std::shared_ptr<Recording> recording);
  std::int64_t now() { return now_; }
  std::int64_t interruptTime() { return now_ - asleep_; }
  std::uint64_t ticks() { return static_cast<std::uint64_t>(now_ / millisecond); }
  void sleep();
  void report(CaptureEvent event);

 private:
  const SimulatedDevice* present(const std::wstring& id) const;

  std::atomic<std::int64_t> now_{epoch};
  std::int64_t asleep_ = 0;
  std::int64_t origin_ = 0;
  std::vector<SimulatedDevice> devices_;
  std::wstring defaultCapture_;
  std::wstring defaultRender_;
  std::multimap<std::int64_t, std::function<void()>> events_;
  std::map<std::wstring, int> opens_;
  Writer* writer_ = nullptr;
  mutable std::mutex mutex_;
  std::condition_variable finished_;
  std::vector<CaptureEvent> reported_;
  std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
};

static_assert(DeviceProvider<SimulatedDevices>);

}  // namespace purrnote::testing
