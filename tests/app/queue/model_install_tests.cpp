// Choosing a model file: checked on a worker while the panel answers, stored only when it is the
// expected model.
#include <gtest/gtest.h>

#include <windows.h>

#include <mutex>

#include "app/panel/app.h"
#include "app/panel/app_seam.h"
#include "storage/settings.h"
#include "tests/support/test_model.h"
#include "tests/support/wine.h"

namespace purrnote {
namespace {

// Waits for the worker and hands its end to the panel's handler, as WM_APP + 15 would.
void finishInstallation(App& app) {
  ASSERT_TRUE(AppSeam(app).queue().installation().thread.joinable());
  AppSeam(app).queue().installation().thread.join();
  std::wstring error;
  {
    const std::lock_guard lock(AppSeam(app).queue().installation().mutex);
    error = AppSeam(app).queue().installation().error;
  }
  AppSeam(app).onModelInstalled(error.empty() ? 1 : 0);
}

TEST(ModelFile, TheRightFileIsStoredAWrongOneIsRefusedAndNeitherBlocksThePanel) {
  const testing::ScratchFolder folder;
  AppOptions options;
  options.queue.models = {testing::testModelIdentity()};
  App app(std::move(options));
  const std::filesystem::path configured = AppSeam(app).settings().modelPath;

  const std::filesystem::path wrong = folder / L"другая.bin";
  testing::writeAll(wrong, std::string(4096, 'x'));
  AppSeam(app).verifyModelFile(wrong);
  EXPECT_TRUE(AppSeam(app).queue().installation().installing) << "the check runs on a worker";
  // While it runs, recording waits as during a download.
  AppSeam(app).requestRecord(1000);
  EXPECT_FALSE(AppSeam(app).recorder().state().choiceOpen);
  finishInstallation(app);
  EXPECT_FALSE(AppSeam(app).queue().installation().installing);
  EXPECT_EQ(AppSeam(app).window().state().status, L"Выбранный файл не соответствует модели Turbo Q5.");
  EXPECT_EQ(AppSeam(app).settings().modelPath, configured);

  const std::filesystem::path right = testing::writeTestModel(folder.path());
  AppSeam(app).verifyModelFile(right);
  finishInstallation(app);
  EXPECT_EQ(AppSeam(app).window().state().status, L"Модель Q5 готова");
  EXPECT_EQ(AppSeam(app).settings().modelPath, right);
  EXPECT_TRUE(AppSeam(app).queue().installation().verified);
  EXPECT_EQ(AppSeam(app).queue().installation().downloaded.load(), testing::testModelBytes().size());
  RegDeleteKeyValueW(HKEY_CURRENT_USER, settingsKey, L"ModelPath");
}

}  // namespace
}  // namespace purrnote
