// What the desktop runs of the end-to-end tests add to the panel: PC sound from the test sound
// server's speaker monitor (Wine 8 has no loopback capture) and a message-only window
// "PurrnoteStatusProbe" that answers WM_GETTEXT with the panel's status line ("PurrnoteModelCardProbe":
// the line under the model card; "PurrnoteTranscriptPackageProbe": the package the transcript
// window shows, empty for none).
#pragma once

#include <windows.h>

#include <memory>

#include "app/panel/app.h"

namespace purrnote::testing {

// A capture thread body: the microphone as configured, PC sound from "Monitor of CI-Speakers".
void captureWithMonitor(Capture& capture, std::shared_ptr<Recording> recording, CaptureSink sink);

// Creates the status and model-card probes for the App; call once the panel is shown.
void installStatusProbe(HINSTANCE instance, App& app);

// The App the probe reads; cleared when the desktop run has ended.
void forgetStatusProbe();

}  // namespace purrnote::testing
