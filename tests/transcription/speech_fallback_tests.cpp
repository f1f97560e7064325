// The engine's device choice, fallback and cancellation rules against a scripted library.
#include <gtest/gtest.h>

#include <stdexcept>

#include "transcription/speech.h"

namespace purrnote {
namespace {

struct Call {
  bool gpu = false;
  std::size_t samples = 0;
  bool operator==(const Call&) const = default;
};

// A library whose loads and runs succeed, fail or throw as the test says.
class FakeLibrary final : public SpeechLibrary {
 public:
  enum class Outcome { succeed, fail, nothing, raise };

  bool gpu = true;
  std::function<Outcome(bool gpu)> loadOutcome = [](bool) { return Outcome::succeed; };
  // run is numbered from 1 over the whole life of the library.
  std::function<Outcome(bool gpu, int run, const DecodeRequest&)> runOutcome =
      [](bool, int, const DecodeRequest&) { return Outcome::succeed; };
  std::vector<RecognisedText> output = {{0, 100, "мяу"}};
  std::string heard = "ru";  // what a run asked to find the language finds

  int gpuQueries = 0;
  std::vector<bool> loads;
  std::vector<Call> runs;
  std::vector<float> lastSamples;

  bool gpuAvailable() override {
    ++gpuQueries;
    return gpu;
  }
  std::string gpuMissingReason() override { return "Нет GPU."; }
  std::string deviceName(bool onGpu) override { return onGpu ? "GPU fake" : "CPU fake"; }
  std::string modelLabel() const override { return "Q5"; }

  std::unique_ptr<SpeechModel> load(const std::filesystem::path&, bool onGpu) override {
    loads.push_back(onGpu);
    switch (loadOutcome(onGpu)) {
      case Outcome::raise: throw std::runtime_error("Не удалось открыть модель Q5.");
      case Outcome::nothing:
      case Outcome::fail: return nullptr;
      case Outcome::succeed: break;
    }
    return std::make_unique<Model>(*this, onGpu);
  }

 private:
  class Model final : public SpeechModel {
   public:
    Model(FakeLibrary& library, bool gpu) : library_(library), gpu_(gpu) {}
    // One token per byte of " term" and ", term", as the byte vocabulary gives.
    std::vector<std::int32_t> prompt(const std::vector<std::string>& terms) override {
      return promptTokens(
          terms,
          [](const std::string& text, std::span<std::int32_t> tokens) {
            const int count = static_cast<int>(text.size());
            for (int i = 0; i < count; ++i) tokens[static_cast<std::size_t>(i)] = 1;
            return count;
          },
          1000);
    }
    bool run(std::span<const float> samples, const DecodeRequest& request) override {
      library_.runs.push_back({gpu_, samples.size()});
      library_.lastSamples.assign(samples.begin(), samples.end());
      language_ = request.language == "auto" ? library_.heard : request.language;
      switch (library_.runOutcome(gpu_, static_cast<int>(library_.runs.size()), request)) {
        case Outcome::raise: throw std::runtime_error("backend failure");
        case Outcome::fail: return false;
        case Outcome::nothing:
        case Outcome::succeed: break;
      }
      if (request.progress) request.progress(250);  // what the library says for a short chunk
      return true;
    }
    std::vector<RecognisedText> recognised() const override { return library_.output; }
    std::string language() const override { return language_; }

   private:
    FakeLibrary& library_;
    bool gpu_;
    std::string language_;
  };
};

using Outcome = FakeLibrary::Outcome;

std::vector<float> tone(std::size_t count) {
  return std::vector<float>(count, 0.5f);
}

std::string failureOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return {};
}

TEST(SpeechDevices, LoadsOnTheGpuOnlyWhenAskedAndAvailable) {
  struct Row {
    const char* name;
    SpeechDevice device;
    bool gpuPresent;
    Outcome gpuLoad;
    std::vector<bool> loads;
    bool usesGpu;
    std::string cpuReason;
  };
  const std::vector<Row> rows = {
      {"cpu never looks for a GPU", SpeechDevice::cpu, true, Outcome::succeed, {false}, false, ""},
      {"auto with a GPU", SpeechDevice::automatic, true, Outcome::succeed, {true}, true, ""},
      {"gpu with a GPU", SpeechDevice::gpu, true, Outcome::succeed, {true}, true, ""},
      {"gpu without a Vulkan device", SpeechDevice::gpu, false, Outcome::succeed, {false}, false, "Нет GPU."},
      {"gpu context not created",
       SpeechDevice::gpu,
       true,
       Outcome::nothing,
       {true, false},
       false,
       "Модель не загрузилась на GPU."},
      {"gpu load throws",
       SpeechDevice::automatic,
       true,
       Outcome::raise,
       {true, false},
       false,
       "Модель не загрузилась на GPU."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakeLibrary library;
    library.gpu = row.gpuPresent;
    library.loadOutcome = [&](bool gpu) { return gpu ? row.gpuLoad : Outcome::succeed; };
    const Speech speech(L"model.bin", row.device, {}, library);
    EXPECT_EQ(library.loads, row.loads);
    EXPECT_EQ(speech.usesGPU(), row.usesGpu);
    EXPECT_EQ(speech.deviceName(), row.usesGpu ? "GPU fake" : "CPU fake");
    EXPECT_EQ(speech.cpuReason(), row.cpuReason);
    EXPECT_EQ(library.gpuQueries, row.device == SpeechDevice::cpu ? 0 : 1);
  }
}

TEST(SpeechDevices, FailsWhenNoContextCanBeCreatedAnywhere) {
  for (const SpeechDevice device : {SpeechDevice::cpu, SpeechDevice::gpu}) {
    SCOPED_TRACE(static_cast<int>(device));
    FakeLibrary library;
    library.loadOutcome = [](bool) { return Outcome::nothing; };
    EXPECT_EQ(failureOf([&] { Speech(L"model.bin", device, {}, library); }),
              "Не удалось загрузить модель Q5.");
  }
  FakeLibrary unreadable;
  unreadable.loadOutcome = [](bool) { return Outcome::raise; };
  EXPECT_EQ(failureOf([&] { Speech(L"model.bin", SpeechDevice::gpu, {}, unreadable); }),
            "Не удалось открыть модель Q5.");
}

TEST(SpeechDecode, SilenceNeverReachesTheLibrary) {
  FakeLibrary library;
  Speech speech(L"model.bin", SpeechDevice::cpu, {}, library);
  std::vector<Segment> segments;
  std::vector<float> silence(16000 * 28, 0.0f);
  silence[5000] = 5e-5f;
  speech.decode(silence, 0, "mono", "ru", nullptr, segments, nullptr, nullptr);
  speech.decode({}, 0, "mono", "ru", nullptr, segments, nullptr, nullptr);
  EXPECT_TRUE(library.runs.empty());
  EXPECT_TRUE(segments.empty());
}

TEST(SpeechDecode, ShortSoundIsPaddedAndItsSegmentsEndWithTheRealAudio) {
  FakeLibrary library;
  library.output = {{0, 100, " мяу "}};  // the library claims a whole second
  Speech speech(L"model.bin", SpeechDevice::cpu, {}, library);
  std::vector<float> samples(48000, 0.0f);
  std::fill(samples.begin() + 16000, samples.begin() + 20800, 0.3f);  // 0.3 s at 1.0 s

  std::vector<Segment> segments;
  speech.decode(samples, 28.0, "microphone", "", nullptr, segments, nullptr, nullptr);

  ASSERT_EQ(library.runs.size(), 1u);
  EXPECT_EQ(library.runs[0].samples, 16000u);
  EXPECT_EQ(library.lastSamples[1599], 0.0f);
  EXPECT_EQ(library.lastSamples[1600], 0.3f);
  EXPECT_EQ(library.lastSamples[15999], 0.0f);
  ASSERT_EQ(segments.size(), 1u);
  EXPECT_DOUBLE_EQ(segments[0].start, 28.9);
  EXPECT_DOUBLE_EQ(segments[0].end, 28.9 + 0.5);  // 0.3 s of sound and two margins
  EXPECT_EQ(segments[0].text, "мяу");
  EXPECT_EQ(segments[0].source, "microphone");
}

TEST(SpeechDecode, PassesLanguageThreadsAndPromptToTheLibrary) {
  FakeLibrary library;
  std::vector<DecodeRequest> requests;
  library.runOutcome = [&](bool, int, const DecodeRequest& request) {
    requests.push_back(request);
    return Outcome::succeed;
  };
  Speech speech(L"model.bin", SpeechDevice::cpu, {"ab", "c"}, library);
  std::vector<Segment> segments;
  speech.decode(tone(16000), 0, "mono", "", nullptr, segments, nullptr, nullptr);
  speech.decode(tone(16000), 0, "mono", "en", nullptr, segments, nullptr, nullptr);

  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].language, "auto");
  EXPECT_EQ(requests[1].language, "en");
  EXPECT_GE(requests[0].threads, 1);
  EXPECT_LE(requests[0].threads, 8);
  // " ab" and ", c" with the fake's one token per byte.
  EXPECT_EQ(requests[0].promptTokens.size(), 6u);
  EXPECT_FALSE(requests[0].progress);
}

TEST(SpeechDecode, TellsTheLanguageOfItsLastRun) {
  FakeLibrary library;
  library.runOutcome = [&](bool gpu, int run, const DecodeRequest&) {
    return gpu && run == 3 ? Outcome::fail : Outcome::succeed;
  };
  Speech speech(L"model.bin", SpeechDevice::gpu, {}, library);
  std::vector<Segment> segments;
  speech.decode(tone(16000), 0, "mono", "", nullptr, segments, nullptr, nullptr);
  EXPECT_EQ(speech.language(), "ru") << "found by the model";
  speech.decode(tone(16000), 0, "mono", "en", nullptr, segments, nullptr, nullptr);
  EXPECT_EQ(speech.language(), "en");
  speech.decode(std::vector<float>(16000, 0.0f), 0, "mono", "", nullptr, segments, nullptr, nullptr);
  EXPECT_EQ(speech.language(), "") << "silence never reached the model";
  library.heard = "de";
  speech.decode(tone(16000), 0, "mono", "", nullptr, segments, nullptr, nullptr);
  EXPECT_FALSE(speech.usesGPU());
  EXPECT_EQ(speech.language(), "de") << "the run repeated on the CPU tells";
}

TEST(SpeechDecode, GpuFailureMidRunSwitchesToTheCpuForGood) {
  for (const Outcome failure : {Outcome::fail, Outcome::raise}) {
    SCOPED_TRACE(failure == Outcome::fail ? "library reports failure" : "library throws");
    FakeLibrary library;
    library.runOutcome = [&](bool gpu, int run, const DecodeRequest&) {
      return gpu && run == 3 ? failure : Outcome::succeed;
    };
    Speech speech(L"model.bin", SpeechDevice::gpu, {}, library);
    std::vector<std::string> events;
    const auto progress = [&](int percent) { events.push_back("progress " + std::to_string(percent)); };
    const auto fallback = [&](CpuFallback step) {
      events.push_back("fallback " + std::to_string(static_cast<int>(step)));
    };

    std::vector<Segment> segments;
    for (int chunk = 0; chunk < 5; ++chunk) {
      if (chunk == 2) events.push_back("chunk 3");
      speech.decode(tone(16000), chunk * 28.0, "mono", "ru", nullptr, segments, progress, fallback);
    }

    EXPECT_EQ(library.loads, (std::vector<bool>{true, false}));
    EXPECT_EQ(
        library.runs,
        (std::vector<Call>{
            {true, 16000}, {true, 16000}, {true, 16000}, {false, 16000}, {false, 16000}, {false, 16000}}));
    const std::vector<std::string> chunkThree(events.begin() + 2, events.begin() + 7);
    // The library's 250 % is reported as 100 %.
    EXPECT_EQ(chunkThree, (std::vector<std::string>{"chunk 3", "fallback 0", "progress 0", "fallback 1",
                                                    "progress 100"}));
    EXPECT_FALSE(speech.usesGPU());
    EXPECT_EQ(speech.cpuReason(), "Сбой GPU во время распознавания.");
    EXPECT_EQ(segments.size(), 5u);
  }
}

TEST(SpeechDecode, FailuresThatCannotFallBackAreReported) {
  struct Row {
    const char* name;
    SpeechDevice device;
    std::function<Outcome(bool)> load;
    std::function<Outcome(bool, int, const DecodeRequest&)> run;
    std::string message;
  };
  const auto failOnCpu = [](bool gpu, int, const DecodeRequest&) {
    return gpu ? Outcome::succeed : Outcome::fail;
  };
  const auto throwOnCpu = [](bool gpu, int, const DecodeRequest&) {
    return gpu ? Outcome::succeed : Outcome::raise;
  };
  const auto failAlways = [](bool, int, const DecodeRequest&) { return Outcome::fail; };
  const auto loadOnce = [loaded = std::make_shared<int>(0)](bool) {
    return (*loaded)++ == 0 ? Outcome::succeed : Outcome::nothing;
  };
  const std::vector<Row> rows = {
      {"cpu run fails", SpeechDevice::cpu, [](bool) { return Outcome::succeed; }, failOnCpu,
       "Ошибка распознавания речи."},
      {"cpu run throws", SpeechDevice::cpu, [](bool) { return Outcome::succeed; }, throwOnCpu,
       "Ошибка распознавания речи."},
      {"cpu run fails after the fallback", SpeechDevice::gpu, [](bool) { return Outcome::succeed; },
       failAlways, "Ошибка распознавания речи."},
      {"no cpu context after the gpu failed", SpeechDevice::gpu, loadOnce, failAlways,
       "Не удалось загрузить модель Q5 на CPU."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakeLibrary library;
    library.loadOutcome = row.load;
    library.runOutcome = row.run;
    Speech speech(L"model.bin", row.device, {}, library);
    std::vector<Segment> segments;
    EXPECT_EQ(
        failureOf([&] { speech.decode(tone(16000), 0, "mono", "ru", nullptr, segments, nullptr, nullptr); }),
        row.message);
    EXPECT_TRUE(segments.empty());
  }
}

TEST(SpeechDecode, CancelEndsQuietlyWithoutSegmentsOrFallback) {
  struct Row {
    const char* name;
    SpeechDevice device;
    Outcome run;
    int cancelFromQuery;  // cancel reads true from this query on (1 = the first)
    std::size_t runs;
  };
  const std::vector<Row> rows = {
      {"cancelled before the run", SpeechDevice::cpu, Outcome::succeed, 1, 0},
      {"cancelled during a cpu run that fails", SpeechDevice::cpu, Outcome::fail, 2, 1},
      {"cancelled during a cpu run that throws", SpeechDevice::cpu, Outcome::raise, 2, 1},
      {"cancelled during a gpu run that fails", SpeechDevice::gpu, Outcome::fail, 2, 1},
      {"cancelled after a successful run", SpeechDevice::cpu, Outcome::succeed, 2, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakeLibrary library;
    library.runOutcome = [&](bool, int, const DecodeRequest& request) {
      request.abort();  // the library asks while it works
      return row.run;
    };
    Speech speech(L"model.bin", row.device, {}, library);
    int queries = 0;
    const auto cancel = [&] { return ++queries >= row.cancelFromQuery; };
    int fallbacks = 0;
    std::vector<Segment> segments;
    speech.decode(tone(16000), 0, "mono", "ru", cancel, segments, nullptr, [&](CpuFallback) { ++fallbacks; });
    EXPECT_EQ(library.runs.size(), row.runs);
    EXPECT_TRUE(segments.empty());
    EXPECT_EQ(fallbacks, 0);
    EXPECT_EQ(library.loads.size(), 1u);
  }
}

TEST(SpeechDecode, CancelDuringTheCpuReloadSkipsTheSecondRun) {
  FakeLibrary library;
  bool cancelled = false;
  library.runOutcome = [](bool gpu, int, const DecodeRequest&) {
    return gpu ? Outcome::fail : Outcome::succeed;
  };
  library.loadOutcome = [&](bool gpu) {
    if (!gpu && library.loads.size() > 1) cancelled = true;
    return Outcome::succeed;
  };
  Speech speech(L"model.bin", SpeechDevice::gpu, {}, library);
  std::vector<int> fallbacks;
  std::vector<Segment> segments;
  speech.decode(
      tone(16000), 0, "mono", "ru", [&] { return cancelled; }, segments, nullptr,
      [&](CpuFallback step) { fallbacks.push_back(static_cast<int>(step)); });
  EXPECT_EQ(fallbacks, std::vector<int>{0});
  EXPECT_EQ(library.runs.size(), 1u);
  EXPECT_TRUE(segments.empty());
  EXPECT_FALSE(speech.usesGPU());
}

}  // namespace
}  // namespace purrnote
