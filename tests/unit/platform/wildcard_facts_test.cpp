// FindFirstFile patterns by the rules Win32 keeps from MS-DOS, with the 8.3
// short names of an NTFS system drive, on both backends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/status.h"
#include "platform/text.h"
#include "support/temp_machine.h"
#include "support/wine_shortfall.h"

namespace {

using platform::kInvalidHandleValue;

class WildcardFacts : public ::testing::Test {
 protected:
  WildcardFacts() {
    for (const char16_t* name :
         {u"abc", u"abc.txt", u"a.txtx", u"ab.c.d", u"abcdefghij.txt", u"x.t", u"b.TXT", u"a b.txt"}) {
      zentris::test::TempMachine::WriteFile(machine_.Host(dir_ + u"\\" + name), "x");
    }
  }
  // The names the pattern finds, "." and ".." left out.
  std::vector<std::u16string> Find(std::u16string_view pattern) const {
    std::vector<std::u16string> names;
    platform::FindData found;
    platform::Handle find = platform::FindFirstFile(dir_ + u"\\" + std::u16string(pattern), &found);
    if (find == kInvalidHandleValue) return names;
    do {
      if (found.fileName != u"." && found.fileName != u"..") names.push_back(found.fileName);
    } while (platform::FindNextFile(find, &found));
    platform::FindClose(find);
    return names;
  }

  zentris::test::TempMachine machine_;
  std::u16string dir_ = machine_.TempDir();
};

using Names = std::vector<std::u16string>;

TEST_F(WildcardFacts, PatternsFollowTheDosRules) {
  struct Case {
    const char16_t* pattern;
    Names names;      // in the order of their upper-case names
    bool wineAgrees;  // Wine's own matching departs from Windows here
  } cases[] = {
      // A "?" matches no character before a period or at the end.
      {u"???.*", {u"a b.txt", u"a.txtx", u"ab.c.d", u"abc", u"abc.txt", u"b.TXT", u"x.t"}, false},
      {u"abc.*", {u"abc", u"abc.txt"}, true},
      {u"a?c", {u"abc"}, true},
      // A three-letter extension also matches a longer one, through the short name (A~1.TXT).
      {u"*.txt", {u"a b.txt", u"a.txtx", u"abc.txt", u"abcdefghij.txt", u"b.TXT"}, true},
      {u"*.*", {u"a b.txt", u"a.txtx", u"ab.c.d", u"abc", u"abc.txt", u"abcdefghij.txt", u"b.TXT", u"x.t"}, true},
      {u"ABCDEF~1.TXT", {u"abcdefghij.txt"}, false},
      {u"*.c", {}, true},
      // "*." finds the names without an extension.
      {u"*.", {u"abc"}, false},
      {u"a*.", {u"abc"}, false},
      {u"????????.???",
       {u"a b.txt", u"a.txtx", u"ab.c.d", u"abc", u"abc.txt", u"abcdefghij.txt", u"b.TXT", u"x.t"},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(platform::WideToUtf8(c.pattern));
    Names found = Find(c.pattern);
    if (!c.wineAgrees && zentris::test::RunningOnWine() && found != c.names) {
      zentris::test::NoteWineShortfall(
          "FindFirstFile matches \"*.\", \"a*.\", \"?\" before a period and short names by rules of its own");
      continue;
    }
    EXPECT_EQ(found, c.names);
  }
}

}  // namespace
