// The purring test sound that gives the PC-sound check something to hear.
#pragma once

#include <windows.h>

namespace purrnote {

// Starts the looping purr from the executable's WAVE resource; false when it cannot play.
bool startPurring(HMODULE module);

// Stops any sound this process plays.
void stopPurring();

}  // namespace purrnote
