// ggml's backends as the program loads them from its own folder: the CPU variant ggml scores
// best for this processor, and the Vulkan backend or the reason it is not used.
#include <gtest/gtest.h>

#include <algorithm>

#include "storage/files.h"
#include "tests/support/test_model.h"
#include "tests/support/wine.h"
#include "transcription/speech.h"
#include "transcription/speech_backends.h"

namespace purrnote {
namespace {

bool reports(const CpuBackend& backend, const char* feature) {
  return std::find(backend.features.begin(), backend.features.end(), feature) != backend.features.end();
}

TEST(CpuBackend, TheVariantLoadedIsTheBestThisProcessorRuns) {
  const CpuBackend& backend = cpuBackend();
  ASSERT_FALSE(backend.variant.empty());
  EXPECT_EQ(backend.file,
            L"ggml-cpu-" + std::wstring(backend.variant.begin(), backend.variant.end()) + L".dll");
  // What the loaded variant was built for, as it reports itself, against what the processor
  // says: the best variant uses the widest vectors the processor has and nothing it lacks.
  __builtin_cpu_init();
  const bool avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                      __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq") &&
                      __builtin_cpu_supports("avx512cd");
  const bool avx2 =
      __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") && __builtin_cpu_supports("bmi2");
  EXPECT_EQ(reports(backend, "AVX512"), avx512) << backend.variant;
  EXPECT_EQ(reports(backend, "AVX2"), avx2) << backend.variant;
  EXPECT_EQ(reports(backend, "AVX"), static_cast<bool>(__builtin_cpu_supports("avx"))) << backend.variant;
  EXPECT_TRUE(!reports(backend, "AVX512_VNNI") || __builtin_cpu_supports("avx512vnni"));
  EXPECT_TRUE(!reports(backend, "AVX512_VBMI") || __builtin_cpu_supports("avx512vbmi"));

  // Every variant lies beside the program; only the chosen one stays loaded.
  std::size_t variants = 0;
  for (const auto& entry : std::filesystem::directory_iterator(backendFolder())) {
    const std::wstring name = entry.path().filename().wstring();
    if (!name.starts_with(L"ggml-cpu-")) continue;
    ++variants;
    EXPECT_EQ(GetModuleHandleW(name.c_str()) != nullptr, name == backend.file) << entry.path();
  }
  // Every variant the build made: all of them for a release, the tested few otherwise.
  EXPECT_EQ(variants, static_cast<std::size_t>(PURRNOTE_CPU_VARIANT_COUNT));
  EXPECT_TRUE(std::filesystem::exists(backendFolder() / L"ggml-cpu-x64.dll")) << "the baseline";
  EXPECT_EQ(&cpuBackend(), &backend) << "chosen once per process";
}

TEST(GpuBackend, UsedOnlyWithADeviceAndOtherwiseExplained) {
  const GpuBackend& gpu = gpuBackend();
  if (gpu.available) {
    EXPECT_FALSE(gpu.device.empty());
    EXPECT_TRUE(gpu.reason.empty());
  } else {
    EXPECT_TRUE(gpu.device.empty());
    const std::vector<std::string> reasons = {
        "Модуль Vulkan (ggml-vulkan.dll) не найден рядом с программой.",
        "Загрузчик Vulkan (vulkan-1.dll) не установлен.",
        "Не удалось загрузить модуль Vulkan.",
        "Драйвер Vulkan 1.2 не найден.",
        "Видеокарта с поддержкой Vulkan не найдена.",
        "Не удалось запустить Vulkan.",
    };
    EXPECT_NE(std::find(reasons.begin(), reasons.end(), gpu.reason), reasons.end()) << gpu.reason;
  }
  // The Vulkan DLL is built and lies beside the program: without a display Wine offers no
  // Vulkan device, so the backend is loaded and refuses.
  EXPECT_TRUE(std::filesystem::exists(backendFolder() / L"ggml-vulkan.dll"));
  if (testing::runningUnderWine() && !GetEnvironmentVariableW(L"DISPLAY", nullptr, 0)) {
    EXPECT_EQ(gpu.reason, "Драйвер Vulkan 1.2 не найден.");
  }
  EXPECT_EQ(&gpuBackend(), &gpu) << "decided once per process";
}

TEST(GpuBackend, AGpuRequestWithoutADeviceRunsOnTheCpuAndSaysWhy) {
  const testing::ScratchFolder folder;
  const std::filesystem::path model = testing::writeTestModel(folder.path());
  for (const SpeechDevice device : {SpeechDevice::automatic, SpeechDevice::gpu}) {
    const Speech speech(model, device, {});
    if (gpuBackend().available) {
      EXPECT_TRUE(speech.usesGPU());
      EXPECT_EQ(speech.deviceName(), "GPU " + gpuBackend().device);
      continue;
    }
    EXPECT_FALSE(speech.usesGPU());
    EXPECT_EQ(speech.cpuReason(), gpuBackend().reason);
    EXPECT_EQ(speech.deviceName(), "CPU " + cpuBackend().variant);
  }
  const Speech onCpu(model, SpeechDevice::cpu, {});
  EXPECT_EQ(onCpu.cpuReason(), "");
}

}  // namespace
}  // namespace purrnote
