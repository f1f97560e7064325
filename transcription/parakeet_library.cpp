// whisper.cpp's parakeet library behind the speech engine's library interface: no prompt, the
// language found by the model itself, segments built from its timed tokens.
#include <windows.h>

#include <parakeet.h>

#include <algorithm>
#include <limits>

#include "transcription/engine_api.h"
#include "transcription/engine_log.h"
#include "transcription/ggml_library.h"
#include "transcription/speech_engine.h"
#include "transcription/token_segments.h"

namespace purrnote {

namespace {

// The library's messages are kept for the log of a failed run, as whisper.cpp's are.
void keepLog(ggml_log_level level, const char* text, void*) {
  if (level != GGML_LOG_LEVEL_DEBUG) noteEngineLog(text);
}

// What the progress callbacks get through their void pointer. It refers to the caller's request
// and lives on run()'s stack, so it is valid only during that call.
struct RunCallbacks {
  const DecodeRequest& request;
  std::size_t samples;
};

// Owns one context and one state, both non-null. Each run() leaves its result in the state, and
// recognised() reads it from there.
class ParakeetModel final : public SpeechModel {
 public:
  ParakeetModel(parakeet_context* context, parakeet_state* state) : context_(context), state_(state) {}
  ~ParakeetModel() override {
    // The state was made from the context, so it goes first.
    engine().parakeet_free_state(state_);
    engine().parakeet_free(context_);
  }
  ParakeetModel(const ParakeetModel&) = delete;
  ParakeetModel& operator=(const ParakeetModel&) = delete;

  // The model has no prompt: the glossary cannot steer it.
  std::vector<std::int32_t> prompt(const std::vector<std::string>&) override { return {}; }

  bool run(std::span<const float> samples, const DecodeRequest& request) override {
    // The library takes the count as an int; a longer input would overflow the cast below. At
    // 16000 Hz the limit is about 37 hours.
    if (samples.size() > static_cast<size_t>(std::numeric_limits<int>::max())) return false;
    parakeet_full_params params = engine().parakeet_full_default_params(PARAKEET_SAMPLING_GREEDY);
    params.n_threads = request.threads;
    params.no_context = true;
    // The library takes a plain function pointer, so the std::function travels as user data. It is
    // called without a check, so request.abort must be set, while request.progress may be empty.
    params.abort_callback = [](void* data) { return (*static_cast<const std::function<bool()>*>(data))(); };
    params.abort_callback_user_data = const_cast<std::function<bool()>*>(&request.abort);
    RunCallbacks callbacks{request, samples.size()};
    if (request.progress) {
      params.progress_callback = [](parakeet_context*, parakeet_state*, int percent, void* data) {
        static_cast<RunCallbacks*>(data)->request.progress(percent);
      };
      params.progress_callback_user_data = &callbacks;
      // The library reports only the encoder's start and end; the decoder's way through the
      // audio fills in between.
      params.new_token_callback = [](parakeet_context*, parakeet_state*, const parakeet_token_data* token,
                                     void* data) {
        const auto& run = *static_cast<RunCallbacks*>(data);
        // Token times count hops, so the product is a position in samples. With a hop of 160, t1 =
        // 500 is sample 80000, which is 50 percent of 160000. The cap keeps a token ending past
        // the audio at 100. Both callbacks feed the same progress function, and nothing here keeps
        // its values rising.
        const double reached = static_cast<double>(token->t1) * PARAKEET_HOP_LENGTH;
        run.request.progress(
            static_cast<int>(std::min(reached / static_cast<double>(run.samples), 1.0) * 100));
      };
      params.new_token_callback_user_data = &callbacks;
    }
    // Zero means success; any other result becomes false.
    return engine().parakeet_full_with_state(context_, state_, params, samples.data(),
                                             static_cast<int>(samples.size())) == 0;
  }

  // Puts the tokens of all the library's segments into one list, dropping its segment borders;
  // tokenSegments() builds the segments anew from the times and word starts.
  std::vector<RecognisedText> recognised() const override {
    std::vector<TimedToken> tokens;
    const int segments = engine().parakeet_full_n_segments_from_state(state_);
    for (int segment = 0; segment < segments; ++segment) {
      const int count = engine().parakeet_full_n_tokens_from_state(state_, segment);
      for (int i = 0; i < count; ++i) {
        const parakeet_token_data token =
            engine().parakeet_full_get_token_data_from_state(state_, segment, i);
        const char* piece = engine().parakeet_token_to_str(context_, token.id);
        // A token without text becomes an empty piece but keeps its times and word-start mark.
        tokens.push_back({piece ? piece : "", token.t0, token.t1, token.is_word_start});
      }
    }
    return tokenSegments(tokens);
  }

 private:
  parakeet_context* context_;
  parakeet_state* state_;
};

class ParakeetLibrary final : public GgmlLibrary {
 public:
  // Completes loadWith()'s message: "Не удалось открыть модель Parakeet."
  std::string modelLabel() const override { return "Parakeet"; }

  std::unique_ptr<SpeechModel> load(const std::filesystem::path& path, bool gpu) override {
    return loadWith(path, [&](ModelReader& reader) -> std::unique_ptr<SpeechModel> {
      // Set before the context is made, so that messages about a failed load are kept too.
      engine().parakeet_log_set(keepLog, nullptr);
      // ModelReader::close does nothing, because the file handle belongs to loadWith().
      parakeet_model_loader loader{&reader, ModelReader::read, ModelReader::eof, ModelReader::close};
      parakeet_context_params params = engine().parakeet_context_default_params();
      params.use_gpu = gpu;
      // Frees the context when no state can be made for it.
      std::unique_ptr<parakeet_context, decltype(&parakeet_free)> context(
          engine().parakeet_init_with_params_no_state(&loader, params), engine().parakeet_free);
      if (!context) return nullptr;
      parakeet_state* state = engine().parakeet_init_state(context.get());
      if (!state) return nullptr;
      return std::make_unique<ParakeetModel>(context.release(), state);
    });
  }
};

}  // namespace

// One instance, built on the first call and shared by all callers until the process ends.
SpeechLibrary& parakeetLibrary() {
  static ParakeetLibrary library;
  return library;
}

}  // namespace purrnote
