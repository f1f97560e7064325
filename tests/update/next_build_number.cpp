// The version of the update trial's next build: linked into that program ahead of the storage
// library, it takes the place of the version every other program carries. It is compiled with
// the next version's header (tests/app/CMakeLists.txt), as is that program's version resource.
#include "storage/build.h"

#include "purrnote_version.h"

namespace purrnote {

const unsigned buildNumber = PURRNOTE_BUILD_NUMBER;
const std::string_view applicationVersion = PURRNOTE_VERSION_TEXT;

}  // namespace purrnote
