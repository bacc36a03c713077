// The basic platform calls, run on both backends: ANSI code page conversions,
// the UTC clock, and the append stream behind the setup log.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/status.h"
#include "platform/text.h"
#include "support/temp_machine.h"

namespace {

using zentris::test::TempMachine;

struct AnsiCase {
  std::string bytes;
  std::u16string wide;
};

TEST(AnsiCodePage, ConvertsWindows1252BothWays) {
  TempMachine machine;
  ASSERT_EQ(platform::AnsiCodePage(), 1252u);
  const AnsiCase cases[] = {
      {"plain", u"plain"},
      {"\x80", u"\u20AC"},          // euro sign
      {"\x81\x8D\x8F\x90\x9D", u"\u0081\u008D\u008F\u0090\u009D"},  // unassigned: same value
      {"\x9F", u"\u0178"},
      {"\xE9\xFF", u"\u00E9\u00FF"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::AnsiToWide(c.bytes), c.wide) << c.bytes;
    EXPECT_EQ(platform::WideToAnsi(c.wide), c.bytes) << c.bytes;
  }
  EXPECT_EQ(platform::WideToAnsi(u"a\u4E00b"), "a?b");
  EXPECT_EQ(platform::AnsiToWide(""), u"");
}

// UTF-8 both ways, with ASCII before, between and after the characters that
// take more than one byte, so that a run of plain characters and the rest
// meet at every position.
TEST(Utf8Text, ConvertsBothWaysAroundPlainRuns) {
  const AnsiCase cases[] = {
      {"", u""},
      {"C:\\ZENTRIS\\m1.dat", u"C:\\ZENTRIS\\m1.dat"},
      {"\xC3\xA9t\xC3\xA9", u"\u00E9t\u00E9"},
      {"caf\xC3\xA9", u"caf\u00E9"},
      {"a\344\270\200b", u"a\u4E00b"},
      {"x\xF0\x9F\x98\x80y", u"x\U0001F600y"},  // a surrogate pair
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::Utf8ToWide(c.bytes), c.wide) << c.bytes;
    EXPECT_EQ(platform::WideToUtf8(c.wide), c.bytes) << c.bytes;
  }
  // What has no other form becomes U+FFFD, after the plain run as anywhere.
  std::u16string loneSurrogate = u"abXc";
  loneSurrogate[2] = 0xD800;
  EXPECT_EQ(platform::WideToUtf8(loneSurrogate), "ab\357\277\275c");
  EXPECT_EQ(platform::Utf8ToWide("ab\377c"), u"ab\uFFFDc");
  EXPECT_EQ(platform::Utf8ToWide("abc\xC3"), u"abc\uFFFD");  // cut short
}

TEST(SystemClock, GivesUtc) {
  std::time_t before = std::time(nullptr);
  platform::SystemTime now = platform::GetSystemTime();
  std::time_t after = std::time(nullptr);
  std::tm expected = *std::gmtime(&before);
  if (before != after && now.second != expected.tm_sec) expected = *std::gmtime(&after);
  EXPECT_EQ(now.year, expected.tm_year + 1900);
  EXPECT_EQ(now.month, expected.tm_mon + 1);
  EXPECT_EQ(now.day, expected.tm_mday);
  EXPECT_EQ(now.hour, expected.tm_hour);
  EXPECT_EQ(now.minute, expected.tm_min);
}

TEST(AppendStream, CreatesThenAppendsBytesUnchanged) {
  TempMachine machine;
  std::u16string path = machine.TempDir() + u"\\append.log";
  for (const char* piece : {"one\r\n", "two\n"}) {
    auto stream = platform::AppendStream::Open(path);
    ASSERT_TRUE(stream);
    EXPECT_TRUE(stream->Write(piece, std::char_traits<char>::length(piece)));
  }
  EXPECT_EQ(TempMachine::ReadFile(machine.Host(path)), "one\r\ntwo\n");
}

TEST(AppendStream, FailsWithTheStatusOfTheOpen) {
  TempMachine machine;
  platform::SetLastError(platform::kSuccess);
  EXPECT_FALSE(platform::AppendStream::Open(machine.TempDir() + u"\\missing\\x.log"));
  EXPECT_EQ(platform::GetLastError(), platform::kPathNotFound);
  platform::SetLastError(platform::kSuccess);
  EXPECT_FALSE(platform::AppendStream::Open(machine.TempDir()));  // a directory
  EXPECT_EQ(platform::GetLastError(), platform::kAccessDenied);
}

}  // namespace
