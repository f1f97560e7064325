// The search of the test configuration's panel, driven from outside as a user would: two
// recordings' packages published, a word typed into the search box, both hits listed, one opened
// by a click and the other by Enter, each in the transcript window at its line (at the top when
// the text is long enough to scroll), highlighted, with the player at its time; and the shipped
// program's "search" command over the same folders.
#include <gtest/gtest.h>

#include <windows.h>
#include <richedit.h>

#include <string>
#include <utility>
#include <vector>

#include "app/panel/panel_layout.h"
#include "app/run/recording_scene.h"
#include "foundation/text.h"
#include "tests/app/support/panel_driver.h"
#include "tests/app/support/started_program_fixture.h"
#include "tests/app/support/transcript_driver.h"

namespace purrnote {
namespace {

using testing::eventually;
using testing::RemoteBuffer;

class SearchWalk : public testing::StartedProgramTest {
 protected:
  SearchWalk() : StartedProgramTest(testing::testConfigurationExecutable(), L"") {}

  // Wine carries the list box's own messages across processes: their buffers are the driver's.
  std::vector<std::wstring> listed(HWND list) {
    std::vector<std::wstring> items;
    DWORD_PTR count = 0;
    SendMessageTimeoutW(list, LB_GETCOUNT, 0, 0, SMTO_ABORTIFHUNG, 5000, &count);
    for (DWORD_PTR i = 0; i < count; ++i) {
      DWORD_PTR length = 0;
      SendMessageTimeoutW(list, LB_GETTEXTLEN, i, 0, SMTO_ABORTIFHUNG, 5000, &length);
      std::wstring text(length + 1, L'\0');
      DWORD_PTR copied = 0;
      SendMessageTimeoutW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG, 5000,
                          &copied);
      text.resize(std::min<std::size_t>(copied, length));
      items.push_back(text);
    }
    return items;
  }

  // A click on item `index` of the list, through the program's message loop.
  bool clickItem(HWND list, int index) {
    RECT item{};
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(list, LB_GETITEMRECT, index, reinterpret_cast<LPARAM>(&item), SMTO_ABORTIFHUNG,
                             5000, &result) ||
        item.bottom <= item.top)
      return false;
    const LPARAM point = MAKELPARAM((item.left + item.right) / 2, (item.top + item.bottom) / 2);
    PostMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, point);
    PostMessageW(list, WM_LBUTTONUP, 0, point);
    return true;
  }

  // The editor's first visible line and the line that holds a position.
  static std::pair<DWORD_PTR, DWORD_PTR> lines(HWND window, LONG position) {
    const HWND editor = GetDlgItem(window, testing::transcriptEditor);
    DWORD_PTR first = 0, line = 0;
    SendMessageTimeoutW(editor, EM_GETFIRSTVISIBLELINE, 0, 0, SMTO_ABORTIFHUNG, 5000, &first);
    SendMessageTimeoutW(editor, EM_EXLINEFROMCHAR, 0, position, SMTO_ABORTIFHUNG, 5000, &line);
    return {first, line};
  }

  // Whether the line at `position` has a background of its own (the highlight).
  bool marked(HWND window, LONG position) {
    const HWND editor = GetDlgItem(window, testing::transcriptEditor);
    RemoteBuffer remote(process.get(), sizeof(CHARRANGE) + sizeof(CHARFORMAT2W));
    CHARFORMAT2W format{};
    format.cbSize = sizeof(format);
    if (!remote || !remote.write(CHARRANGE{position + 16, position + 18}) ||
        !remote.write(format, sizeof(CHARRANGE)))
      return false;
    DWORD_PTR result = 0;
    SendMessageTimeoutW(editor, EM_EXSETSEL, 0, remote.at(), SMTO_ABORTIFHUNG, 5000, &result);
    SendMessageTimeoutW(editor, EM_GETCHARFORMAT, SCF_SELECTION, remote.at(sizeof(CHARRANGE)),
                        SMTO_ABORTIFHUNG, 5000, &result);
    if (!remote.read(format, sizeof(CHARRANGE))) return false;
    return (format.dwMask & CFM_BACKCOLOR) && !(format.dwEffects & CFE_AUTOBACKCOLOR);
  }
};

TEST_F(SearchWalk, ATypedWordListsBothRecordingsAndOpensEachAtItsLine) {
  // Two hundred lines 10 ms apart; the hit is line 150, far down, with enough below it to be
  // scrolled to the top.
  std::vector<Segment> many;
  for (int i = 0; i < 200; ++i)
    many.push_back({i * 0.01, i * 0.01 + 0.008,
                    i == 150 ? "Обсудили бюджет квартала." : "Строка " + std::to_string(i), "microphone"});
  const auto first =
      putRecording(work / L"2025-03-14 09-20-00" / L"2025-03-14 09-20-00.wav", 20, L"Планёрка", 2);
  putPackage(first, many, 2);
  const auto second =
      putRecording(personal / L"2025-03-14 09-10-00" / L"2025-03-14 09-10-00.wav", 10, L"", 2);
  putPackage(second, {{0.5, 1.0, "Бюджету нужен запас.", "microphone"}, {1.2, 1.6, "Итог.", "mac"}}, 2);
  const testing::Preferences preferences{{L"Destination1", work.wstring()},
                                         {L"Destination2", personal.wstring()},
                                         {L"ModelPath", (folder / L"нет модели.bin").wstring()}};
  const HWND panel = start();
  ASSERT_NE(panel, nullptr) << testing::programState(process.get());
  ASSERT_TRUE(testing::shown(panel, control::searchBox));
  EXPECT_FALSE(testing::shown(panel, control::searchResults));

  DWORD_PTR result = 0;
  SendMessageTimeoutW(GetDlgItem(panel, control::searchBox), WM_SETTEXT, 0,
                      reinterpret_cast<LPARAM>(L"бюджет"), SMTO_ABORTIFHUNG, 5000, &result);
  const HWND list = GetDlgItem(panel, control::searchResults);
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(eventually([&] { return listed(list).size() == 2; }, std::chrono::seconds(30)))
      << listed(list).size() << " items";
  EXPECT_TRUE(testing::shown(panel, control::searchResults));
  EXPECT_FALSE(testing::shown(panel, control::firstHistoryRow));
  const std::vector<std::wstring> items = listed(list);
  EXPECT_EQ(items[0], L"00:00:01  Микрофон  Обсудили бюджет квартала.");
  EXPECT_EQ(items[1], L"00:00:00  Микрофон  Бюджету нужен запас.");

  // A click opens the first hit: its line at the top, highlighted, the player at 1.5 s.
  ASSERT_TRUE(clickItem(list, 0));
  HWND window = testing::waitForTranscript(process.get());
  ASSERT_NE(window, nullptr);
  std::wstring text = testing::transcriptText(window);
  const std::size_t hit = text.find(L"] Обсудили бюджет квартала.");
  const std::size_t next = text.find(L"] Строка 151");
  ASSERT_NE(hit, std::wstring::npos) << utf8(text);
  ASSERT_NE(next, std::wstring::npos);
  const LONG hitLine = static_cast<LONG>(text.rfind(L'\r', hit) + 1);
  const LONG nextLine = static_cast<LONG>(text.rfind(L'\r', next) + 1);
  EXPECT_TRUE(eventually([&] { return lines(window, hitLine).first == lines(window, hitLine).second; }))
      << lines(window, hitLine).first << " " << lines(window, hitLine).second;
  EXPECT_TRUE(eventually([&] { return marked(window, hitLine); }));
  EXPECT_FALSE(marked(window, nextLine));
  EXPECT_TRUE(eventually([&] { return testing::sliderPosition(window) == 15; }))
      << testing::sliderPosition(window);

  // Enter on the second hit opens the other recording in its place.
  SendMessageTimeoutW(list, LB_SETCURSEL, 1, 0, SMTO_ABORTIFHUNG, 5000, &result);
  testing::pressKey(list, VK_RETURN);
  ASSERT_TRUE(eventually([&] {
    return testing::transcriptText(testing::waitForTranscript(process.get())).find(L"Бюджету нужен запас.") !=
           std::wstring::npos;
  }));
  window = testing::waitForTranscript(process.get());
  text = testing::transcriptText(window);
  const LONG secondLine = static_cast<LONG>(text.find(L"[00:00:00,500]"));
  const LONG afterSecond = static_cast<LONG>(text.find(L"[00:00:01,200]"));
  // A short transcript cannot scroll: its line is in view and highlighted.
  EXPECT_TRUE(eventually([&] { return marked(window, secondLine); }));
  EXPECT_FALSE(marked(window, afterSecond));
  EXPECT_LE(lines(window, secondLine).first, lines(window, secondLine).second);
  EXPECT_TRUE(eventually([&] { return testing::sliderPosition(window) == 5; }))
      << testing::sliderPosition(window);

  // The command line finds the same lines without the panel's help.
  const nlohmann::json found = testing::recordingsCommand({L"search", L"бюджет", L"--json"});
  ASSERT_EQ(found["hits"].size(), 2u) << found.dump();
  EXPECT_EQ(found["hits"][0]["title"], "Планёрка");
  EXPECT_EQ(found["hits"][0]["text"], "Обсудили бюджет квартала.");

  // Esc in the box empties it and the recent rows come back.
  testing::pressKey(GetDlgItem(panel, control::searchBox), VK_ESCAPE);
  EXPECT_TRUE(eventually([&] { return !testing::shown(panel, control::searchResults); }));
  EXPECT_TRUE(testing::shown(panel, control::firstHistoryRow));

  PostMessageW(panel, WM_COMMAND, MAKEWPARAM(control::quit, BN_CLICKED), 0);
  EXPECT_EQ(testing::waitForExit(process.get()), 0u);
}

}  // namespace
}  // namespace purrnote
