// Replacing the installed Purrnote.exe with a verified package: the stage beside it, the updater
// process and its swap, the new build's confirmation, the rollback, and the clean-up of what
// interrupted updates leave behind.
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "foundation/handles.h"
#include "update/swap.h"
#include "update/update_target.h"

namespace purrnote {

inline constexpr wchar_t stagePrefix[] = L".purrnote-update-";

// A package file chosen by the user; a downloaded package of the given target.
void startUpdate(const std::filesystem::path& package);
void startUpdate(std::string_view bytes, const UpdateTarget& target);
// Stages verified bytes beside the installed executable and starts the updater.
void stageUpdate(std::string_view bytes);

// The updater: "--apply-update" process id, package path. 0 when the new build confirmed. Its
// changes to the installation go through `files`.
int applyUpdate(DWORD processId, const std::filesystem::path& package, SwapFiles& files = systemSwapFiles());
// The new build's first start: "--finish-update" stage.
void confirmUpdateStartup(const std::filesystem::path& stage);
// Never fail.
void discardUpdateStage(const std::filesystem::path& stage);
void discardFailedUpdates();
// Clears the stages in D that interrupted or finished updates left, keeping any whose previous
// program is still the only way back. The caller holds the update mutex.
void removeStaleStages(const std::filesystem::path& folder, const std::filesystem::path& installed);

// Whether this run belongs to an isolated update trial (PURRNOTE_UPDATE_TEST_ROOT).
bool isolatedUpdateTrial();

// ".purrnote-update-" and a GUID in its 8-4-4-4-12 form, hexadecimal digits of either case.
bool hasStageName(std::wstring_view name);
File launch(const std::filesystem::path& executable, const std::wstring& arguments);
std::wstring asArgument(const std::filesystem::path& path);

}  // namespace purrnote
