// libmspack, an independent expander, reads our compressor's files as the
// input, and reads any token stream as ours does.
#include <gtest/gtest.h>

#include <random>

#include "anchors/szdd_anchors.h"
#include "platform/szdd.h"
#include "szdd_test_util.h"

namespace {

using namespace platform::szdd;
using namespace zentris::test;
using zentris::anchors::MspackExpand;
using zentris::anchors::MspackResult;

TEST(SzddLibmspack, ExpandsOurFilesToTheInput) {
  for (const auto& sample : EdgeSamples()) {
    SCOPED_TRACE(sample.name);
    MspackResult theirs = MspackExpand(CompressBytes(sample.bytes));
    EXPECT_EQ(theirs.error, 0);
    EXPECT_TRUE(theirs.bytes == sample.bytes);
  }
}

// Random flag bytes, literals and matches anywhere in the window, with the
// header promising exactly what they make.
Bytes RandomTokenFile(std::mt19937& random) {
  Bytes body;
  std::uint32_t length = 0;
  int groups = 1 + static_cast<int>(random() % 900);
  for (int g = 0; g < groups; ++g) {
    auto flags = static_cast<std::uint8_t>(random());
    body.push_back(flags);
    for (int bit = 0; bit < 8; ++bit) {
      if (flags >> bit & 1) {
        body.push_back(static_cast<std::uint8_t>(random()));
        length += 1;
      } else {
        unsigned n = 3 + random() % 16;
        unsigned position = random() % 4096;
        body.push_back(static_cast<std::uint8_t>(position));
        body.push_back(static_cast<std::uint8_t>((position >> 4 & 0xF0) | (n - 3)));
        length += n;
      }
    }
  }
  auto header = FormatHeader({0, length});
  return Concat({Bytes(header.begin(), header.end()), body});
}

TEST(SzddLibmspack, AgreesWithOursOnRandomTokenStreams) {
  std::mt19937 random(20240601);
  for (int i = 0; i < 300; ++i) {
    Bytes file = RandomTokenFile(random);
    Bytes ours;
    ASSERT_EQ(ExpandBytes(file, ours), ExpandStatus::kDone);
    MspackResult theirs = MspackExpand(file);
    ASSERT_EQ(theirs.error, 0);
    ASSERT_TRUE(ours == theirs.bytes) << "stream " << i;
  }
}

}  // namespace
