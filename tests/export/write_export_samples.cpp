// Writes the meeting fixture and a document of hostile text in every export format into the
// folder named on the command line, for checks by outside programs (tests/export/check-in-libreoffice.sh).
#include <windows.h>

#include <cstdio>
#include <exception>
#include <filesystem>

#include "export/export_formats.h"
#include "foundation/text.h"
#include "tests/export/export_fixture.h"
#include "tests/support/wine.h"

// Exits with 2 on a wrong argument count, 1 when anything throws and 0 when all files are written.
// A failure part way leaves the files written before it in the folder.
int wmain(int argc, wchar_t** argv) {
  using namespace purrnote;
  using namespace std::string_literals;
  if (argc != 2) {
    std::fputs("usage: write_export_samples FOLDER\n", stderr);
    return 2;
  }
  try {
    const std::filesystem::path folder = argv[1];
    // The s suffix on the first text keeps what follows its NUL; a plain literal would end there.
    // The last text has a 20000-character word with no place to break the line.
    std::vector<Segment> hostile{
        {0, 1, "Управляющие \x01\x02\x0b символы и NUL:\0конец"s, "microphone"},
        {1, 2, "<w:p>&amp; \"кавычки\" 'апостроф' ]]> --> <v Кто>", "mac"},
        {2, 3, "Эмодзи 😺👋🏽 👨‍👩‍👧 и \xC0\xAF битый UTF-8", "mac"},
        {3, 4, "Табуляция\tи перенос\r\nстроки", "mac"},
        {4, 5, std::string(20000, 'x') + " " + std::string(5000, 'y'), "mac"},
    };
    // The labels cover just the first two segments: an empty one, then a name with markup in it.
    // The rest go without a label.
    const ExportedTranscript hostileExport = exportedTranscript(
        "Враждебный <текст> & «кавычки»", "04.01.2027 10:15", 5, hostile, false, "", {"", "Анна & <Ко>"});
    for (const ExportChoice& choice : exportChoices) {
      // The package format is passed over, so exportBytes is asked only for the other formats.
      if (choice.format == ExportFormat::package) continue;
      testing::writeAll(folder / (L"meeting" + std::wstring(choice.extension)),
                        exportBytes(choice.format, testing::meetingFixture().exported));
      testing::writeAll(folder / (L"hostile" + std::wstring(choice.extension)),
                        exportBytes(choice.format, hostileExport));
    }
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "%s\n", failure.what());
    return 1;
  }
  return 0;
}
