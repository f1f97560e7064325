// The identity of the speech model this build accepts; its size and digest come from the build.
#include "storage/model.h"

namespace purrnote {

const ModelIdentity speechModel{
    "ggml-large-v3-turbo-q5_0", L"ggml-large-v3-turbo-q5_0.bin",      PURRNOTE_MODEL_SIZE,
    PURRNOTE_MODEL_SHA256,      "Whisper Large V3 Turbo Q5 · 574 МБ",
};

}  // namespace purrnote
