// Plays generated sound into render endpoints through WASAPI, all from one thread and in step,
// so that a sound given the same stream time reaches every endpoint together.
#pragma once

#include <windows.h>
#include <audioclient.h>
#include <mmdeviceapi.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/handles.h"

namespace purrnote::testing {

// Identifier of the active endpoint of that direction whose friendly name is `name`; empty if none.
std::wstring endpointNamed(EDataFlow flow, const std::wstring& name);

class RenderPlayer {
 public:
  // Sample of one output at a stream time in seconds (0 = when playing started).
  using Sound = std::function<float(double seconds)>;

  RenderPlayer() = default;
  ~RenderPlayer();
  RenderPlayer(const RenderPlayer&) = delete;
  RenderPlayer& operator=(const RenderPlayer&) = delete;

  // Before start(): another endpoint to play into.
  void add(const std::wstring& endpointId, Sound sound);
  void start();
  void stop();

 private:
  struct Output {
    Com<IAudioClient> client;
    Com<IAudioRenderClient> render;
    WAVEFORMATEX* format = nullptr;
    UINT32 bufferFrames = 0;
    std::uint64_t written = 0;
    Sound sound;
  };
  void run();
  bool fill(Output& output);

  std::vector<Output> outputs_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace purrnote::testing
