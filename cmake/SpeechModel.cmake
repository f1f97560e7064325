# The speech model this build downloads and accepts, shared by the Windows and the native build.
set(PURRNOTE_MODEL_URL "https://huggingface.co/ggerganov/whisper.cpp/resolve/main/ggml-large-v3-turbo-q5_0.bin"
  CACHE STRING "HTTPS address of the speech model download")
set(PURRNOTE_MODEL_SIZE 574041195 CACHE STRING "Exact size of the speech model in bytes")
set(PURRNOTE_MODEL_SHA256 394221709cd5ad1f40c46e6031ca61bce88931e6e088c188294c6d5a55ffa7e2
  CACHE STRING "SHA-256 of the speech model, 64 lower-case hexadecimal digits")
# The faster Parakeet model, offered beside Turbo only when the release names all three.
set(PURRNOTE_PARAKEET_MODEL_URL "" CACHE STRING "HTTPS address of the Parakeet model download; empty: not offered")
set(PURRNOTE_PARAKEET_MODEL_SIZE 0 CACHE STRING "Exact size of the Parakeet model in bytes")
set(PURRNOTE_PARAKEET_MODEL_SHA256 "" CACHE STRING "SHA-256 of the Parakeet model, 64 lower-case hexadecimal digits")
set(PURRNOTE_MODEL_DEFINITIONS
  "PURRNOTE_MODEL_URL=\"${PURRNOTE_MODEL_URL}\";PURRNOTE_MODEL_SIZE=${PURRNOTE_MODEL_SIZE}ull;PURRNOTE_MODEL_SHA256=\"${PURRNOTE_MODEL_SHA256}\""
  "PURRNOTE_PARAKEET_MODEL_URL=\"${PURRNOTE_PARAKEET_MODEL_URL}\";PURRNOTE_PARAKEET_MODEL_SIZE=${PURRNOTE_PARAKEET_MODEL_SIZE}ull;PURRNOTE_PARAKEET_MODEL_SHA256=\"${PURRNOTE_PARAKEET_MODEL_SHA256}\"")
