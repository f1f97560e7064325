// Choosing a model file: checked on a worker while the panel answers, stored only when it is the
// expected model.
#include <gtest/gtest.h>

#include <windows.h>

#include "app/messages.h"
#include "app/panel/app.h"
#include "storage/settings.h"
#include "tests/support/test_model.h"
#include "tests/support/wine.h"

namespace purrnote {
namespace {

// Waits for the worker's WM_APP + 15 (posted to the thread: this App has no panel) and hands it on.
void finishInstallation(App& app) {
  MSG message{};
  for (int i = 0; i < 1000; ++i) {
    if (PeekMessageW(&message, nullptr, modelInstalledMessage, modelInstalledMessage, PM_REMOVE)) {
      app.onModelInstalled(message.wParam);
      return;
    }
    Sleep(10);
  }
  FAIL() << "the check never finished";
}

TEST(ModelFile, TheRightFileIsStoredAWrongOneIsRefusedAndNeitherBlocksThePanel) {
  const testing::ScratchFolder folder;
  App app;
  app.model = testing::testModelIdentity();
  const std::filesystem::path configured = app.settings.modelPath;

  const std::filesystem::path wrong = folder / L"другая.bin";
  testing::writeAll(wrong, std::string(4096, 'x'));
  app.verifyModelFile(wrong);
  EXPECT_TRUE(app.installation.installing) << "the check runs on a worker";
  // While it runs, recording waits as during a download.
  app.requestRecord(1000);
  EXPECT_FALSE(app.recordingState.choiceOpen);
  finishInstallation(app);
  EXPECT_FALSE(app.installation.installing);
  EXPECT_EQ(app.panelState.status, L"Выбранный файл не соответствует модели Turbo Q5.");
  EXPECT_EQ(app.settings.modelPath, configured);

  const std::filesystem::path right = testing::writeTestModel(folder.path());
  app.verifyModelFile(right);
  finishInstallation(app);
  EXPECT_EQ(app.panelState.status, L"Модель Q5 готова");
  EXPECT_EQ(app.settings.modelPath, right);
  EXPECT_TRUE(app.installation.verified);
  EXPECT_EQ(app.installation.downloaded.load(), testing::testModelBytes().size());
  RegDeleteKeyValueW(HKEY_CURRENT_USER, settingsKey, L"ModelPath");
}

}  // namespace
}  // namespace purrnote
