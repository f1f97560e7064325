// The test configuration's updater stopped at a chosen file operation, for the update trial: with
// "PURRNOTE_TEST_SWAP_STOP" set to N it ends itself, as a kill would, before its (N+1)th change
// to the installation; without it the system's own operations run.
#pragma once

#include "update/swap.h"

namespace purrnote::testing {

SwapFiles& swapFilesOfThisRun();

}  // namespace purrnote::testing
