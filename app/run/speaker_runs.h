// The two speaker run modes: the background speaker worker the panel starts, and the speaker
// engine's self-check.
#pragma once

#include "app/run/arguments.h"
#include "speakers/engine_package.h"

namespace purrnote {

// "--speaker-worker AUDIO native|import APPDATA SHA256": 0 when the speaker file exists
// afterwards, 1 on any failure, with no output of any kind.
bool speakerWorkerMode(const Args& args);
int runSpeakerWorker(const Args& args, const SpeakerPackage& table = shippedSpeakerPackage);

// "--self-test-speakers PACKAGE APPDATA WAV": 0 when the package installs and its engine finds
// voices in the WAV; otherwise the sentence on standard error and 1.
bool speakerSelfCheckMode(const Args& args);
int runSpeakerSelfCheck(const Args& args);

}  // namespace purrnote
