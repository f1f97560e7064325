/*
 * Checks how an export gets its file name and reaches the user's folder, working in real scratch
 * folders. The rename call is a parameter of the publishing function, which lets a case fail the
 * last step after the staging file has been written. Folder listings then show whether anything
 * unintended was left, after success and after failure. Cleaning a title into a name is checked
 * separately, without touching the disk.
 */
#include <gtest/gtest.h>

#include "export/export_file.h"
#include "foundation/text.h"
#include "tests/support/failures.h"
#include "tests/support/wine.h"

namespace purrnote {
namespace {

using testing::failureOf;
using testing::readAll;
using testing::ScratchFolder;
using testing::writeAll;

std::vector<std::wstring> namesIn(const std::filesystem::path& folder) {
  std::vector<std::wstring> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename());
  // The directory iterator promises no order, so the names are sorted before they are compared
  // with a fixed list. Hidden files are listed too, so a forgotten staging file would show up.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ExportFile, TakenNamesGetANumberAndAreNeverReplaced) {
  const ScratchFolder folder;
  writeAll(folder / L"Планёрка.docx", "the user's own");
  EXPECT_EQ(publishExportFile(folder.path(), L"Планёрка", L".docx", "first"), folder / L"Планёрка (2).docx");
  EXPECT_EQ(publishExportFile(folder.path(), L"Планёрка", L".docx", "second"), folder / L"Планёрка (3).docx");
  // The number depends on the whole name with its extension: the .md name is free although the
  // .docx one is taken. Empty contents are published as well.
  EXPECT_EQ(publishExportFile(folder.path(), L"Планёрка", L".md", ""), folder / L"Планёрка.md");
  EXPECT_EQ(readAll(folder / L"Планёрка.docx"), "the user's own");
  // A missing file fails here too, because INVALID_FILE_ATTRIBUTES has every bit set, the hidden
  // one included.
  EXPECT_FALSE(GetFileAttributesW((folder / L"Планёрка (2).docx").c_str()) & FILE_ATTRIBUTE_HIDDEN)
      << "the staging file's hiding must not stay on the published file";
  EXPECT_EQ(readAll(folder / L"Планёрка (2).docx"), "first");
  EXPECT_EQ(readAll(folder / L"Планёрка (3).docx"), "second");
  // No staging file is left beside them.
  EXPECT_EQ(namesIn(folder.path()), (std::vector<std::wstring>{L"Планёрка (2).docx", L"Планёрка (3).docx",
                                                               L"Планёрка.docx", L"Планёрка.md"}));
}

// The replacement rename has the plain signature of MoveFileExW with no context argument, so what
// it saw is passed on through this variable.
std::string stagedAtRename;

// Refuses the rename after noting what the staging file held by then.
BOOL WINAPI refusedRename(LPCWSTR from, LPCWSTR, DWORD) {
  stagedAtRename = readAll(from);
  // Set after the read, whose own file calls could overwrite the thread's last error.
  SetLastError(ERROR_WRITE_PROTECT);
  return FALSE;
}

TEST(ExportFile, FailedExportLeavesNothing) {
  const struct {
    const char* name;
    RenameCall rename;
    bool folderMissing;
  } cases[] = {
      {"rename refused", refusedRename, false},
      {"folder gone before the write", MoveFileExW, true},
  };
  for (const auto& row : cases) {
    const ScratchFolder folder;
    // The "gone" folder is never created. The listing below looks at its parent, which exists in
    // both cases.
    const std::filesystem::path target = row.folderMissing ? folder / L"gone" : folder.path();
    EXPECT_EQ(failureOf([&] { publishExportFile(target, L"Встреча", L".vtt", "WEBVTT\n", row.rename); }),
              "Не удалось экспортировать транскрипт.")
        << row.name;
    EXPECT_TRUE(namesIn(folder.path()).empty()) << row.name;
  }
  EXPECT_EQ(stagedAtRename, "WEBVTT\n") << "the rename comes only after the whole file is written";
}

TEST(ExportFile, TitlesBecomeNamesWindowsTakes) {
  // Forbidden characters become spaces, and dots and spaces at the ends go. A reserved device name
  // gets its underscore before the extension, COM1_.txt, since Windows reserves the name whatever
  // extension follows.
  const struct {
    std::wstring_view title, name;
  } cases[] = {
      {L"Планёрка 04.01", L"Планёрка 04.01"},
      {L"a<b>c:d\"e/f\\g|h?i*j", L"a b c d e f g h i j"},
      {L"  ..скрытое.  ", L"скрытое"},
      {L"tab\there\nand\x01", L"tab here and"},
      {L"", L"Транскрипт"},
      {L"???", L"Транскрипт"},
      {L"con", L"con_"},
      {L"COM1.txt", L"COM1_.txt"},
      {L"nul .log", L"nul _.log"},
      {L"LPT9", L"LPT9_"},
      {L"COM0", L"COM0"},
      {L"console", L"console"},
  };
  for (const auto& row : cases) EXPECT_EQ(exportFileName(row.title), row.name) << utf8(row.title);
  // Long titles are cut without splitting a surrogate pair.
  std::wstring longTitle(119, L'я');
  // The emoji takes two UTF-16 units, 121 in all. A cut at the limit of 120 would keep half of the
  // pair, so the whole emoji goes and 119 remain.
  longTitle += L"😺";
  EXPECT_EQ(exportFileName(longTitle), std::wstring(119, L'я'));
  EXPECT_EQ(exportFileName(std::wstring(300, L'д')).size(), 120u);
}

}  // namespace
}  // namespace purrnote
