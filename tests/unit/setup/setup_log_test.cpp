#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/test_seams.h"
#include "support/temp_machine.h"
#include "toolkit/setup/message_sink.h"
#include "toolkit/setup/setup_log.h"

namespace setup {
namespace {

platform::SystemTime FixedTime() {
  platform::SystemTime t;
  t.year = 2026;
  t.month = 12;
  t.day = 21;
  t.hour = 23;
  t.minute = 59;
  t.second = 58;
  return t;
}

class SetupLogTest : public ::testing::Test {
 protected:
  void SetUp() override { MessageSink = Message; }
  void TearDown() override { CloseLog(); }
  zentris::test::TempMachine machine;
};

TEST_F(SetupLogTest, LinesCarryUtcStampTextAndCrLf) {
  platform::ClockOperations clock = platform::RealClock();
  clock.getSystemTime = FixedTime;
  platform::ScopedClock fixed(clock);
  OpenLog(u"C:\\Temp\\Setup.log");
  ASSERT_TRUE(LogIsOpen());
  Report(kLevelDetail, u"Path %s", u"C:\\100%\\x");
  Report(kLevelTrace, u"not logged");
  Report(kLevelProgress, u"\u00e9t\u00e9");
  Report(kLevelDetail, u"no 8-bit form \u4e00");
  CloseLog();
  EXPECT_EQ(machine.ReadFile(machine.Host(u"C:\\temp\\setup.LOG")),
            "20261221 23:59:58 Path C:\\100%\\x\r\n"
            "20261221 23:59:58 \xe9t\xe9\r\n"
            "20261221 23:59:58 \r\n");
}

TEST_F(SetupLogTest, RealClockStampIsUtc) {
  OpenLog(u"C:\\utc.log");
  Report(kLevelDetail, u"now");
  CloseLog();
  std::string line = machine.ReadFile(machine.Host(u"C:\\utc.log"));
  std::time_t now = std::time(nullptr);
  std::tm utc = *std::gmtime(&now);
  char expected[16];
  std::strftime(expected, sizeof expected, "%Y%m%d %H", &utc);
  EXPECT_EQ(line.substr(0, 11), expected);  // the hour, read the same second, in UTC
}

TEST_F(SetupLogTest, SuccessiveOpensAppend) {
  OpenLog(u"C:\\two.log");
  Report(kLevelDetail, u"first");
  CloseLog();
  OpenLog(u"C:\\two.log");
  Report(kLevelDetail, u"second");
  CloseLog();
  std::string text = machine.ReadFile(machine.Host(u"C:\\two.log"));
  EXPECT_LT(text.find("first"), text.find("second"));
}

TEST_F(SetupLogTest, UnopenablePathsGiveNoLog) {
  OpenLog(std::nullopt);
  EXPECT_FALSE(LogIsOpen());
  OpenLog(u"C:\\Missing\\Dir\\x.log");
  EXPECT_FALSE(LogIsOpen());
  OpenLog(u"C:\\\u4e00.log");  // the runtime cannot name it in 8 bits
  EXPECT_FALSE(LogIsOpen());
  OpenLog(u"Q:\\unmapped.log");
  EXPECT_FALSE(LogIsOpen());
  Report(kLevelDetail, u"goes nowhere");
}

}  // namespace
}  // namespace setup
