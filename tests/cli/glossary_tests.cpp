/*
 * Runs glossary commands against a scratch application-data folder and checks the returned value,
 * the stored JSON text and the exact Russian failure messages. State passes from one command to
 * the next through glossary.json, so most tests first build it with add and then read it back with
 * list or activeGlossary. Refused commands are also checked for what they leave on disk: no new
 * folder, unchanged bytes and no stray temporary file. Name and term rules are tested directly as
 * tables, and the last tests cover blocked replacement, concurrent writers and linked folders.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "cli/glossary.h"
#include "storage/json_output.h"
#include "foundation/text.h"
#include "tests/support/child_process.h"
#include "tests/support/directory_link.h"
#include "tests/support/wine.h"
#include "tests/support/failures.h"

namespace purrnote {
namespace {

using testing::readAll;
using testing::ScratchFolder;
using testing::writeAll;

// One message stands for unreadable content, a replacement that could not finish, and a Glossary
// path that is a link or a plain file. Messages are compared whole, so any change of wording has
// to be made here too.
constexpr char damaged[] = "Локальный словарь Purrnote недоступен или повреждён.";
constexpr char badProject[] = "Укажите проект: до 48 латинских букв, цифр, дефисов и подчёркиваний.";
constexpr char badTerm[] = "Укажите однострочный термин длиной до 200 байт без служебных символов.";
constexpr char usage[] =
    "Использование: glossary list [--project ID] | add/remove --project ID ТЕРМИН | use ID/off.";
// The term limit and the project limit share this message.
constexpr char full[] = "Словарь достиг предела числа проектов или терминов.";

using testing::failureOf;

// A scratch application-data folder that does not exist yet, as on a fresh profile.
class GlossaryTest : public ::testing::Test {
 protected:
  std::filesystem::path data() const { return folder_ / L"Purrnote"; }
  std::filesystem::path file() const { return data() / L"Glossary" / L"glossary.json"; }
  // Takes the arguments by value and returns the resulting Glossary. The fixture caches nothing,
  // so a later call depends on what the earlier one stored.
  Glossary run(std::vector<std::wstring> arguments) const { return glossary(data(), arguments); }
  std::string failure(std::vector<std::wstring> arguments) const {
    return failureOf([&] { run(arguments); });
  }
  // Everything in the glossary folder except the lock and the glossary itself.
  std::vector<std::wstring> leftovers() const {
    // Iterating throws if the Glossary folder does not exist, so call this only after a command
    // has created it. Any name other than the two expected ones, such as an abandoned temporary
    // file, is returned.
    std::vector<std::wstring> names;
    for (const auto& entry : std::filesystem::directory_iterator(data() / L"Glossary")) {
      const std::wstring name = entry.path().filename().wstring();
      if (name != L".lock" && name != L"glossary.json") names.push_back(name);
    }
    return names;
  }

 private:
  ScratchFolder folder_;
};

TEST_F(GlossaryTest, ListingAFreshProfileCreatesNothing) {
  const Glossary listed = run({L"list"});
  EXPECT_EQ(listed, Glossary{});
  // With no active project the activeProject key is left out, not written as null.
  EXPECT_EQ(outputText(listed.json()), "{\n  \"projects\": {},\n  \"schemaVersion\": 1\n}\n");
  EXPECT_FALSE(std::filesystem::exists(data()));
  EXPECT_EQ(activeGlossary(data()), std::vector<std::string>{});

  // Arguments are checked before the disk is touched: both refusals must leave the data folder
  // uncreated. The name fails on its dots and slash, the term on its tab.
  EXPECT_EQ(failure({L"add", L"--project", L"../bad", L"a term"}), badProject);
  EXPECT_EQ(failure({L"add", L"--project", L"qa", L"a\tterm"}), badTerm);
  EXPECT_FALSE(std::filesystem::exists(data()));
}

TEST_F(GlossaryTest, TermsAreStoredComposedTrimmedAndOnceIgnoringCase) {
  // "Е" + combining diaeresis, three leading spaces, a double inner space, two trailing.
  run({L"add", L"--project", L"QA", L"   \u0415\u0308ж  and English  "});
  // The stored bytes show every normalisation at once: the project name is lower-cased, the letter
  // and its combining mark become one "Ё", outer spaces go and the double inner space becomes
  // single.
  const std::string stored = readAll(file());
  EXPECT_EQ(stored,
            "{\n  \"projects\": {\n    \"qa\": [\n      \"Ёж and English\"\n    ]\n  },\n"
            "  \"schemaVersion\": 1\n}\n");

  // Comparing content alone would miss a rewrite with identical bytes, so the write time is
  // compared as well.
  const auto before = std::filesystem::last_write_time(file());
  const Glossary same = run({L"add", L"--project", L"qa", L"ёж AND english"});
  // The first spelling wins: adding the same term in other letter case neither replaces it nor
  // adds a second entry.
  EXPECT_EQ(same.projects.at("qa"), std::vector<std::string>{"Ёж and English"});
  EXPECT_EQ(std::filesystem::last_write_time(file()), before) << "an unchanged glossary was rewritten";
  EXPECT_EQ(readAll(file()), stored);
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(GlossaryTest, UseRemoveAndOffFollowTheActiveProject) {
  run({L"add", L"--project", L"qa", L"Ёж and English"});
  run({L"add", L"--project", L"en", L"Purrnote"});
  // A project comes into being with its first term, so use cannot select one that was never added
  // to.
  EXPECT_EQ(failure({L"use", L"missing"}), "Проект словаря не найден. Сначала добавьте термин.");

  // The name given to use is lower-cased like the one given to add, so "QA" finds "qa".
  const Glossary active = run({L"use", L"QA"});
  EXPECT_EQ(active.activeProject, "qa");
  EXPECT_EQ(activeGlossary(data()), std::vector<std::string>{"Ёж and English"});

  // A job keeps the terms it was queued with; a later switch changes only new snapshots.
  const std::vector<std::string> queued = activeGlossary(data());
  run({L"use", L"en"});
  EXPECT_EQ(queued, std::vector<std::string>{"Ёж and English"});
  EXPECT_EQ(activeGlossary(data()), std::vector<std::string>{"Purrnote"});

  run({L"use", L"qa"});
  // Removal also ignores case. Taking out the last term leaves "qa" in place as an empty project
  // that is still active, which the JSON below shows.
  run({L"remove", L"--project", L"qa", L"ЁЖ AND ENGLISH"});
  const Glossary onlyQa = run({L"list", L"--project", L"qa"});
  EXPECT_EQ(outputText(onlyQa.json()),
            "{\n  \"activeProject\": \"qa\",\n  \"projects\": {\n    \"qa\": []\n  },\n  \"schemaVersion\": "
            "1\n}\n");
  // Filtering by an unknown project gives an empty result, not a failure, unlike use.
  EXPECT_EQ(run({L"list", L"--project", L"nothing"}).projects.size(), 0u);

  run({L"use", L"off"});
  // Switching off removes the key from the file altogether.
  EXPECT_EQ(readAll(file()).find("activeProject"), std::string::npos);
  EXPECT_TRUE(activeGlossary(data()).empty());
  // Removing from an unknown project succeeds, changes nothing and does not create the project, so
  // its result equals a plain list.
  EXPECT_EQ(run({L"remove", L"--project", L"absent", L"x"}), run({L"list"}));
}

TEST(GlossaryNames, ProjectNamesFollowTheirRules) {
  struct Case {
    std::wstring text;
    std::string stored;  // empty: refused
  };
  // Covers the length limit from both sides, 48 accepted and 49 refused. The first character must
  // be a letter or digit. "off" is refused in any case because "use off" means no project, while
  // "offline" shows that the whole name is compared and not its beginning.
  const Case cases[] = {
      {L"A_1", "a_1"},
      {L"qa", "qa"},
      {L"9-x", "9-x"},
      {std::wstring(48, L'a'), std::string(48, 'a')},
      {std::wstring(49, L'a'), ""},
      {L"Off", ""},
      {L"off", ""},
      {L"-x", ""},
      {L"_x", ""},
      {L"", ""},
      {L"проект", ""},
      {L"a b", ""},
      {L"a.b", ""},
      {L"offline", "offline"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(utf8(c.text));
    if (c.stored.empty())
      EXPECT_EQ(failureOf([&] { projectName(c.text); }), badProject);
    else
      EXPECT_EQ(projectName(c.text), c.stored);
  }
}

TEST(GlossaryNames, TermsFollowTheirRules) {
  struct Case {
    std::wstring text;
    std::string stored;  // empty: refused
  };
  const std::wstring cyrillic100(100, L'ж');  // 200 bytes of UTF-8
  // The limit is 200 bytes of UTF-8, not characters, and is applied after trimming. The padded
  // Cyrillic row is 204 bytes as typed and 200 once its four spaces are gone, so it passes, while
  // one more "x" after the 200 bytes is refused. The pairs "<|" and "|>" are refused anywhere in a
  // term, but a lone "|" is allowed. No-break and ideographic spaces count as spaces and collapse
  // into one.
  const Case cases[] = {
      {cyrillic100, utf8(cyrillic100)},
      {cyrillic100 + L"x", ""},
      {std::wstring(200, L'x'), std::string(200, 'x')},
      {std::wstring(201, L'x'), ""},
      {L"  " + cyrillic100 + L"  ", utf8(cyrillic100)},
      {L"a\tb", ""},
      {L"a\nb", ""},
      {L"a\rb", ""},
      {L"<|endoftext|>", ""},
      {L"a <| b", ""},
      {L"a |> b", ""},
      {L"a | b", "a | b"},
      {L"   ", ""},
      {L"", ""},
      {L"a\u00A0\u3000b", "a b"},
      {L"e\u0301", "\xC3\xA9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(utf8(c.text));
    if (c.stored.empty())
      EXPECT_EQ(failureOf([&] { glossaryTerm(c.text); }), badTerm);
    else
      EXPECT_EQ(glossaryTerm(c.text), c.stored);
  }
  // Case is ignored for Cyrillic as well as Latin, but "Ё" and "Е" stay different letters, so both
  // spellings can live in one project.
  EXPECT_TRUE(sameTerm("Ёж and English", "ЁЖ AND ENGLISH"));
  EXPECT_TRUE(sameTerm("Ёж and English", "ёж AND english"));
  EXPECT_FALSE(sameTerm("Ёж and English", "Еж and English"));
}

TEST_F(GlossaryTest, BadCommandsAreUsageErrors) {
  // Commands and options are matched with exact case, --project needs both its name and a value,
  // and a term has to arrive as one argument. "delete" is not an alias of remove.
  const std::vector<std::vector<std::wstring>> cases = {
      {},
      {L"List"},
      {L"list", L"--project"},
      {L"list", L"--Project", L"qa"},
      {L"list", L"qa"},
      {L"add", L"--project", L"qa"},
      {L"add", L"qa", L"term"},
      {L"add", L"--project", L"qa", L"term", L"more"},
      {L"remove", L"--project", L"qa"},
      {L"use"},
      {L"use", L"qa", L"now"},
      {L"delete", L"--project", L"qa", L"term"},
  };
  for (const auto& arguments : cases) {
    // The first row has no arguments, so indexing it without this check would read past the end.
    SCOPED_TRACE(arguments.empty() ? "(none)" : utf8(arguments[0]));
    EXPECT_EQ(failure(arguments), usage);
  }
  EXPECT_FALSE(std::filesystem::exists(data()));
}

TEST_F(GlossaryTest, LimitsRefuseTheSixtyFifthTermAndProject) {
  // Stores "term 0" to "term 63", which is exactly 64 terms, so "term 64" below would be the 65th.
  for (int i = 0; i < 64; ++i) run({L"add", L"--project", L"qa", L"term " + std::to_wstring(i)});
  const std::string before = readAll(file());
  EXPECT_EQ(failure({L"add", L"--project", L"qa", L"term 64"}), full);
  // An equal term is no addition, so it does not hit the limit.
  EXPECT_EQ(run({L"add", L"--project", L"qa", L"TERM 0"}).projects.at("qa").size(), 64u);
  // Neither the refused term nor the repeated one changed the file.
  EXPECT_EQ(readAll(file()), before);
  // Starts at 1 because "qa" is already a project: 1 + 63 makes 64, and "p64" would be the 65th.
  for (int i = 1; i < 64; ++i) run({L"add", L"--project", L"p" + std::to_wstring(i), L"x"});
  const std::string all = readAll(file());
  EXPECT_EQ(failure({L"add", L"--project", L"p64", L"x"}), full);
  EXPECT_EQ(readAll(file()), all);
  EXPECT_EQ(run({L"list"}).projects.size(), 64u);
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(GlossaryTest, DamagedFilesAreReportedAndNeverOverwritten) {
  // Creates the Glossary folder, which leftovers needs in order to iterate.
  run({L"add", L"--project", L"qa", L"seed"});
  const std::string nested = "{\"schemaVersion\": 1, \"projects\": {\"qa\": [[[[[\"x\"]]]]]}}";
  // Reading is strict where commands are lenient: a name or term that add would normalise counts
  // as damage when it is already stored that way. Several rows are valid JSON that breaks one
  // rule, such as a repeated term in other letter case or an active project with no entry. The
  // last row is a valid glossary followed by 1048576 spaces, so its size is the one thing wrong
  // with it.
  const std::pair<const char*, std::string> cases[] = {
      {"upper-case key", "{\"schemaVersion\": 1, \"projects\": {\"QA\": [\"x\"]}}"},
      {"unnormalised term", "{\"schemaVersion\": 1, \"projects\": {\"qa\": [\"  x\"]}}"},
      {"decomposed term", "{\"schemaVersion\": 1, \"projects\": {\"qa\": [\"\xD0\x95\xCC\x88\"]}}"},
      {"repeated term", "{\"schemaVersion\": 1, \"projects\": {\"qa\": [\"Ёж\", \"ёЖ\"]}}"},
      {"missing active",
       "{\"schemaVersion\": 1, \"activeProject\": \"en\", \"projects\": {\"qa\": [\"x\"]}}"},
      {"empty active", "{\"schemaVersion\": 1, \"activeProject\": \"\", \"projects\": {}}"},
      {"numeric term", "{\"schemaVersion\": 1, \"projects\": {\"qa\": [1]}}"},
      {"schema 2", "{\"schemaVersion\": 2, \"projects\": {}}"},
      {"no projects", "{\"schemaVersion\": 1}"},
      {"array", "[1]"},
      {"not JSON", "{\"schemaVersion\": 1,"},
      {"empty file", ""},
      {"too deep", nested},
      {"too large", "{\"schemaVersion\": 1, \"projects\": {}}" + std::string(1048576, ' ')},
  };
  for (const auto& [name, content] : cases) {
    SCOPED_TRACE(name);
    writeAll(file(), content);
    EXPECT_EQ(failure({L"list"}), damaged);
    // A valid add must fail too. Treating damage as an empty glossary would replace the user's
    // file with one holding a single term, which the byte comparison below would reveal.
    EXPECT_EQ(failure({L"add", L"--project", L"qa", L"new"}), damaged);
    EXPECT_EQ(failureOf([&] { activeGlossary(data()); }), damaged);
    EXPECT_EQ(readAll(file()), content);
    EXPECT_TRUE(leftovers().empty());
  }
  // The file written by another producer with a null active project is fine.
  writeAll(file(), "{\"schemaVersion\": 1, \"activeProject\": null, \"projects\": {\"qa\": []}}");
  // Null means no active project, whereas the empty string in the table above is damage. A project
  // with no terms is valid as well.
  EXPECT_EQ(run({L"list"}).projects.at("qa").size(), 0u);
}

TEST_F(GlossaryTest, AFailedReplacementKeepsTheOldGlossaryAndNoTemporaryFile) {
  run({L"add", L"--project", L"qa", L"old"});
  const std::string before = readAll(file());
  // Held open without delete sharing, the file cannot be replaced by the rename.
  const HANDLE holder =
      CreateFileW(file().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  // Without the hold the add below would succeed and the test would show nothing, so stop here.
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  EXPECT_EQ(failure({L"add", L"--project", L"qa", L"new"}), damaged);
  // Windows will not delete a file that is open without delete sharing, so the handle is closed
  // before the scratch folder goes away.
  CloseHandle(holder);
  EXPECT_EQ(readAll(file()), before);
  EXPECT_TRUE(leftovers().empty());
  EXPECT_EQ(run({L"list"}).projects.at("qa"), std::vector<std::string>{"old"});
}

TEST_F(GlossaryTest, ReplacementWaitsOutAScannerAndGivesUpOnAHoldThatNeverEnds) {
  using namespace std::chrono_literals;
  run({L"add", L"--project", L"qa", L"old"});
  {
    // The share flags leave out FILE_SHARE_DELETE, so the file can still be read but not replaced.
    // The add below starts during the 300 ms hold and has to succeed by waiting.
    const testing::OtherProcessHold scanner(file(), FILE_SHARE_READ | FILE_SHARE_WRITE, 300ms);
    ASSERT_TRUE(scanner.held());
    run({L"add", L"--project", L"qa", L"new"});
  }
  const std::string before = readAll(file());
  EXPECT_EQ(run({L"list"}).projects.at("qa"), (std::vector<std::string>{"old", "new"}));
  {
    // Here the hold lasts until the end of the block, so the add must stop trying at some point
    // and report failure instead of waiting forever.
    const testing::OtherProcessHold scanner(file(), FILE_SHARE_READ | FILE_SHARE_WRITE, -1ms);
    ASSERT_TRUE(scanner.held());
    EXPECT_EQ(failure({L"add", L"--project", L"qa", L"third"}), damaged);
  }
  // Read after the block has released the file; "third" must not have reached it.
  EXPECT_EQ(readAll(file()), before);
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(GlossaryTest, ConcurrentWritersAllLandAndReadersSeeWholeFiles) {
  // Puts a real file in place before the reader starts.
  run({L"add", L"--project", L"qa", L"first"});
  std::atomic<bool> writing{true};
  std::atomic<int> readerFailures{0}, reads{0};
  // Reads continuously while files are being replaced. A half-written or briefly missing file that
  // made a snapshot throw would be counted as a failure.
  std::thread reader([&] {
    while (writing) {
      try {
        glossarySnapshot(data() / L"Glossary");
        ++reads;
      } catch (const std::exception&) {
        ++readerFailures;
      }
    }
  });
  std::atomic<int> writerFailures{0};
  std::vector<std::thread> writers;
  // The writer number is captured by value because the loop changes it; the rest is captured by
  // reference, which holds because every thread is joined before those locals go.
  for (int w = 0; w < 4; ++w)
    writers.emplace_back([&, w] {
      for (int i = 0; i < 8; ++i) {
        // An exception leaving a thread function would end the whole process, so it is counted and
        // checked on the main thread.
        try {
          run({L"add", L"--project", L"qa", L"w" + std::to_wstring(w) + L"-" + std::to_wstring(i)});
        } catch (const std::exception&) {
          ++writerFailures;
        }
      }
    });
  for (auto& writer : writers) writer.join();
  // Cleared after the writers are joined, so reading overlaps all the writing, and before the
  // reader is joined, as its loop would otherwise never end.
  writing = false;
  reader.join();
  EXPECT_EQ(writerFailures, 0);
  EXPECT_EQ(readerFailures, 0);
  // Zero failures would mean nothing if the reader had never completed a read.
  EXPECT_GT(reads, 0);
  // 4 writers with 8 terms each, plus "first", make 33. Two writers starting from the same old
  // content would lose a term and leave fewer.
  EXPECT_EQ(run({L"list"}).projects.at("qa").size(), 33u);
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(GlossaryTest, ALinkedOrFileGlossaryFolderIsRefused) {
  // The parent has to exist so that a plain file can be put where the Glossary folder belongs.
  std::filesystem::create_directories(data());
  writeAll(data() / L"Glossary", "not a folder");
  EXPECT_EQ(failure({L"list"}), damaged);
  EXPECT_EQ(failure({L"add", L"--project", L"qa", L"x"}), damaged);
}

// A "Glossary" folder, or the whole application-data folder, that links elsewhere is refused
// and nothing is written through it into the link's target.
TEST(GlossaryLinks, ALinkedGlossaryOrApplicationDataFolderIsNeverWrittenThrough) {
  for (const bool wholeData : {false, true}) {
    SCOPED_TRACE(wholeData ? "application-data folder linked" : "Glossary folder linked");
    const ScratchFolder folder;
    const std::filesystem::path target = folder / L"elsewhere";
    std::filesystem::create_directory(target);
    const std::filesystem::path data = folder / L"Purrnote";
    // When the data folder itself is to be the link, its path must stay free for the link to be
    // created there.
    if (!wholeData) std::filesystem::create_directory(data);
    const testing::DirectoryLink link(wholeData ? data : data / L"Glossary", target);
    // Skipping returns from the whole test, so neither round runs without the right to create
    // links.
    if (!link.made()) GTEST_SKIP() << "creating symbolic links needs developer mode or the privilege";
    const auto run = [&](std::vector<std::wstring> arguments) {
      return failureOf([&] { glossary(data, arguments); });
    };
    EXPECT_EQ(run({L"add", L"--project", L"qa", L"Ёж"}), damaged);
    // Switching off would have nothing to change here, yet it must still fail: the link is refused
    // whatever the command would do.
    EXPECT_EQ(run({L"use", L"off"}), damaged);
    // The target is empty, so following the link would look like a fresh profile and return an
    // empty list instead of this failure.
    EXPECT_EQ(run({L"list"}), damaged);
    EXPECT_EQ(failureOf([&] { activeGlossary(data); }), damaged);
    EXPECT_TRUE(std::filesystem::is_empty(target)) << "written through the link";
  }
}

}  // namespace
}  // namespace purrnote
