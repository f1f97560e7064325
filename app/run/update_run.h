// The update's run modes: the unattended ones that end before any window ("--verify-update",
// "--install-update-test", "--apply-update"), and how a desktop run takes part in an update
// (an isolated trial, "--finish-update", "--cleanup-update").
#pragma once

#include <filesystem>
#include <optional>

#include "app/run/arguments.h"
#include "update/swap.h"

namespace purrnote {

struct UpdateStart {
  bool trial = false;  // an isolated update trial: its own mutex, no message boxes, no loop
  bool finish = false;
  bool cleanup = false;
  std::filesystem::path stage;  // of "--finish-update" or "--cleanup-update"
};

// The exit code of an unattended update mode, or nothing when the arguments name none. The
// updater changes the installation through `files`.
std::optional<int> runUnattendedUpdate(const Args& args, bool trial, SwapFiles& files = systemSwapFiles());

UpdateStart updateStart(const Args& args, bool trial);

// A start-up failure: a message box for a person, the debugger's output for unattended runs.
void reportStartupError(const std::exception& error, bool unattended);

}  // namespace purrnote
