// The panel's built-in self-checks: the queue and its work row, the cat's artwork, the transcript
// window's navigation and the recent list, each through the code the desktop run uses.
#pragma once

#include <filesystem>

#include "app/panel/app.h"

namespace purrnote {

// Each check fails with one Russian sentence naming what did not hold.

// Queuing, duplicates, a recording being moved, row states and the end of a job, on the App's
// own queue with recognition switched off so that nothing starts. Leaves the queue empty.
void checkRecordingQueue(App& app);

// The running job's controls: pause and cancel in its recent row, or a row of its own.
void checkWorkRow(App& app);

// The pictures loaded from the executable and the frames the cat shows.
void checkCatArtwork(const App& app);

// Time-code links, the spans playing at a time, the clock and the slider of the transcript window.
void checkTranscriptNavigation();

// The recent list in the (never shown) panel over two destinations made inside `folder`, or in
// the temporary folder when it is empty: listing, row buttons, sorting and a changed title.
// What it creates is removed afterwards.
void checkRecordingHistory(App& app, const std::filesystem::path& folder);

}  // namespace purrnote
