// whisper.cpp behind the speech engine's library interface.
#include <windows.h>

#include <whisper.h>

#include <algorithm>
#include <limits>
#include <string_view>

#include "transcription/engine_api.h"
#include "transcription/engine_log.h"
#include "transcription/ggml_library.h"
#include "transcription/speech_engine.h"

namespace purrnote {

namespace {

// A GUI process has no console: the library's messages are kept for the log of a failed run.
// The voice detector's running commentary (several lines per chunk) would crowd them out.
void keepLog(ggml_log_level level, const char* text, void*) {
  if (level == GGML_LOG_LEVEL_DEBUG) return;
  if (level == GGML_LOG_LEVEL_INFO && text && std::string_view(text).starts_with("whisper_vad_")) return;
  noteEngineLog(text);
}

class WhisperModel final : public SpeechModel {
 public:
  WhisperModel(whisper_context* context, whisper_state* state) : context_(context), state_(state) {}
  ~WhisperModel() override {
    engine().whisper_free_state(state_);
    engine().whisper_free(context_);
  }
  WhisperModel(const WhisperModel&) = delete;
  WhisperModel& operator=(const WhisperModel&) = delete;

  std::vector<std::int32_t> prompt(const std::vector<std::string>& terms) override {
    return promptTokens(
        terms,
        [this](const std::string& text, std::span<std::int32_t> tokens) {
          return engine().whisper_tokenize(context_, text.c_str(), tokens.data(),
                                           static_cast<int>(tokens.size()));
        },
        engine().whisper_token_eot(context_));
  }

  bool run(std::span<const float> samples, const DecodeRequest& request) override {
    whisper_full_params params = engine().whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
    params.n_threads = request.threads;
    params.no_context = true;
    params.print_special = false;
    params.print_progress = false;
    params.print_realtime = false;
    params.print_timestamps = false;
    params.language = request.language.c_str();
    params.abort_callback = [](void* data) { return (*static_cast<const std::function<bool()>*>(data))(); };
    params.abort_callback_user_data = const_cast<std::function<bool()>*>(&request.abort);
    if (request.progress) {
      params.progress_callback = [](whisper_context*, whisper_state*, int percent, void* data) {
        (*static_cast<const std::function<void(int)>*>(data))(percent);
      };
      params.progress_callback_user_data = const_cast<std::function<void(int)>*>(&request.progress);
    }
    if (!request.promptTokens.empty()) {
      params.prompt_tokens = request.promptTokens.data();
      params.prompt_n_tokens = static_cast<int>(request.promptTokens.size());
      // The glossary applies to every 30 s window, not only the first.
      params.carry_initial_prompt = true;
    }
    if (samples.size() > static_cast<size_t>(std::numeric_limits<int>::max())) return false;
    return engine().whisper_full_with_state(context_, state_, params, samples.data(),
                                            static_cast<int>(samples.size())) == 0;
  }

  std::vector<RecognisedText> recognised() const override {
    std::vector<RecognisedText> result;
    const int count = engine().whisper_full_n_segments_from_state(state_);
    for (int i = 0; i < count; ++i) {
      const char* text = engine().whisper_full_get_segment_text_from_state(state_, i);
      result.push_back({engine().whisper_full_get_segment_t0_from_state(state_, i),
                        engine().whisper_full_get_segment_t1_from_state(state_, i), text ? text : ""});
    }
    return result;
  }

  std::string language() const override {
    const char* code = engine().whisper_lang_str(engine().whisper_full_lang_id_from_state(state_));
    return code ? code : "";
  }

 private:
  whisper_context* context_;
  whisper_state* state_;
};

class WhisperLibrary final : public GgmlLibrary {
 public:
  explicit WhisperLibrary(bool flashAttention) : flashAttention_(flashAttention) {}

  std::string modelLabel() const override { return "Q5"; }

  std::unique_ptr<SpeechModel> load(const std::filesystem::path& path, bool gpu) override {
    return loadWith(path, [&](ModelReader& reader) -> std::unique_ptr<SpeechModel> {
      engine().whisper_log_set(keepLog, nullptr);
      whisper_model_loader loader{&reader, ModelReader::read, ModelReader::eof, ModelReader::close};
      whisper_context_params params = engine().whisper_context_default_params();
      params.use_gpu = gpu;
      params.flash_attn = flashAttention_ && params.flash_attn;
      std::unique_ptr<whisper_context, decltype(&whisper_free)> context(
          engine().whisper_init_with_params_no_state(&loader, params), engine().whisper_free);
      if (!context) return nullptr;
      whisper_state* state = engine().whisper_init_state(context.get());
      if (!state) return nullptr;
      return std::make_unique<WhisperModel>(context.release(), state);
    });
  }

 private:
  bool flashAttention_;
};

}  // namespace

SpeechLibrary& whisperLibrary() {
  static WhisperLibrary library(true);
  return library;
}

std::unique_ptr<SpeechLibrary> whisperLibraryWithoutFlashAttention() {
  return std::make_unique<WhisperLibrary>(false);
}

}  // namespace purrnote
