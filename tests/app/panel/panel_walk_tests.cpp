// The panel of the test configuration on the test sound server, worked from outside as a user
// (and Windows) would: a destination that cannot be created, the microphone menu during a
// recording (a working choice is kept, one that vanished falls back), the end of the Windows
// session while recording, and the tray icon through a taskbar of the test's own.
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <exception>
#include <numbers>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include "app/panel/panel_layout.h"
#include "library/titles.h"
#include "foundation/text.h"
#include "tests/app/support/panel_driver.h"
#include "tests/app/support/sound_server_fixture.h"
#include "tests/capture/render_player.h"
#include "tests/support/child_process.h"
#include "tests/support/wine.h"

namespace purrnote {
namespace {

using namespace std::chrono_literals;
using testing::click;
using testing::controlText;
using testing::eventually;
using testing::probedStatusLine;

// A command of the host's shell against the test sound server (its pactl); true when it ran.
bool soundServerCommand(const std::wstring& command) {
  testing::ChildProcess child(L"C:\\windows\\system32\\start.exe",
                              {L"/wait", L"/unix", L"/bin/sh", L"-c", command});
  return child.started() && child.finish().code == 0;
}

// A taskbar of the test's own: the window Shell_NotifyIconW hands its icons to. Wine's shell
// sends each call as WM_COPYDATA with the NIM_ action in dwData and a record that starts with
// the owner window, the icon's identifier, its flags and callback message; the icon's picture
// follows in the same record. (Windows' own Explorer speaks another format: Wine only.)
class TestTaskbar {
 public:
  struct Call {
    DWORD action = 0;
    HWND owner = nullptr;
    UINT id = 0;
    UINT callback = 0;
    std::string record;  // the whole record, picture included
  };
  TestTaskbar() { start(); }
  ~TestTaskbar() { end(); }
  TestTaskbar(const TestTaskbar&) = delete;
  TestTaskbar& operator=(const TestTaskbar&) = delete;

  // Explorer ending and coming back: the icons are gone until their owners add them again.
  void restart() {
    end();
    start();
  }
  std::vector<Call> calls() const {
    const std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  static LRESULT CALLBACK message(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_COPYDATA) return DefWindowProcW(window, message, wParam, lParam);
    auto* self = reinterpret_cast<TestTaskbar*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (!self || !data || data->cbData < 4 * sizeof(UINT)) return FALSE;
    const auto* fields = static_cast<const UINT*>(data->lpData);
    Call call{static_cast<DWORD>(data->dwData),
              reinterpret_cast<HWND>(static_cast<LONG_PTR>(static_cast<LONG>(fields[0]))), fields[1],
              fields[3], std::string(static_cast<const char*>(data->lpData), data->cbData)};
    const std::lock_guard lock(self->mutex_);
    self->calls_.push_back(std::move(call));
    return TRUE;
  }
  void start() {
    std::promise<HWND> created;
    thread_ = std::thread([this, &created] {
      WNDCLASSW type{};
      type.lpfnWndProc = message;
      type.hInstance = GetModuleHandleW(nullptr);
      type.lpszClassName = L"Shell_TrayWnd";
      RegisterClassW(&type);
      const HWND window = CreateWindowExW(0, L"Shell_TrayWnd", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                          type.hInstance, nullptr);
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
      created.set_value(window);
      MSG msg;
      while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
      DestroyWindow(window);
    });
    window_ = created.get_future().get();
  }
  void end() {
    PostMessageW(window_, WM_QUIT, 0, 0);
    thread_.join();
  }

  mutable std::mutex mutex_;
  std::vector<Call> calls_;
  std::thread thread_;
  HWND window_ = nullptr;
};

// A null sink of the test's own on the sound server: its monitor is one more microphone. Removed
// at the latest with the test.
struct ServerSink {
  ServerSink(std::wstring sinkName, const std::wstring& description)
      : name(std::move(sinkName)),
        loaded(soundServerCommand(L"pactl load-module module-null-sink sink_name=" + name +
                                  L" sink_properties=device.description=" + description)) {}
  ~ServerSink() { remove(); }
  ServerSink(const ServerSink&) = delete;
  ServerSink& operator=(const ServerSink&) = delete;
  bool remove() const {
    return soundServerCommand(L"pactl list short modules | awk '/sink_name=" + name +
                              L" / {print $1}' | xargs -r -n1 pactl unload-module");
  }
  std::wstring name;
  bool loaded;
};

class PanelWalk : public testing::SoundServerPanelTest {
 protected:
  PanelWalk() : SoundServerPanelTest(testing::testConfigurationExecutable(), L"Записи") {}
  void SetUp() override {
    SoundServerPanelTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    player.add(feed,
               [](double t) { return static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 440 * t)); });
    player.start();
  }
  void TearDown() override {
    player.stop();
    SoundServerPanelTest::TearDown();
  }
  HWND startPanel() {
    process = testing::startProgram(testing::testConfigurationExecutable(), L"--monitor-capture");
    return testing::waitForPanel(process.get());
  }
  void quit(HWND panel) {
    PostMessageW(panel, WM_COMMAND, MAKEWPARAM(control::quit, BN_CLICKED), 0);
    EXPECT_EQ(testing::waitForExit(process.get()), 0u);
  }

  testing::RenderPlayer player;
};

TEST_F(PanelWalk, ADestinationThatCannotBeCreatedStartsNothing) {
  // A file where a parent folder should be.
  testing::writeAll(folder / L"Файл", "not a folder");
  const std::filesystem::path impossible = folder / L"Файл" / L"Записи";
  const testing::Preferences preferences{{L"Destination1", impossible.wstring()},
                                         {L"Destination2", personal.wstring()}};
  const HWND panel = startPanel();
  ASSERT_NE(panel, nullptr);
  click(panel, control::record);
  click(panel, control::firstDestination);
  click(panel, control::startRecording);
  EXPECT_EQ(probedStatusLine(), L"Не удалось открыть папку записи.");
  EXPECT_EQ(controlText(panel, control::record), L"Начать запись");
  std::this_thread::sleep_for(1s);
  EXPECT_NE(probedStatusLine(), L"Идёт запись");
  EXPECT_FALSE(std::filesystem::exists(impossible));
  EXPECT_EQ(readPreference(L"LastDestination"), L"");
  // The other destination still records.
  click(panel, control::record);
  click(panel, control::secondDestination);
  click(panel, control::startRecording);
  EXPECT_TRUE(eventually([&] { return probedStatusLine() == L"Идёт запись"; })) << utf8(probedStatusLine());
  std::this_thread::sleep_for(2s);
  click(panel, control::record);
  EXPECT_TRUE(eventually([&] { return testing::recordingWavs(personal, false).size() == 1; }, 30s))
      << utf8(probedStatusLine());
  quit(panel);
}

TEST_F(PanelWalk, TheMicrophoneMenuKeepsAWorkingChoiceAndFallsBackFromOneThatVanished) {
  // A microphone of its own on the sound server, there when the panel starts.
  const ServerSink vanishing(L"purrnote_walk_" + std::to_wstring(GetCurrentProcessId()), L"CI-Vanishing");
  ASSERT_TRUE(vanishing.loaded);
  const testing::Preferences preferences{{L"Destination1", work.wstring()},
                                         {L"Destination2", personal.wstring()}};
  const HWND panel = startPanel();
  ASSERT_NE(panel, nullptr);
  testing::startRecording(panel, L"Микрофоны");

  // The first endpoint is there: chosen, kept and stored, and the recording goes on.
  const auto chooseMicrophone = [&](int entry) {
    testing::post(panel, control::microphoneMenu);
    return testing::chooseMenuEntry(process.get(), entry + 1);
  };
  ASSERT_TRUE(chooseMicrophone(1));
  ASSERT_TRUE(eventually([&] { return !readPreference(L"Microphone").empty(); }));
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(probedStatusLine(), L"Идёт запись");

  // The panel read its endpoints at its start; the test's own microphone goes away now, so one
  // of the entries names a microphone that cannot be opened. Choosing it falls back to the one
  // in use before; working ones are simply taken.
  ASSERT_TRUE(vanishing.remove());
  constexpr wchar_t reverted[] = L"Новый микрофон недоступен. Возврат к предыдущему входу.";
  bool fellBack = false;
  std::set<std::wstring> chosenBefore{readPreference(L"Microphone")};
  for (int entry = 1; entry <= 8 && !fellBack; ++entry) {
    ASSERT_TRUE(chooseMicrophone(entry)) << entry;
    const std::wstring chosen = readPreference(L"Microphone");
    fellBack = eventually([&] { return probedStatusLine() == reverted; }, 2500ms);
    if (fellBack) {
      // Back to a microphone chosen earlier (the last one that was opened), stored again.
      EXPECT_NE(readPreference(L"Microphone"), chosen) << entry;
      EXPECT_TRUE(chosenBefore.contains(readPreference(L"Microphone"))) << entry;
    }
    chosenBefore.insert(chosen);
  }
  EXPECT_TRUE(fellBack) << utf8(probedStatusLine());
  click(panel, control::record);
  ASSERT_TRUE(eventually([&] { return testing::recordingWavs(work, false).size() == 1; }, 30s))
      << utf8(probedStatusLine());
  // The title follows the published WAV; the program holds the recording while it writes it.
  EXPECT_TRUE(eventually([&] {
    try {
      return recordingTitle(testing::recordingWavs(work, false)[0]) == L"Микрофоны";
    } catch (const std::exception&) {
      return false;
    }
  }));
  quit(panel);
}

TEST_F(PanelWalk, ARecordingRunningWhenTheSessionEndsIsPublishedWithItsTitle) {
  const testing::Preferences preferences{{L"Destination1", work.wstring()},
                                         {L"Destination2", personal.wstring()}};
  const HWND panel = startPanel();
  ASSERT_NE(panel, nullptr);
  testing::startRecording(panel, L"До выключения");
  std::this_thread::sleep_for(2s);

  // Windows asks, then tells; the program may be ended at any moment after its answer.
  DWORD_PTR answer = 0;
  ASSERT_TRUE(
      SendMessageTimeoutW(panel, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 30000, &answer));
  EXPECT_EQ(answer, static_cast<DWORD_PTR>(TRUE));
  const auto published = testing::recordingWavs(work, false);
  ASSERT_EQ(published.size(), 1u);
  EXPECT_EQ(testing::recordingWavs(work, true).size(), 0u);
  EXPECT_EQ(recordingTitle(published[0]), L"До выключения");
  SendMessageTimeoutW(panel, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 10000, &answer);
  TerminateProcess(process.get(), 0);
  WaitForSingleObject(process.get(), 10000);
  EXPECT_EQ(recordingTitle(published[0]), L"До выключения");
}

TEST_F(PanelWalk, TheTrayIconTogglesThePanelFollowsTheRecordingAndComesBackWithTheTaskbar) {
  if (!testing::runningUnderWine()) GTEST_SKIP() << "the test's taskbar speaks Wine's tray format";
  const testing::Preferences preferences{{L"Destination1", work.wstring()},
                                         {L"Destination2", personal.wstring()}};
  TestTaskbar taskbar;
  const HWND panel = startPanel();
  ASSERT_NE(panel, nullptr);
  const auto callsAfter = [&](std::size_t seen) {
    const auto all = taskbar.calls();
    return std::vector<TestTaskbar::Call>(
        all.begin() + static_cast<std::ptrdiff_t>(std::min(seen, all.size())), all.end());
  };
  ASSERT_TRUE(eventually([&] { return !taskbar.calls().empty(); }));
  const TestTaskbar::Call added = taskbar.calls().front();
  EXPECT_EQ(added.action, static_cast<DWORD>(NIM_ADD));
  EXPECT_EQ(added.owner, panel);
  EXPECT_EQ(added.callback, static_cast<UINT>(WM_APP + 13));
  EXPECT_NE(added.record.find(std::string(reinterpret_cast<const char*>(L"Purrnote"), 16)), std::string::npos)
      << "the tip";

  // A click on the icon, as the taskbar reports it, hides the shown panel and shows it again.
  const auto clickIcon = [&] { PostMessageW(added.owner, added.callback, added.id, WM_LBUTTONUP); };
  ASSERT_TRUE(IsWindowVisible(panel));
  clickIcon();
  EXPECT_TRUE(eventually([&] { return !IsWindowVisible(panel); }));
  clickIcon();
  EXPECT_TRUE(eventually([&] { return IsWindowVisible(panel) != FALSE; }));

  // Recording changes the picture; stopping brings the idle one back.
  std::size_t seen = taskbar.calls().size();
  testing::startRecording(panel, L"");
  ASSERT_TRUE(eventually([&] { return !callsAfter(seen).empty(); })) << "no new icon while recording";
  const TestTaskbar::Call recording = callsAfter(seen).back();
  EXPECT_EQ(recording.action, static_cast<DWORD>(NIM_MODIFY));
  EXPECT_NE(recording.record, added.record);
  // A recording stopped in its first moments may hold only silence and is then not published.
  std::this_thread::sleep_for(2s);
  seen = taskbar.calls().size();
  click(panel, control::record);
  ASSERT_TRUE(eventually([&] { return testing::recordingWavs(work, false).size() == 1; }, 30s))
      << utf8(probedStatusLine());
  ASSERT_TRUE(eventually(
      [&] { return !callsAfter(seen).empty() && callsAfter(seen).back().record == added.record; }));

  // Explorer comes back empty and says so: the icon is added again.
  taskbar.restart();
  seen = taskbar.calls().size();
  PostMessageW(panel, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
  ASSERT_TRUE(eventually([&] { return !callsAfter(seen).empty(); }));
  EXPECT_EQ(callsAfter(seen).front().action, static_cast<DWORD>(NIM_ADD));
  EXPECT_EQ(callsAfter(seen).front().record, added.record);
  quit(panel);
}

}  // namespace
}  // namespace purrnote
