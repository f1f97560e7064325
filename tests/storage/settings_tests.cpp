#include <gtest/gtest.h>

#include <shlobj.h>

#include "storage/files.h"
#include "storage/settings.h"
#include "foundation/text.h"

namespace purrnote {
namespace {

// Each test starts and ends without the settings key, as on a fresh profile.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { RegDeleteTreeW(HKEY_CURRENT_USER, settingsKey); }
  void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, settingsKey); }
};

std::filesystem::path documents() {
  wchar_t* folder = nullptr;
  EXPECT_TRUE(SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &folder)));
  std::filesystem::path result(folder);
  CoTaskMemFree(folder);
  return result;
}

TEST_F(SettingsTest, FreshProfileGivesTheDefaults) {
  const Settings settings = readSettings();
  EXPECT_EQ(settings.destinations[0], documents() / L"Purrnote" / L"Рабочие");
  EXPECT_EQ(settings.destinations[1], documents() / L"Purrnote" / L"Личные");
  EXPECT_EQ(settings.lastDestination, 0);
  EXPECT_TRUE(settings.pcSound);
  EXPECT_EQ(settings.theme, 0);
  EXPECT_EQ(settings.speechDevice, SpeechDevice::cpu);
  EXPECT_EQ(settings.language, "");
  EXPECT_FALSE(settings.modelDisabled);
  EXPECT_EQ(settings.modelPath, modelLocation());
  EXPECT_EQ(settings.speechModel, SpeechModelKind::whisper);
  EXPECT_EQ(settings.microphone, L"");
  // Reading never creates the key.
  HKEY key = nullptr;
  EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, settingsKey, 0, KEY_READ, &key), ERROR_SUCCESS);
}

struct ParseCase {
  const wchar_t* name;
  const wchar_t* stored;
  std::function<void(const Settings&)> check;
};

TEST_F(SettingsTest, EachValueFollowsItsParseRule) {
  const ParseCase cases[] = {
      {L"Mode", L"offline", [](const Settings& s) { EXPECT_FALSE(s.pcSound); }},
      {L"Mode", L"Offline", [](const Settings& s) { EXPECT_TRUE(s.pcSound); }},
      {L"Mode", L"online", [](const Settings& s) { EXPECT_TRUE(s.pcSound); }},
      {L"LastDestination", L"1", [](const Settings& s) { EXPECT_EQ(s.lastDestination, 1); }},
      {L"LastDestination", L"01", [](const Settings& s) { EXPECT_EQ(s.lastDestination, 0); }},
      {L"LastDestination", L" 1", [](const Settings& s) { EXPECT_EQ(s.lastDestination, 0); }},
      {L"Theme", L"3", [](const Settings& s) { EXPECT_EQ(s.theme, 3); }},
      {L"Theme", L"0", [](const Settings& s) { EXPECT_EQ(s.theme, 0); }},
      {L"Theme", L"3x", [](const Settings& s) { EXPECT_EQ(s.theme, 0); }},
      {L"Theme", L"7", [](const Settings& s) { EXPECT_EQ(s.theme, 0); }},
      {L"SpeechDevice", L"auto",
       [](const Settings& s) { EXPECT_EQ(s.speechDevice, SpeechDevice::automatic); }},
      {L"SpeechDevice", L"gpu", [](const Settings& s) { EXPECT_EQ(s.speechDevice, SpeechDevice::gpu); }},
      {L"SpeechDevice", L"GPU", [](const Settings& s) { EXPECT_EQ(s.speechDevice, SpeechDevice::cpu); }},
      {L"ModelDisabled", L"1", [](const Settings& s) { EXPECT_TRUE(s.modelDisabled); }},
      {L"ModelDisabled", L"true", [](const Settings& s) { EXPECT_FALSE(s.modelDisabled); }},
      {L"Language", L"en", [](const Settings& s) { EXPECT_EQ(s.language, "en"); }},
      {L"Language", L"украинский", [](const Settings& s) { EXPECT_EQ(s.language, "украинский"); }},
      {L"ModelPath", L"D:\\Модели\\m.bin",
       [](const Settings& s) { EXPECT_EQ(s.modelPath, std::filesystem::path(L"D:\\Модели\\m.bin")); }},
      {L"SpeechModel", L"parakeet",
       [](const Settings& s) { EXPECT_EQ(s.speechModel, SpeechModelKind::parakeet); }},
      {L"SpeechModel", L"Parakeet",
       [](const Settings& s) { EXPECT_EQ(s.speechModel, SpeechModelKind::whisper); }},
      {L"SpeechModel", L"turbo",
       [](const Settings& s) { EXPECT_EQ(s.speechModel, SpeechModelKind::whisper); }},
      {L"ParakeetModelPath", L"D:\\Модели\\p.bin",
       [](const Settings& s) {
         EXPECT_EQ(s.parakeetModelPath, std::filesystem::path(L"D:\\Модели\\p.bin"));
       }},
      {L"Microphone", L"{0.0.1.00000000}.{abc}",
       [](const Settings& s) { EXPECT_EQ(s.microphone, L"{0.0.1.00000000}.{abc}"); }},
      {L"Destination1", L"E:\\Встречи",
       [](const Settings& s) { EXPECT_EQ(s.destinations[0], std::filesystem::path(L"E:\\Встречи")); }},
      {L"Destination2", L"relative\\as stored",
       [](const Settings& s) {
         EXPECT_EQ(s.destinations[1], std::filesystem::path(L"relative\\as stored"));
       }},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(utf8(std::wstring(row.name) + L"=" + row.stored));
    RegDeleteTreeW(HKEY_CURRENT_USER, settingsKey);
    preference(row.name, row.stored);
    EXPECT_EQ(readPreference(row.name), row.stored);
    row.check(readSettings());
  }
}

TEST_F(SettingsTest, TheChosenModelIsStoredAndRestoredAndNeedsTheBuildToOfferIt) {
  const ModelIdentity parakeet{"p",        L"p.bin",
                               10,         std::string(64, 'a'),
                               "P",        SpeechModelKind::parakeet,
                               "Parakeet", "https://127.0.0.1/p.bin"};
  const std::vector<ModelIdentity> both = {speechModel, parakeet};
  preference(L"ModelPath", L"C:\\m\\turbo.bin");
  preference(L"ParakeetModelPath", L"C:\\m\\parakeet.bin");
  EXPECT_EQ(chosenModel(readSettings(), both).identity.name, speechModel.name);

  preference(L"SpeechModel", speechModelText(SpeechModelKind::parakeet));
  const ModelChoice chosen = chosenModel(readSettings(), both);
  EXPECT_EQ(chosen.identity.name, "p");
  EXPECT_EQ(chosen.path, std::filesystem::path(L"C:\\m\\parakeet.bin"));
  // A build that does not offer Parakeet keeps to Turbo whatever was stored.
  const ModelChoice onlyTurbo = chosenModel(readSettings(), std::span(&speechModel, 1));
  EXPECT_EQ(onlyTurbo.identity.name, speechModel.name);
  EXPECT_EQ(onlyTurbo.path, std::filesystem::path(L"C:\\m\\turbo.bin"));

  preference(L"SpeechModel", speechModelText(SpeechModelKind::whisper));
  EXPECT_EQ(readPreference(L"SpeechModel"), L"turbo");
  EXPECT_EQ(chosenModel(readSettings(), both).path, std::filesystem::path(L"C:\\m\\turbo.bin"));
}

TEST_F(SettingsTest, ValuesOfAnotherTypeOrTooLongReadAsEmpty) {
  HKEY key = nullptr;
  ASSERT_EQ(
      RegCreateKeyExW(HKEY_CURRENT_USER, settingsKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
      ERROR_SUCCESS);
  const DWORD one = 1;
  RegSetValueExW(key, L"Theme", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof(one));
  const std::wstring huge(40000, L'x');
  RegSetValueExW(key, L"Language", 0, REG_SZ, reinterpret_cast<const BYTE*>(huge.c_str()),
                 static_cast<DWORD>((huge.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
  EXPECT_EQ(readPreference(L"Theme"), L"");
  EXPECT_EQ(readPreference(L"Language"), L"");
  const Settings settings = readSettings();
  EXPECT_EQ(settings.theme, 0);
  EXPECT_EQ(settings.language, "");
}

}  // namespace
}  // namespace purrnote
