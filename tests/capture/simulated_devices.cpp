#include "tests/capture/simulated_devices.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "foundation/errors.h"

namespace purrnote::testing {
namespace {

constexpr GUID subtypePcm{0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
constexpr GUID subtypeFloat{0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
constexpr std::int64_t bufferDuration = 200 * millisecond;

WAVEFORMATEXTENSIBLE baseFormat(WORD tag, std::uint16_t bits, std::uint16_t channels, std::uint32_t rate) {
  WAVEFORMATEXTENSIBLE format{};
  format.Format.wFormatTag = tag;
  format.Format.nChannels = channels;
  format.Format.nSamplesPerSec = rate;
  format.Format.wBitsPerSample = bits;
  format.Format.nBlockAlign = static_cast<WORD>(channels * bits / 8);
  format.Format.nAvgBytesPerSec = rate * format.Format.nBlockAlign;
  return format;
}

void makeExtensible(WAVEFORMATEXTENSIBLE& format, const GUID& subtype) {
  format.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
  format.Format.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
  format.Samples.wValidBitsPerSample = format.Format.wBitsPerSample;
  format.SubFormat = subtype;
}

}  // namespace

WAVEFORMATEXTENSIBLE pcmFormat(std::uint16_t bits, std::uint16_t channels, std::uint32_t rate,
                               bool extensible) {
  WAVEFORMATEXTENSIBLE format = baseFormat(WAVE_FORMAT_PCM, bits, channels, rate);
  if (extensible) makeExtensible(format, subtypePcm);
  return format;
}

WAVEFORMATEXTENSIBLE floatFormat(std::uint16_t channels, std::uint32_t rate, bool extensible) {
  WAVEFORMATEXTENSIBLE format = baseFormat(WAVE_FORMAT_IEEE_FLOAT, 32, channels, rate);
  if (extensible) makeExtensible(format, subtypeFloat);
  return format;
}

void encodeSample(double value, const WAVEFORMATEX& format, std::byte* at) {
  const bool floating = format.wFormatTag == WAVE_FORMAT_IEEE_FLOAT ||
                        (format.wFormatTag == WAVE_FORMAT_EXTENSIBLE &&
                         std::memcmp(&reinterpret_cast<const WAVEFORMATEXTENSIBLE&>(format).SubFormat,
                                     &subtypeFloat, sizeof(GUID)) == 0);
  if (floating) {
    const float sample = static_cast<float>(value);
    std::memcpy(at, &sample, sizeof sample);
    return;
  }
  const int bits = format.wBitsPerSample;
  const double top = std::ldexp(1.0, bits - 1);
  auto integer = static_cast<std::int64_t>(std::llround(std::clamp(value * top, -top, top - 1)));
  if (bits == 8) integer += 128;  // unsigned
  for (int i = 0; i < bits / 8; ++i) at[i] = static_cast<std::byte>((integer >> (8 * i)) & 0xff);
}

SimulatedDevices::Stream::Stream(SimulatedDevices& owner, const SimulatedDevice& device, std::int64_t started)
    : owner_(owner),
      device_(device),
      format_(sampleFormat(device.format.Format)),
      startSeconds_(static_cast<double>(started) / second),
      trueRate_(device.format.Format.nSamplesPerSec * (1 + device.clockError)),
      packetFrames_(device.format.Format.nSamplesPerSec / 100),
      buffer_(std::size_t{packetFrames_} * device.format.Format.nBlockAlign) {}

double SimulatedDevices::Stream::frameTime(std::uint64_t frame) const {
  return startSeconds_ + static_cast<double>(frame) / trueRate_;
}

std::int64_t SimulatedDevices::Stream::availableAt(std::uint64_t packet) const {
  const auto end = [this](std::uint64_t index) {
    return static_cast<std::int64_t>(std::ceil(frameTime((index + 1) * packetFrames_) * second));
  };
  if (packet < device_.heldPacket) return end(packet);
  // Later packets queue behind the held ones.
  const std::uint64_t lastHeld = device_.heldPacket + device_.heldPackets - 1;
  return std::max(end(packet), end(std::min(packet, lastHeld)) + device_.holdFor);
}

PacketRead SimulatedDevices::Stream::read(CapturedPacket& packet) {
  const std::int64_t now = owner_.now();
  if (now >= device_.presentUntil) return PacketRead::broken;
  // Packets nobody read for longer than the device buffer are overwritten.
  bool lost = false;
  while (availableAt(next_) + bufferDuration < now) {
    ++next_;
    lost = true;
  }
  if (availableAt(next_) > now) return PacketRead::none;

  const std::uint64_t first = next_ * packetFrames_;
  const WAVEFORMATEX& format = device_.format.Format;
  const std::uint32_t sampleBytes = format.wBitsPerSample / 8;
  for (std::uint32_t frame = 0; frame < packetFrames_; ++frame) {
    const double time = frameTime(first + frame);
    for (unsigned channel = 0; channel < format.nChannels; ++channel)
      encodeSample(device_.signal(time, channel), format,
                   buffer_.data() + std::size_t{frame} * format.nBlockAlign + channel * sampleBytes);
  }
  packet.data = buffer_.data();
  packet.frames = packetFrames_;
  packet.position = static_cast<std::int64_t>(std::llround(frameTime(first) * second));
  if (device_.jitter) packet.position += device_.jitter(next_);
  packet.discontinuity = lost;
  return PacketRead::packet;
}

bool SimulatedDevices::Stream::release(std::uint32_t frames) {
  if (owner_.now() >= device_.presentUntil) return false;
  if (frames > 0) ++next_;
  return true;
}

SimulatedDevices::Opening::Opening(SimulatedDevices& owner, std::shared_ptr<Gate> gate)
    : owner_(owner),
      hung_(std::make_unique<OpeningThread<Stream>>([gate](OpeningThread<Stream>::Result& result) {
        std::unique_lock lock(gate->mutex);
        ++gate->waiting;
        gate->opened.wait(lock, [&] { return gate->open; });
        --gate->waiting;
        result.failWith("Источник звука недоступен.");
      })) {}

bool SimulatedDevices::Opening::finished() const {
  return hung_ ? hung_->finished() : owner_.now_ >= readyAt_;
}

void SimulatedDevices::Opening::cancel() {
  cancelled_ = true;
  if (hung_) hung_->cancel();
}

std::unique_ptr<SimulatedDevices::Stream> SimulatedDevices::Opening::take() {
  if (hung_) return hung_->take();
  const SimulatedDevice* device = owner_.present(id_);
  if (!device) fail("Источник звука недоступен.");
  if (device->failOpen) fail("Не удалось настроить WASAPI.");
  if (cancelled_) fail("Не удалось открыть аудиопоток.");
  return std::make_unique<Stream>(owner_, *device, readyAt_);
}

SimulatedDevices::Writer::Writer(SimulatedDevices& owner, std::shared_ptr<Recording> recording)
    : owner_(owner), recording_(std::move(recording)) {
  if (owner_.realWriter) real_ = std::make_unique<RecordingWriter>(recording_);
}

bool SimulatedDevices::Writer::push(Chunk chunk) {
  const std::uint64_t frames = chunk.size() / recording_->channels;
  if (pushed_ + frames > owner_.refuseAfter) return false;
  pushed_ += frames;
  if (real_) return real_->push(std::move(chunk));
  if (owner_.consumer)
    owner_.consumer(chunk);
  else
    owner_.frames.insert(owner_.frames.end(), chunk.begin(), chunk.end());
  recording_->framesWritten = pushed_;
  return true;
}

void SimulatedDevices::Writer::stop() {
  if (real_) real_->stop();
  owner_.writer_ = nullptr;
}

SimulatedDevice& SimulatedDevices::add(SimulatedDevice device) {
  return devices_.emplace_back(std::move(device));
}

SimulatedDevice& SimulatedDevices::device(const std::wstring& id) {
  for (SimulatedDevice& device : devices_)
    if (device.id == id) return device;
  fail("Источник звука недоступен.");
}

void SimulatedDevices::at(std::int64_t offset, std::function<void()> action) {
  events_.emplace(epoch + offset, std::move(action));
}

void SimulatedDevices::suspend(std::int64_t duration) {
  now_ += duration;
  asleep_ += duration;
}

std::vector<CaptureEvent> SimulatedDevices::events() const {
  const std::lock_guard lock(mutex_);
  return reported_;
}

bool SimulatedDevices::waitFinished() {
  std::unique_lock lock(mutex_);
  return finished_.wait_for(lock, std::chrono::minutes(1), [this] {
    return std::find(reported_.begin(), reported_.end(), CaptureEvent::finished) != reported_.end();
  });
}

SimulatedDevices::~SimulatedDevices() {
  {
    const std::lock_guard lock(gate_->mutex);
    gate_->open = true;
  }
  gate_->opened.notify_all();
}

int SimulatedDevices::hungThreads() const {
  const std::lock_guard lock(gate_->mutex);
  return gate_->waiting;
}

int SimulatedDevices::opens(const std::wstring& id) const {
  const auto found = opens_.find(id);
  return found == opens_.end() ? 0 : found->second;
}

const SimulatedDevice* SimulatedDevices::present(const std::wstring& id) const {
  for (const SimulatedDevice& device : devices_)
    if (device.id == id && now_ >= device.presentFrom && now_ < device.presentUntil) return &device;
  return nullptr;
}

std::wstring SimulatedDevices::defaultId(bool loopback) {
  const std::wstring& id = loopback ? defaultRender_ : defaultCapture_;
  if (!present(id)) fail("Источник звука недоступен.");
  return id;
}

std::unique_ptr<SimulatedDevices::Opening> SimulatedDevices::open(const std::wstring& id, bool loopback) {
  ++opens_[id];
  const SimulatedDevice* device = present(id);
  const bool fits = device && device->render == loopback;
  if (fits && device->openNeverReturns) return std::make_unique<Opening>(*this, gate_);
  return std::make_unique<Opening>(*this, fits || !device ? id : L"",
                                   now_ + (device ? device->openDelay : 0));
}

std::unique_ptr<SimulatedDevices::Writer> SimulatedDevices::startWriter(
    std::shared_ptr<Recording> recording) {
  origin_ = now_;
  auto writer = std::make_unique<Writer>(*this, std::move(recording));
  writer_ = writer.get();
  return writer;
}

void SimulatedDevices::sleep() {
  // With the real writer, let it catch up so that its back-pressure never depends on how fast
  // this machine runs the simulation.
  if (writer_ && writer_->real_) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (writer_->recording_->framesWritten < writer_->pushed_ && !writer_->real_->failed() &&
           std::chrono::steady_clock::now() < deadline)
      Sleep(1);
  }
  now_ += 10 * millisecond;
  while (!events_.empty() && events_.begin()->first <= now_) {
    auto action = std::move(events_.begin()->second);
    events_.erase(events_.begin());
    action();
  }
}

void SimulatedDevices::report(CaptureEvent event) {
  {
    const std::lock_guard lock(mutex_);
    reported_.push_back(event);
  }
  finished_.notify_all();
}

}  // namespace purrnote::testing
