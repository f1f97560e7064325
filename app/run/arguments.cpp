// The command line split once into arguments.
#include "app/run/arguments.h"

#include <shellapi.h>

namespace purrnote {

Args::Args() : vector_(CommandLineToArgvW(GetCommandLineW(), &count_)) {
  if (!vector_) count_ = 0;
}

Args::~Args() {
  LocalFree(vector_);
}

}  // namespace purrnote
