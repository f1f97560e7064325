// ggml's Vulkan backend really running: under Wine on a virtual display with Mesa's software
// Vulkan device (lavapipe), made visible to ggml for VulkanDevice.* and left hidden (a
// CPU-type device, which ggml skips) for VulkanHidden.*; ctest runs each group in a process
// of its own. Flash attention is off here only: its masked shader crashes lavapipe under Wine.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/failures.h"
#include "tests/support/parakeet_test_model.h"
#include "tests/support/test_model.h"
#include "tests/support/wine.h"
#include "tests/support/wav_fixtures.h"
#include "transcription/diagnostics.h"
#include "transcription/pipeline.h"
#include "transcription/speech_backends.h"

namespace purrnote {
namespace {

using testing::ScratchFolder;

// The real library, whose GPU model fails its nth run: a GPU lost in the middle of a job.
class FailingGpuLibrary final : public SpeechLibrary {
 public:
  FailingGpuLibrary(SpeechLibrary& real, int failingRun) : real_(real), failingRun_(failingRun) {}
  bool gpuAvailable() override { return real_.gpuAvailable(); }
  std::string gpuMissingReason() override { return real_.gpuMissingReason(); }
  std::string deviceName(bool gpu) override { return real_.deviceName(gpu); }
  std::string modelLabel() const override { return real_.modelLabel(); }
  std::unique_ptr<SpeechModel> load(const std::filesystem::path& path, bool gpu) override {
    std::unique_ptr<SpeechModel> model = real_.load(path, gpu);
    if (!model || !gpu) return model;
    return std::make_unique<Model>(std::move(model), *this);
  }

 private:
  class Model final : public SpeechModel {
   public:
    Model(std::unique_ptr<SpeechModel> real, FailingGpuLibrary& library)
        : real_(std::move(real)), library_(library) {}
    std::vector<std::int32_t> prompt(const std::vector<std::string>& terms) override {
      return real_->prompt(terms);
    }
    bool run(std::span<const float> samples, const DecodeRequest& request) override {
      if (++library_.gpuRuns_ == library_.failingRun_) return false;
      return real_->run(samples, request);
    }
    std::vector<RecognisedText> recognised() const override { return real_->recognised(); }

   private:
    std::unique_ptr<SpeechModel> real_;
    FailingGpuLibrary& library_;
  };

  SpeechLibrary& real_;
  int failingRun_;
  int gpuRuns_ = 0;
};

// The pipeline's engine: Speech over a library of the test's choosing.
class LibraryRecognizer final : public Recognizer {
 public:
  LibraryRecognizer(const std::filesystem::path& model, SpeechDevice device, SpeechLibrary& library)
      : speech_(model, device, {}, library) {}
  bool usesGPU() const override { return speech_.usesGPU(); }
  std::string deviceName() const override { return speech_.deviceName(); }
  std::string cpuReason() const override { return speech_.cpuReason(); }
  void decode(std::span<const float> samples, double offset, const std::string& source,
              const std::string& language, const std::function<bool()>& cancel,
              std::vector<Segment>& segments, const std::function<void(int)>& progress,
              const std::function<void(CpuFallback)>& fallback) override {
    speech_.decode(samples, offset, source, language, cancel, segments, progress, fallback);
  }

 private:
  Speech speech_;
};

// Noise over a tone, so that whisper.cpp really runs instead of skipping silence.
std::vector<std::int16_t> sound(double seconds) {
  std::vector<std::int16_t> samples(static_cast<std::size_t>(seconds * 24000));
  unsigned state = 1;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    state = state * 1103515245 + 12345;
    samples[i] = static_cast<std::int16_t>(6000 * std::sin(i * 0.05) + static_cast<int>(state >> 20) - 2048);
  }
  return samples;
}

class Vulkan : public ::testing::Test {
 protected:
  // A file transcribed as a job does, on the given library; the weightless model recognises
  // no words, so the run ends with "Речь не распознана." after every chunk was decoded.
  std::string transcribeFile(double seconds, SpeechDevice device, SpeechLibrary& library) {
    const std::filesystem::path source = folder / L"встреча.wav";
    testing::writeAll(source, testing::wavBytes(1, 24000, sound(seconds)));
    TranscriptionRequest request;
    request.source = source;
    request.modelPath = model;
    request.model = identity;
    request.device = device;
    // Every chunk goes to the engine: the device choice is under test, not what holds speech.
    request.voiceDetection = false;
    request.recognizer = [&library](const std::filesystem::path& path, SpeechDevice chosen,
                                    const std::vector<std::string>&) {
      return std::make_unique<LibraryRecognizer>(path, chosen, library);
    };
    std::optional<TranscriptDraft> draft;
    return testing::failureOf([&] { transcribe(request, metrics, draft); });
  }

  // The diagnostics line the worker would write for this run.
  std::string logged(SpeechDevice requested) const {
    return diagnosticsRecord(SYSTEMTIME{}, requested, std::nullopt, TranscriptionOutcome::failed, metrics);
  }

  ScratchFolder folder;
  std::filesystem::path model = testing::writeTestModel(folder.path());
  ModelIdentity identity = testing::testModelIdentity();
  std::unique_ptr<SpeechLibrary> library = whisperLibraryWithoutFlashAttention();
  TranscriptionMetrics metrics;
};

using VulkanDevice = Vulkan;
using VulkanHidden = Vulkan;

TEST_F(VulkanDevice, ATranscriptionRunsOnTheVulkanDeviceAndSaysSo) {
  const GpuBackend& gpu = gpuBackend();
  ASSERT_TRUE(gpu.available) << gpu.reason;
  EXPECT_NE(gpu.device.find("llvmpipe"), std::string::npos) << gpu.device;
  EXPECT_EQ(transcribeFile(5, SpeechDevice::gpu, *library), "Речь не распознана.");
  EXPECT_STREQ(deviceUsedText(metrics), "gpu");
  EXPECT_EQ(metrics.device, "GPU " + gpu.device);
  EXPECT_EQ(metrics.cpuReason, "");
  EXPECT_TRUE(logged(SpeechDevice::gpu).ends_with(",\"gpu_requested_cpu_used\":false}\n"));
}

TEST_F(VulkanDevice, AGpuFailureInChunkThreeFinishesOnTheCpu) {
  ASSERT_TRUE(gpuBackend().available) << gpuBackend().reason;
  FailingGpuLibrary failing(*library, 3);
  EXPECT_EQ(transcribeFile(70, SpeechDevice::gpu, failing), "Речь не распознана.");
  EXPECT_DOUBLE_EQ(metrics.audioSeconds, 70);
  EXPECT_STREQ(deviceUsedText(metrics), "mixed");
  EXPECT_EQ(metrics.device, "CPU " + cpuBackend().variant);
  EXPECT_EQ(metrics.cpuReason, "Сбой GPU во время распознавания.");
  EXPECT_TRUE(endedOnTheCPU(SpeechDevice::gpu, false, metrics));
  EXPECT_NE(logged(SpeechDevice::automatic).find("\"device_used\":\"mixed\""), std::string::npos);
  EXPECT_TRUE(logged(SpeechDevice::automatic).ends_with(",\"gpu_requested_cpu_used\":true}\n"));
}

TEST_F(VulkanDevice, ParakeetRunsThereAndFallsBackToTheCpuByTheSameRule) {
  ASSERT_TRUE(gpuBackend().available) << gpuBackend().reason;
  model = testing::writeParakeetTestModel(folder.path());
  identity = testing::parakeetTestModelIdentity();
  EXPECT_EQ(transcribeFile(5, SpeechDevice::gpu, parakeetLibrary()), "");
  EXPECT_STREQ(deviceUsedText(metrics), "gpu");

  metrics = {};
  std::filesystem::remove_all(folder / L"Transcripts");
  FailingGpuLibrary failing(parakeetLibrary(), 2);
  EXPECT_EQ(transcribeFile(35, SpeechDevice::gpu, failing), "");
  EXPECT_STREQ(deviceUsedText(metrics), "mixed");
  EXPECT_EQ(metrics.cpuReason, "Сбой GPU во время распознавания.");
}

TEST_F(VulkanHidden, AGpuRequestRunsOnTheCpuAndSaysWhy) {
  const GpuBackend& gpu = gpuBackend();
  EXPECT_FALSE(gpu.available);
  EXPECT_EQ(gpu.reason, "Видеокарта с поддержкой Vulkan не найдена.");
  EXPECT_EQ(transcribeFile(5, SpeechDevice::gpu, *library), "Речь не распознана.");
  EXPECT_STREQ(deviceUsedText(metrics), "cpu");
  EXPECT_EQ(metrics.cpuReason, gpu.reason);
  EXPECT_TRUE(endedOnTheCPU(SpeechDevice::gpu, false, metrics));
  EXPECT_TRUE(logged(SpeechDevice::gpu).ends_with(",\"gpu_requested_cpu_used\":true}\n"));
}

}  // namespace
}  // namespace purrnote
