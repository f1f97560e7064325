// Opens the transcript window on the export tests' meeting in a theme (1 light, 2 dark violet,
// 3 dark blue) and presses "Экспорт…", so that the export dialog can be pictured with choice
// THEME - 1 of its format list; SECONDS later the dialog is cancelled and the program ends.
// picture-export-choices.sh takes the pictures.
#include <windows.h>
#include <gdiplus.h>

#include <algorithm>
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

// Prints the format list's choices and selects choice `pick`: Wine under a bare X server does
// not draw a dropped list, so each picture shows another choice in the box.
BOOL CALLBACK showFormats(HWND child, LPARAM pick) {
  wchar_t name[16]{};
  GetClassNameW(child, name, 16);
  if (std::wstring(name) != L"ComboBox") return TRUE;
  const auto count = SendMessageW(child, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    wchar_t text[128]{};
    if (SendMessageW(child, CB_GETLBTEXTLEN, i, 0) < 128)
      SendMessageW(child, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
    std::printf("choice %d: %s\n", static_cast<int>(i), purrnote::utf8(text).c_str());
  }
  SendMessageW(child, CB_SETCURSEL, static_cast<WPARAM>(pick), 0);
  return TRUE;
}

// Moves the dialog aside, so that the window's theme shows beside it, and shows its formats.
BOOL CALLBACK showDialog(HWND window, LPARAM pick) {
  wchar_t name[16]{};
  GetClassNameW(window, name, 16);
  if (std::wstring(name) != L"#32770") return TRUE;
  // Into the screen's lower right corner.
  RECT box{};
  GetWindowRect(window, &box);
  SetWindowPos(window, nullptr,
               std::max(0, GetSystemMetrics(SM_CXSCREEN) - static_cast<int>(box.right - box.left)),
               std::max(0, GetSystemMetrics(SM_CYSCREEN) - static_cast<int>(box.bottom - box.top)), 0, 0,
               SWP_NOSIZE | SWP_NOZORDER);
  EnumChildWindows(window, showFormats, pick);
  return TRUE;
}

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
      Sleep(2000);
      EnumThreadWindows(gui, showDialog, std::stoi(argv[1]) - 1);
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
