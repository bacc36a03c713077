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

// Every length at every distance that overlaps the match itself (and a few
// beyond), each after literals of its own, so every repeat has a new pattern.
TEST(SzddLibmspack, AgreesWithOursOnRepeatsCloserThanTheirLength) {
  struct Token {
    unsigned distance;  // 0 for a literal
    unsigned length;
  };
  std::vector<Token> tokens;
  for (unsigned distance = 1; distance <= 24; ++distance) {
    for (unsigned n = 3; n <= 18; ++n) {
      tokens.insert(tokens.end(), distance, Token{0, 1});
      tokens.push_back({distance, n});
    }
  }
  std::mt19937 random(20240602);
  Bytes body;
  std::uint32_t length = 0;
  for (std::size_t next = 0; next < tokens.size();) {
    std::size_t flagsAt = body.size();
    body.push_back(0);
    for (int bit = 0; bit < 8 && next < tokens.size(); ++bit, ++next) {
      const Token& token = tokens[next];
      if (token.distance == 0) {
        body[flagsAt] |= static_cast<std::uint8_t>(1 << bit);
        body.push_back(static_cast<std::uint8_t>(random()));
      } else {
        unsigned position = (4096 - 16 + length - token.distance) % 4096;
        body.push_back(static_cast<std::uint8_t>(position));
        body.push_back(static_cast<std::uint8_t>((position >> 4 & 0xF0) | (token.length - 3)));
      }
      length += token.length;
    }
  }
  auto header = FormatHeader({0, length});
  Bytes file = Concat({Bytes(header.begin(), header.end()), body});
  Bytes ours;
  ASSERT_EQ(ExpandBytes(file, ours), ExpandStatus::kDone);
  MspackResult theirs = MspackExpand(file);
  ASSERT_EQ(theirs.error, 0);
  EXPECT_TRUE(ours == theirs.bytes);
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
