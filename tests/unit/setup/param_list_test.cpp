#include "toolkit/setup/param_list.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace setup {
namespace {

std::vector<std::pair<std::u16string, std::u16string>> Parsed(std::u16string_view text) {
  ParamList list;
  list.Parse(text);
  std::vector<std::pair<std::u16string, std::u16string>> out;
  for (const auto& e : list.Entries()) out.emplace_back(e.name, e.value);
  return out;
}

using Pairs = std::vector<std::pair<std::u16string, std::u16string>>;

TEST(ParamListParse, LinesBecomeEntriesInFirstSetOrder) {
  EXPECT_EQ(Parsed(u"A=1\nB=2\nA=3"), (Pairs{{u"A", u"3"}, {u"B", u"2"}}));
  EXPECT_EQ(Parsed(u"A=x=y"), (Pairs{{u"A", u"x=y"}}));
  EXPECT_EQ(Parsed(u"A=1\r\nB=2\r\n"), (Pairs{{u"A", u"1\r"}, {u"B", u"2\r"}}));
  EXPECT_EQ(Parsed(u"=v"), (Pairs{{u"", u"v"}}));
  EXPECT_EQ(Parsed(u" A = 1 \nA=2"), (Pairs{{u" A ", u" 1 "}, {u"A", u"2"}}));
}

TEST(ParamListParse, TextWithoutAssignmentsGivesNothing) {
  EXPECT_TRUE(Parsed(u"").empty());
  EXPECT_TRUE(Parsed(u"\n\n\n").empty());
  EXPECT_TRUE(Parsed(u"no equals here\n\nnor here").empty());
  EXPECT_EQ(Parsed(u"A=1\n"), (Pairs{{u"A", u"1"}}));
}

TEST(ParamListParse, AnyCodeUnitsAndHugeTextsParse) {
  std::u16string text;
  for (char16_t c = 0; c < 0x300; ++c) text.push_back(c);
  ParamList list;
  list.Parse(text);  // the NUL and the line feeds inside split lines; nothing breaks
  std::u16string huge(4 << 20, u'x');
  huge += u"=value";
  list.Parse(huge);
  EXPECT_EQ(list.Value(std::u16string(4 << 20, u'x')), u"value");
}

TEST(ParamListParse, ManyDistinctNamesParseInLinearTime) {
  // A long parameter file must not compare each line with every line before it.
  std::u16string text;
  for (int i = 0; i < 100000; ++i) {
    std::string line = "N" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    text.append(line.begin(), line.end());
  }
  text += u"N5=last";
  auto start = std::chrono::steady_clock::now();
  ParamList list;
  list.Parse(text);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  ASSERT_EQ(list.Count(), 100000u);
  EXPECT_EQ(list.Entries()[5].value, u"last");
  EXPECT_EQ(list.Value(u"N99999"), u"99999");
  EXPECT_EQ(list.Entries().back().name, u"N99999");
}

TEST(ParamListLookup, ExactCaseSensitiveNames) {
  ParamList list;
  list.Parse(u"LogPath=C:\\log.txt\n LogPath=spaced");
  EXPECT_EQ(list.Lookup(u"LogPath").value(), u"C:\\log.txt");
  EXPECT_FALSE(list.Lookup(u"logpath").has_value());
  EXPECT_EQ(list.Value(u"Missing"), u"");
  EXPECT_EQ(list.Value(u" LogPath"), u"spaced");
  EXPECT_EQ(list.Count(), 2u);
}

TEST(ParamListResolvePackagePath, JoinsArchiveFileUnderTransferDir) {
  struct Case {
    std::u16string text;
    std::u16string expected;
  };
  const Case cases[] = {
      {u"TransferDir=C:\\Transfer\nArchiveFile=pkg.arc", u"C:\\Transfer\\pkg.arc"},
      {u"TransferDir=C:\\Transfer\\\nArchiveFile=pkg.arc", u"C:\\Transfer\\pkg.arc"},
      {u"ArchiveFile=pkg.arc", u"\\pkg.arc"},
      {u"TransferDir=C:\\Transfer", u"C:\\Transfer\\"},
      {u"TransferDir=C:\\T\nArchiveFile=D:\\full\\pkg.arc", u"C:\\T\\D:\\full\\pkg.arc"},
  };
  for (const auto& c : cases) {
    ParamList list;
    list.Parse(c.text);
    list.ResolvePackagePath();
    EXPECT_EQ(list.Value(u"ArchiveFile"), c.expected);
  }
  ParamList list;
  list.Parse(u"TransferDir=C:\\T\nOther=1");
  list.ResolvePackagePath();
  EXPECT_EQ(list.Entries().back().name, u"ArchiveFile");
}

}  // namespace
}  // namespace setup
