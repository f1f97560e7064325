// The number of the update trial's next build: linked into that program ahead of the storage
// library, it takes the place of the number every other program carries.
#include "storage/build.h"

namespace purrnote {

const unsigned buildNumber = sourcesBuildNumber + 1;

}  // namespace purrnote
