// The owner of WinHTTP sessions, connections and requests.
#pragma once

#include <windows.h>
#include <winhttp.h>

#include "foundation/handles.h"

namespace purrnote {

struct InternetTraits {
  using Handle = HINTERNET;
  static Handle invalid() { return nullptr; }
  static bool valid(Handle handle) { return handle != nullptr; }
  static void close(Handle handle) { WinHttpCloseHandle(handle); }
};
using Internet = ScopedHandle<InternetTraits>;

}  // namespace purrnote
