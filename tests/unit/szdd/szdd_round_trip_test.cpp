// Our compressor's files expand to the input, by our expander and by
// libmspack, whatever the input's shape and however the streams are cut.
#include <gtest/gtest.h>

#include "anchors/szdd_anchors.h"
#include "anchors/szdd_samples.h"
#include "platform/szdd.h"
#include "szdd_test_util.h"

namespace {

using namespace platform::szdd;
using namespace zentris::anchors;
using zentris::test::Bytes;
using zentris::test::BytesOf;
using zentris::test::Concat;

struct Sample {
  const char* name;
  Bytes bytes;
};

Bytes Repeat(const Bytes& unit, std::size_t times) {
  Bytes out;
  for (std::size_t i = 0; i < times; ++i) out.insert(out.end(), unit.begin(), unit.end());
  return out;
}

std::vector<Sample> EdgeSamples() {
  return {
      {"empty", {}},
      {"one byte", {0x41}},
      {"two bytes", {0x00, 0xFF}},
      {"three spaces", BytesOf("   ")},
      {"spaces first, as the window starts", Concat({Bytes(40, ' '), BytesOf("x"), Bytes(20, ' ')})},
      {"a long run", Bytes(100000, 0)},
      {"period of three", Repeat(BytesOf("abc"), 5000)},
      {"period of seventeen", Repeat(RandomBytes(17, 1), 3000)},
      {"incompressible", RandomBytes(100000, 2)},
      {"up to the window start position", TextBytes(4080, 3)},
      {"one window", TextBytes(4096, 4)},
      {"one window and a byte", TextBytes(4097, 5)},
      {"repeats a whole window back", Repeat(RandomBytes(4096, 6), 3)},
      {"repeats just inside the window", Repeat(RandomBytes(4095, 7), 3)},
      {"repeats just beyond the window", Repeat(RandomBytes(4097, 8), 3)},
      {"ends in a short tail", Concat({RandomBytes(5000, 9), Repeat(BytesOf("xy"), 9)})},
      {"a compressor block and a little", MixedBytes(65536 + 17, 10)},
      {"many blocks", MixedBytes(700000, 11)},
      {"segments searched side by side, two batches", MixedBytes(2 * 4 * 1024 * 1024 + 1000, 15)},
  };
}

TEST(SzddRoundTrip, EdgeInputsExpandToThemselvesInBothExpanders) {
  for (const auto& sample : EdgeSamples()) {
    SCOPED_TRACE(sample.name);
    Bytes file = CompressBytes(sample.bytes, 'X');
    Header header;
    ASSERT_EQ(ParseHeader(file, header), HeaderKind::kSzdd);
    EXPECT_EQ(header.length, sample.bytes.size());
    EXPECT_EQ(header.missingCharacter, 'X');
    // Never worse than all literals: a flag byte per eight bytes.
    EXPECT_LE(file.size(), kHeaderSize + sample.bytes.size() + (sample.bytes.size() + 7) / 8);

    Bytes ours;
    EXPECT_EQ(ExpandBytes(file, ours), ExpandStatus::kDone);
    EXPECT_TRUE(ours == sample.bytes);
    MspackResult theirs = MspackExpand(file);
    EXPECT_EQ(theirs.error, 0);
    EXPECT_TRUE(theirs.bytes == sample.bytes);
  }
}

TEST(SzddRoundTrip, RepetitiveInputsShrink) {
  EXPECT_LT(CompressBytes(Bytes(100000, 0)).size(), 100000 / 8);  // 18 bytes in 17 bits at best
  EXPECT_LT(CompressBytes(TextBytes(100000, 12)).size(), 100000 / 2);
}

TEST(SzddRoundTrip, StreamsGiveTheSameBytesInAnyPieces) {
  Bytes input = MixedBytes(300000, 13);
  Bytes whole = CompressBytes(input);
  for (std::size_t step : {1u, 7u, 4099u, 70000u}) {
    SCOPED_TRACE(step);
    zentris::test::TrickleReader reader(input, step);
    VectorWriter writer;
    ASSERT_EQ(Compress(reader, input.size(), writer), CompressStatus::kDone);
    EXPECT_TRUE(writer.bytes == whole);

    zentris::test::TrickleReader compressed(whole, step);
    VectorWriter expanded;
    ExpandResult result = Expand(compressed, expanded);
    EXPECT_EQ(result.status, ExpandStatus::kDone);
    EXPECT_EQ(result.written, input.size());
    EXPECT_TRUE(expanded.bytes == input);
  }
}

TEST(SzddCompress, ReportsStreamsThatDoNotKeepTheirWord) {
  const Bytes input = TextBytes(10000, 14);
  const std::size_t n = input.size();
  struct Case {
    const char* name;
    std::size_t available;  // bytes the reader has
    std::uint64_t announced;
    bool readFails;  // after its bytes
    std::size_t writable;
    CompressStatus expected;
  };
  const Case cases[] = {
      {"fewer bytes than announced", n, n + 1, false, SIZE_MAX, CompressStatus::kLengthMismatch},
      {"no bytes where some were announced", 0, 1, false, SIZE_MAX, CompressStatus::kLengthMismatch},
      {"more bytes than announced", n, n - 1, false, SIZE_MAX, CompressStatus::kLengthMismatch},
      {"a read error", n, n + 1, true, SIZE_MAX, CompressStatus::kReadError},
      {"no room for the header", n, n, false, 3, CompressStatus::kWriteError},
      {"no room for the data", n, n, false, 100, CompressStatus::kWriteError},
      {"too long for the header", n, 1ull << 32, false, SIZE_MAX, CompressStatus::kTooLarge},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    zentris::test::TrickleReader reader(std::span<const std::uint8_t>(input).first(c.available), 5000, c.readFails);
    zentris::test::FullWriter writer(c.writable);
    EXPECT_EQ(Compress(reader, c.announced, writer), c.expected);
  }
}

}  // namespace
