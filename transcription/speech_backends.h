// ggml's compute backends, loaded at run time from the engine's folder only: the CPU variant
// that suits this processor best and, when a GPU is wanted, the Vulkan backend.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace purrnote {

struct CpuBackend {
  std::wstring file;                  // e.g. "ggml-cpu-haswell.dll"
  std::string variant;                // e.g. "haswell"
  std::vector<std::string> features;  // as the loaded backend reports them, e.g. "AVX2"
};

struct GpuBackend {
  bool available = false;
  std::string device;  // the first GPU's description when available
  std::string reason;  // one Russian sentence when not available
};

// The folder the backends are loaded from (engineFiles()).
std::filesystem::path backendFolder();

// Loads ggml's best-scoring CPU backend among the engine's files and registers it, once per
// process; fails with "Модуль распознавания для этого процессора не найден." when no variant
// there can run on this processor, or with the engine's own failure (a later call tries again).
const CpuBackend& cpuBackend();

// Registers the Vulkan backend with ggml when it has at least one device, once per process;
// otherwise says why not. Never throws.
const GpuBackend& gpuBackend();

}  // namespace purrnote
