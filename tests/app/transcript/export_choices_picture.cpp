// Opens the transcript window on the export tests' meeting in a theme (1 light, 2 dark violet,
// 3 dark blue) and presses "Экспорт…", so that the export dialog can be pictured; after SECONDS
// the dialog is cancelled and the program ends. picture-export-choices.sh takes the pictures.
#include <windows.h>
#include <gdiplus.h>

#include <atomic>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <thread>

#include "app/panel/app.h"
#include "app/panel/app_seam.h"
#include "foundation/text.h"
#include "tests/export/export_fixture.h"
#include "tests/support/wav_fixtures.h"
#include "tests/support/wine.h"

namespace {

constexpr int exportId = 405;

BOOL CALLBACK cancelDialog(HWND window, LPARAM) {
  wchar_t name[16]{};
  GetClassNameW(window, name, 16);
  if (std::wstring(name) == L"#32770") PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
  return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fputs("usage: export_choices_picture THEME SECONDS\n", stderr);
    return 2;
  }
  ULONG_PTR gdiplus = 0;
  const Gdiplus::GdiplusStartupInput input;
  Gdiplus::GdiplusStartup(&gdiplus, &input, nullptr);
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  int status = 0;
  try {
    const purrnote::testing::ScratchFolder folder;
    const std::filesystem::path wav = folder / L"Планёрка.wav";
    purrnote::testing::writeAll(wav, purrnote::testing::wavBytes(2, 24000, 16, 24000 * 4 * 76));
    const purrnote::testing::MeetingFixture meeting = purrnote::testing::meetingFixture();
    purrnote::App app;
    purrnote::AppSeam(app).settings().theme = std::stoi(argv[1]);
    purrnote::App::registerWindowClasses(GetModuleHandleW(nullptr));
    purrnote::AppSeam(app).displayTranscript(
        wav.wstring(), false, purrnote::testing::exportFixtures() / L"meeting", meeting.content);
    const HWND window = purrnote::AppSeam(app).transcript().state.window;
    const DWORD gui = GetCurrentThreadId();
    const double seconds = std::stod(argv[2]);
    std::thread closer([&] {
      Sleep(static_cast<DWORD>(seconds * 1000));
      EnumThreadWindows(gui, cancelDialog, 0);
      Sleep(500);
      PostMessageW(window, WM_CLOSE, 0, 0);
    });
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(exportId, BN_CLICKED),
                 reinterpret_cast<LPARAM>(purrnote::AppSeam(app).transcript().state.exporter));
    MSG message{};
    while (IsWindow(window) && GetMessageW(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    closer.join();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    status = 1;
  }
  CoUninitialize();
  Gdiplus::GdiplusShutdown(gdiplus);
  return status;
}
