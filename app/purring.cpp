// Playing and stopping the purring sound with PlaySoundW.
#include "app/purring.h"

#include <mmsystem.h>

#include "app/artwork.h"

namespace purrnote {

bool startPurring(HMODULE module) {
  return PlaySoundW(MAKEINTRESOURCEW(purringResource), module,
                    SND_RESOURCE | SND_LOOP | SND_NODEFAULT | SND_ASYNC);
}

void stopPurring() {
  PlaySoundW(nullptr, nullptr, SND_SYNC);
}

}  // namespace purrnote
