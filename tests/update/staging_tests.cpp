#include <gtest/gtest.h>

#include "foundation/text.h"
#include "tests/support/failures.h"
#include "tests/support/update_signing.h"
#include "tests/support/wine.h"
#include "update/staging.h"

namespace purrnote {
namespace {

TEST(Staging, OnlyExactStageNamesCount) {
  const std::pair<const wchar_t*, bool> cases[] = {
      {L".purrnote-update-0123ABCD-4567-89ab-cdef-0123456789AB", true},
      {L".purrnote-update-00000000-0000-0000-0000-000000000000", true},
      {L".purrnote-update-0123ABCD-4567-89ab-cdef-0123456789A", false},    // 52 characters
      {L".purrnote-update-0123ABCD-4567-89ab-cdef-0123456789ABC", false},  // 54
      {L".purrnote-update-0123ABCG-4567-89ab-cdef-0123456789AB", false},
      {L".purrnote-update-0123ABCD_4567-89ab-cdef-0123456789AB", false},
      {L".purrnote-update-0123ABCD-4567-89ab-cdef0-123456789AB", false},
      {L".Purrnote-update-0123ABCD-4567-89ab-cdef-0123456789AB", false},
      {L"purrnote-update-0123ABCD-4567-89ab-cdef-0123456789AB0", false},
      {L".purrnote-update-{123ABCD-4567-89ab-cdef-0123456789AB", false},
  };
  for (const auto& [name, stage] : cases) EXPECT_EQ(hasStageName(name), stage) << utf8(name);
  EXPECT_TRUE(hasStageName(stagePrefix + uniqueText()));
}

TEST(Staging, RefusesToStageFromAnyProgramButPurrnoteExe) {
  EXPECT_EQ(testing::failureOf([] { stageUpdate(testing::signedPackage(68, testing::windowsExecutable())); }),
            "Для обновления запустите Purrnote.exe из обычной папки.");
}

TEST(Staging, TheUpdaterRefusesToRunOutsideAStage) {
  EXPECT_EQ(testing::failureOf([] { applyUpdate(GetCurrentProcessId(), L"C:\\update.purrnoteupdate"); }),
            "Недействительная временная папка обновления.");
  EXPECT_EQ(testing::failureOf(
                [] { confirmUpdateStartup(L"C:\\.purrnote-update-00000000-0000-0000-0000-000000000000"); }),
            "Недействительный запрос подтверждения обновления.");
}

TEST(Staging, AnUnrelatedRootIsNoTrial) {
  testing::ScratchFolder folder;
  SetEnvironmentVariableW(L"PURRNOTE_UPDATE_TEST_ROOT", folder.path().c_str());
  EXPECT_FALSE(isolatedUpdateTrial());
  SetEnvironmentVariableW(L"PURRNOTE_UPDATE_TEST_ROOT", nullptr);
  EXPECT_FALSE(isolatedUpdateTrial());
}

}  // namespace
}  // namespace purrnote
