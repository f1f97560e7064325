// Reading a model file through our own handle for the speech libraries' loaders: their own
// file loaders pass the path to the narrow C runtime under mingw, which cannot open Cyrillic
// profile paths.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstddef>

namespace purrnote {

struct ModelReader {
  HANDLE file = INVALID_HANDLE_VALUE;
  bool ended = false;

  static size_t read(void* context, void* output, size_t size) {
    auto& reader = *static_cast<ModelReader*>(context);
    auto* bytes = static_cast<char*>(output);
    size_t done = 0;
    while (done < size) {
      const DWORD wanted = static_cast<DWORD>(std::min<size_t>(size - done, 1u << 30));
      DWORD got = 0;
      if (!ReadFile(reader.file, bytes + done, wanted, &got, nullptr) || got == 0) {
        reader.ended = true;
        break;
      }
      done += got;
    }
    return done;
  }
  static bool eof(void* context) { return static_cast<ModelReader*>(context)->ended; }
  static void close(void*) {}
};

}  // namespace purrnote
