#include <gtest/gtest.h>

#include <vector>

#include "platform/clock.h"
#include "toolkit/setup/message_format.h"
#include "toolkit/setup/message_sink.h"
#include "toolkit/setup/setup_log.h"

namespace setup {
namespace {

TEST(FormatText, SubsetDirectives) {
  EXPECT_EQ(FormatText(u"%s assigned as service name", {u"KELDRIM.Quillex"}),
            u"KELDRIM.Quillex assigned as service name");
  EXPECT_EQ(FormatText(u"Dumping ParamList - %d elements", {7}), u"Dumping ParamList - 7 elements");
  EXPECT_EQ(FormatText(u"%ld and %d", {-2147483647L - 1, -12}), u"-2147483648 and -12");
  EXPECT_EQ(FormatText(u"100%% done", {}), u"100% done");
  EXPECT_EQ(FormatText(u"\t%s=%s", {u"A", u"50%s"}), u"\tA=50%s");  // an argument's % stays
}

TEST(FormatText, MismatchesShowInsteadOfCrashing) {
  EXPECT_EQ(FormatText(u"%s and %d", {}), u"%s and %d");
  EXPECT_EQ(FormatText(u"%d", {u"text"}), u"%d");
  EXPECT_EQ(FormatText(u"%x %", {1}), u"%x %");
}

TEST(FormatText, CutAt511Characters) {
  std::u16string big(2000, u'y');
  EXPECT_EQ(FormatText(u"%s", {big}).size(), kMessageLimit);
  EXPECT_EQ(FormatText(big, {}).size(), kMessageLimit);
  std::u16string exact(511, u'z');
  EXPECT_EQ(FormatText(u"%s", {exact}), exact);
  EXPECT_EQ(FormatText(u"a%d", {123}, 3), u"a12");
}

TEST(To8Bit, LatinOneBytesOrNothing) {
  EXPECT_EQ(To8Bit(u"plain").value(), "plain");
  EXPECT_EQ(To8Bit(u"\u00e9\u00ff").value(), "\xe9\xff");
  EXPECT_FALSE(To8Bit(u"euro \u20ac").has_value());
  EXPECT_EQ(To8Bit(u"").value(), "");
}

TEST(FormatTimestamp, FixedWidthUtcFields) {
  platform::SystemTime t;
  t.year = 2026;
  t.month = 3;
  t.day = 4;
  t.hour = 5;
  t.minute = 6;
  t.second = 7;
  EXPECT_EQ(FormatTimestamp(t), "20260304 05:06:07 ");
  t.hour = 23;
  t.minute = 59;
  t.second = 0;
  EXPECT_EQ(FormatTimestamp(t), "20260304 23:59:00 ");
  // SYSTEMTIME's last year has five digits: the field grows, as printf's does.
  t.year = 30827;
  EXPECT_EQ(FormatTimestamp(t), "308270304 23:59:00 ");
}

struct HostCall {
  std::int32_t context;
  std::int32_t level;
  std::string text;
};
std::vector<HostCall> hostCalls;
extern "C" void RecordingHost(std::int32_t context, std::int32_t level, const char* text) {
  hostCalls.push_back({context, level, text});
}

TEST(Message, LevelsDecideWhereAMessageGoes) {
  MessageSink = Message;
  hostCalls.clear();
  RecordHost(RecordingHost, 42);
  Report(4, u"dropped");
  Report(5, u"detail");
  Report(9, u"detail too");
  Report(10, u"progress %d", 1);
  Report(12, u"euro \u20ac");
  ASSERT_EQ(hostCalls.size(), 2u);
  EXPECT_EQ(hostCalls[0].context, 42);
  EXPECT_EQ(hostCalls[0].level, 10);
  EXPECT_EQ(hostCalls[0].text, "progress 1");
  EXPECT_EQ(hostCalls[1].level, 12);
  EXPECT_EQ(hostCalls[1].text, "");  // no 8-bit form: an empty text

  hostCalls.clear();
  RecordHost(RecordingHost, 0);
  Report(10, u"context zero: nothing for the host");
  RecordHost(nullptr, 7);
  Report(10, u"no callback");
  EXPECT_TRUE(hostCalls.empty());
  EXPECT_EQ(RecordedContext(), 7);
}

}  // namespace
}  // namespace setup
