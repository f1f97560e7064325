// The version of every program that does not carry one of its own. Nothing else may live in
// this file: the linker takes it from the library only for a program that needs the version.
#include "storage/build.h"

#include "purrnote_version.h"

namespace purrnote {

const unsigned buildNumber = PURRNOTE_BUILD_NUMBER;
const std::string_view applicationVersion = PURRNOTE_VERSION_TEXT;

}  // namespace purrnote
