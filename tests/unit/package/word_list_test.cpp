#include "toolkit/package/word_list.h"

#include <gtest/gtest.h>

namespace package {
namespace {

TEST(WordListSplit, BlanksQuotesAndNoEscapes) {
  using Words = std::vector<std::u16string>;
  const struct {
    std::u16string_view line;
    Words words;
  } cases[] = {
      {u"NOTESFILE - \"C:\\Gateway\\nzentris.exe\"", {u"NOTESFILE", u"-", u"C:\\Gateway\\nzentris.exe"}},
      {u"A S \"C:\\Program Files\\x.dll\"", {u"A", u"S", u"C:\\Program Files\\x.dll"}},
      {u"A - \"\"", {u"A", u"-", u""}},
      {u"  \t\nA\t\tB\n", {u"A", u"B"}},
      {u"A - C:\\Program Files\\x.dll", {u"A", u"-", u"C:\\Program", u"Files\\x.dll"}},
      {u"A - \"open to the end", {u"A", u"-", u"open to the end"}},
      {u"ab\"c d", {u"ab\"c", u"d"}},
      {u"\"a\"\"b\"", {u"a", u"b"}},
      {u"A - \"x\"\r", {u"A", u"-", u"x", u"\r"}},
      {u"", {}},
      {u" \t ", {}},
  };
  WordList list;
  for (const auto& c : cases) {
    list.Split(c.line);
    EXPECT_EQ(list.Words(), c.words) << std::string(c.line.begin(), c.line.end());
  }
}

}  // namespace
}  // namespace package
