// The tools' progress line: rewritten in place on a terminal, and off one a
// plain line only every few seconds, with the last one always shown.
#include <gtest/gtest.h>

#include <sstream>

#include "common/progress_line.h"

namespace zentris {
namespace {

using std::chrono::milliseconds;

class ProgressLineTest : public ::testing::Test {
 protected:
  ProgressLine::Clock Clock() {
    return [this] { return start_ + elapsed_; };
  }

  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  milliseconds elapsed_{0};
  std::ostringstream out_;
};

TEST_F(ProgressLineTest, OffATerminalALineEveryFiveSecondsAndTheLast) {
  ProgressLine line(out_, false, Clock());
  const struct {
    int atMs;
    const char* text;
    bool last;
    bool shown;
  } updates[] = {
      {0, "a", false, false},    {1000, "b", false, false}, {4999, "c", false, false},  {5000, "d", false, true},
      {9999, "e", false, false}, {10000, "f", false, true}, {10001, "g", false, false}, {10002, "h", true, true},
  };
  for (const auto& u : updates) {
    elapsed_ = milliseconds(u.atMs);
    EXPECT_EQ(line.Update(u.text, u.last), u.shown) << u.text << " at " << u.atMs << " ms";
  }
  EXPECT_EQ(out_.str(), "d\nf\nh\n");
}

TEST_F(ProgressLineTest, OnATerminalEveryUpdateRewritesTheLine) {
  ProgressLine line(out_, true, Clock());
  EXPECT_TRUE(line.Update("1 of 3", false));
  elapsed_ = milliseconds(10);
  EXPECT_TRUE(line.Update("2 of 3", false));
  EXPECT_TRUE(line.Update("3 of 3", true));
  EXPECT_EQ(out_.str(), "\r1 of 3\033[K\r2 of 3\033[K\r3 of 3\033[K\n");
}

}  // namespace
}  // namespace zentris
