// The build number of every program that does not carry one of its own. Nothing else may live
// in this file: the linker takes it from the library only for a program that needs the number.
#include "storage/build.h"

namespace purrnote {

const unsigned buildNumber = sourcesBuildNumber;

}  // namespace purrnote
