// What the capture loop asks of the devices it records from. WasapiDevices is the real provider;
// tests drive the same loop with a simulated one that keeps its own clock.
#pragma once

#include <windows.h>

#include <concepts>
#include <cstdint>
#include <memory>
#include <string>

#include "capture/capture.h"
#include "capture/chunk_queue.h"
#include "capture/recording.h"
#include "capture/sample_format.h"

namespace purrnote {

// One packet as the device hands it out; valid until it is released.
struct CapturedPacket {
  const std::byte* data = nullptr;
  std::uint32_t frames = 0;
  std::int64_t position = 0;  // performance-counter time of the first frame, 100 ns units
  bool silent = false;
  bool discontinuity = false;
  bool timestampError = false;
};

enum class PacketRead { packet, none, broken };

template <class Stream>
concept CaptureStream = requires(Stream& stream, CapturedPacket& packet, std::uint32_t frames) {
  { stream.format() } -> std::convertible_to<SampleFormat>;
  // The next packet, `none` when nothing waits, `broken` when the device failed.
  { stream.read(packet) } -> std::same_as<PacketRead>;
  // False when the device failed.
  { stream.release(frames) } -> std::same_as<bool>;
};

// An open that runs on its own; the loop polls it and never waits for it.
template <class Opening, class Stream>
concept DeviceOpening = requires(Opening& opening) {
  { opening.finished() } -> std::same_as<bool>;
  // A cancelled open never delivers a stream; its destructor reclaims whatever it used and never
  // waits for a driver that has not returned.
  opening.cancel();
  // Only once finished: the stream, or the open's failure as an exception.
  { opening.take() } -> std::same_as<std::unique_ptr<Stream>>;
};

template <class Writer>
concept ChunkWriter = requires(Writer& writer, Chunk chunk) {
  { writer.push(std::move(chunk)) } -> std::same_as<bool>;
  { writer.failed() } -> std::same_as<bool>;
  writer.stop();
};

template <class Devices>
concept DeviceProvider = CaptureStream<typename Devices::Stream> &&
    DeviceOpening<typename Devices::Opening, typename Devices::Stream> &&
    ChunkWriter<typename Devices::Writer> &&
    requires(Devices& devices, const std::wstring& id, bool loopback, std::shared_ptr<Recording> recording,
             CaptureEvent event) {
  // The default capture endpoint, or for loopback the default render endpoint.
  { devices.defaultId(loopback) } -> std::same_as<std::wstring>;
  { devices.open(id, loopback) } -> std::same_as<std::unique_ptr<typename Devices::Opening>>;
  { devices.startWriter(recording) } -> std::same_as<std::unique_ptr<typename Devices::Writer>>;
  { devices.now() } -> std::same_as<std::int64_t>;            // performance counter, 100 ns
  { devices.interruptTime() } -> std::same_as<std::int64_t>;  // unbiased interrupt time, 100 ns
  { devices.ticks() } -> std::same_as<std::uint64_t>;         // GetTickCount64
  devices.sleep();                                            // one loop period
  devices.report(event);                                      // to whoever started the capture
};

}  // namespace purrnote
