// The one table of file calls that moves use.
#include "library/move_calls.h"

namespace purrnote {

MoveCalls& moveCalls() {
  static MoveCalls calls;
  return calls;
}

}  // namespace purrnote
