#include <gtest/gtest.h>

#include <string>

#include "speakers/path_checks.h"

namespace purrnote {
namespace {

TEST(PathChecks, LinksAndTheWrongKindAreRefused) {
  EXPECT_TRUE(pathAccepted(false, false, false));
  EXPECT_TRUE(pathAccepted(false, true, true));
  EXPECT_FALSE(pathAccepted(true, false, false));   // a symbolic link to a file
  EXPECT_FALSE(pathAccepted(true, true, true));     // a junction
  EXPECT_FALSE(pathAccepted(false, true, false));
  EXPECT_FALSE(pathAccepted(false, false, true));
}

TEST(PathChecks, OnlyTheOwnerMayHaveRights) {
  const std::string changed = "Владелец или права голосовых профилей изменились.";
  const std::string others = "Голосовые профили должны быть доступны только владельцу.";
  const OwnerFacts owned{true, true, false, 1, true, {{}}};
  struct Case {
    const char* what;
    void (*change)(OwnerFacts&);
    std::string expected;
  } cases[] = {
      {"owner-only file", [](OwnerFacts&) {}, ""},
      {"user unknown", [](OwnerFacts& f) { f.userRead = false; }, changed},
      {"another owner", [](OwnerFacts& f) { f.ownerIsUser = false; }, changed},
      {"a file with two links", [](OwnerFacts& f) { f.links = 2; }, changed},
      {"a folder is exempt from links", [](OwnerFacts& f) { f.directory = true; f.links = 3; }, ""},
      {"no DACL", [](OwnerFacts& f) { f.daclPresent = false; }, changed},
      {"an empty DACL", [](OwnerFacts& f) { f.entries.clear(); }, changed},
      {"rights for another account", [](OwnerFacts& f) { f.entries.push_back({true, true, false}); }, others},
      {"a deny entry", [](OwnerFacts& f) { f.entries.push_back({true, false, true}); }, others},
      {"an unreadable entry", [](OwnerFacts& f) { f.entries.push_back({false, true, true}); },
       "Не удалось проверить права голосовых профилей."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OwnerFacts facts = owned;
    c.change(facts);
    EXPECT_EQ(ownerRefusal(facts), c.expected);
  }
}

}  // namespace
}  // namespace purrnote
