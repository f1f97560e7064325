// The speech engine's entry points, taken from its DLLs once they are loaded by full path from
// the engine's own folder: the program imports nothing of the engine, so Windows never looks
// for it on a search path.
#pragma once

#include <ggml-backend.h>
#include <parakeet.h>
#include <whisper.h>

#include <filesystem>

#include "foundation/handles.h"

namespace purrnote {

#define PURRNOTE_ENGINE_FUNCTIONS(X)          \
  X(ggml_backend_register)                    \
  X(ggml_backend_reg_get_proc_address)        \
  X(ggml_backend_reg_dev_count)               \
  X(ggml_backend_reg_dev_get)                 \
  X(ggml_backend_dev_description)             \
  X(whisper_log_set)                          \
  X(whisper_context_default_params)           \
  X(whisper_init_with_params_no_state)        \
  X(whisper_init_state)                       \
  X(whisper_free_state)                       \
  X(whisper_free)                             \
  X(whisper_token_eot)                        \
  X(whisper_tokenize)                         \
  X(whisper_full_default_params)              \
  X(whisper_full_with_state)                  \
  X(whisper_full_n_segments_from_state)       \
  X(whisper_full_get_segment_t0_from_state)   \
  X(whisper_full_get_segment_t1_from_state)   \
  X(whisper_full_get_segment_text_from_state) \
  X(whisper_full_lang_id_from_state)          \
  X(whisper_lang_str)                         \
  X(whisper_vad_default_context_params)       \
  X(whisper_vad_default_params)               \
  X(whisper_vad_init_with_params)             \
  X(whisper_vad_free)                         \
  X(whisper_vad_detect_speech)                \
  X(whisper_vad_n_probs)                      \
  X(whisper_vad_probs)                        \
  X(whisper_vad_segments_from_samples)        \
  X(whisper_vad_segments_n_segments)          \
  X(whisper_vad_segments_get_segment_t0)      \
  X(whisper_vad_segments_get_segment_t1)      \
  X(whisper_vad_free_segments)                \
  X(parakeet_log_set)                         \
  X(parakeet_context_default_params)          \
  X(parakeet_init_with_params_no_state)       \
  X(parakeet_init_state)                      \
  X(parakeet_free_state)                      \
  X(parakeet_free)                            \
  X(parakeet_full_default_params)             \
  X(parakeet_full_with_state)                 \
  X(parakeet_full_n_segments_from_state)      \
  X(parakeet_full_n_tokens_from_state)        \
  X(parakeet_full_get_token_data_from_state)  \
  X(parakeet_token_to_str)

// One member per entry point, named as the library names it.
struct EngineApi {
#define PURRNOTE_ENGINE_MEMBER(name) decltype(&::name) name = nullptr;
  PURRNOTE_ENGINE_FUNCTIONS(PURRNOTE_ENGINE_MEMBER)
#undef PURRNOTE_ENGINE_MEMBER
};

// Loads ggml-base.dll, ggml.dll, libwhisper.dll and libparakeet.dll from engineFiles() in the order they
// import each other, once per process, and keeps them loaded; fails with "Модуль распознавания повреждён."
// when one is missing, does not load or lacks an entry point.
const EngineApi& engine();

// Loads exactly the named file; its own imports only from its folder and System32, never
// from the current folder or PATH. No error box for a missing import. Null on failure.
Module loadEngineModule(const std::filesystem::path& path);

}  // namespace purrnote
