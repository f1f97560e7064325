/*
 * Loads one model on the GPU or the CPU and runs sound chunks through it, moving to the CPU for
 * good once a GPU run fails. The constructor and decode() both obtain the model through load(),
 * and context_ being null is the sign that no load succeeded. decode() trims and pads the chunk,
 * calls run(), repeats it after a fallback, then shifts the recognised segments to source time.
 */
#include "transcription/speech.h"

#include <algorithm>
#include <thread>
#include <utility>

#include "foundation/errors.h"

namespace purrnote {

namespace {

bool isSet(const std::function<bool()>& cancel) {
  return cancel && cancel();
}

}  // namespace

Speech::Speech(const std::filesystem::path& modelPath, SpeechDevice device, std::vector<std::string> terms)
    : Speech(modelPath, device, std::move(terms), whisperLibrary()) {}

Speech::Speech(const std::filesystem::path& modelPath, SpeechDevice device, std::vector<std::string> terms,
               SpeechLibrary& library)
    : library_(library),
      modelPath_(modelPath),
      terms_(std::move(terms)),
      threads_(speechThreads(std::thread::hardware_concurrency())) {
  if (device != SpeechDevice::cpu) {
    if (library_.gpuAvailable()) {
      // Any GPU trouble, including an unreadable file, gets a second chance on the CPU.
      try {
        load(true);
      } catch (const std::exception&) {
      }
      if (!context_) cpuReason_ = "Модель не загрузилась на GPU.";
    } else {
      cpuReason_ = library_.gpuMissingReason();
    }
  }
  // Reached with no context when the CPU was chosen, no GPU exists or the GPU load failed. An
  // exception from this attempt propagates, unlike one from the GPU attempt.
  if (!context_) load(false);
  if (!context_) fail("Не удалось загрузить модель " + library_.modelLabel() + ".");
}

bool Speech::usesGPU() const {
  return context_ && context_->gpu;
}

std::string Speech::deviceName() const {
  return library_.deviceName(usesGPU());
}

void Speech::load(bool gpu) {
  std::unique_ptr<SpeechModel> model = library_.load(modelPath_, gpu);
  if (!model) return;
  auto context = std::make_unique<Context>();
  context->gpu = gpu;
  context->promptTokens = model->prompt(terms_);
  context->model = std::move(model);
  // Assigned last, so a null model or a throw above leaves context_ as it was.
  context_ = std::move(context);
}

bool Speech::run(std::span<const float> sound, const std::string& language,
                 const std::function<bool()>& cancel, const std::function<void(int)>& progress) {
  DecodeRequest request;
  request.language = language.empty() ? "auto" : language;
  request.threads = threads_;
  request.promptTokens = context_->promptTokens;
  request.abort = [&] { return isSet(cancel); };
  // whisper.cpp counts in 30 s windows, so a shorter chunk reports far beyond 100.
  if (progress) request.progress = [&](int percent) { progress(std::clamp(percent, 0, 100)); };
  try {
    return context_->model->run(sound, request);
  } catch (const std::exception&) {
    // A GPU failure is handled by the fallback and a cancelled run by the caller; the
    // library's own (English) text never reaches the user.
    if (!context_->gpu && !isSet(cancel)) fail("Ошибка распознавания речи.");
    return false;
  }
}

void Speech::decode(std::span<const float> samples, double offset, const std::string& source,
                    const std::string& language, const std::function<bool()>& cancel,
                    std::vector<Segment>& segments, const std::function<void(int)>& progress,
                    const std::function<void(CpuFallback)>& fallback) {
  // Cleared first, so a silent or cancelled chunk does not report the previous chunk's language.
  language_.clear();
  const std::optional<SoundSpan> span = soundSpan(samples);
  if (!span || isSet(cancel)) return;
  const std::vector<float> sound = paddedSound(samples, *span);

  bool succeeded = run(sound, language, cancel, progress);
  // Tested before the result: a cancelled run may also return false, and would otherwise be taken
  // for a GPU failure and reload the model.
  if (isSet(cancel)) return;
  if (!succeeded) {
    if (!context_->gpu) fail("Ошибка распознавания речи.");
    cpuReason_ = "Сбой GPU во время распознавания.";
    if (fallback) fallback(CpuFallback::switching);
    if (progress) progress(0);
    // Frees the GPU model before the CPU one is loaded; it also makes the null test below
    // meaningful, since load() keeps the old context when it gets no model.
    context_.reset();
    load(false);
    if (!context_) fail("Не удалось загрузить модель " + library_.modelLabel() + " на CPU.");
    if (isSet(cancel)) return;
    if (fallback) fallback(CpuFallback::decodingAgain);
    succeeded = run(sound, language, cancel, progress);
    if (isSet(cancel)) return;
    if (!succeeded) fail("Ошибка распознавания речи.");
  }
  language_ = context_->model->language();

  // With offset 60, start 8000 and count 32000, base is 60.5 s and limit 62.5 s. The count
  // excludes the padding, so segments cannot extend into the added zeros.
  const double base = offset + static_cast<double>(span->start) / speechRate;
  const double limit = base + static_cast<double>(span->count) / speechRate;
  collectSegments(context_->model->recognised(), base, limit, source, segments);
}

}  // namespace purrnote
