// Our compressor's files expand to the input, whatever the input's shape and
// however the streams are cut.
#include <gtest/gtest.h>

#include "platform/szdd.h"
#include "support/szdd_samples.h"
#include "szdd_test_util.h"

namespace {

using namespace platform::szdd;
using namespace zentris::test;

TEST(SzddRoundTrip, EdgeInputsExpandToThemselves) {
  for (const auto& sample : EdgeSamples()) {
    SCOPED_TRACE(sample.name);
    Bytes file = CompressBytes(sample.bytes, 'X');
    Header header;
    ASSERT_EQ(ParseHeader(file, header), HeaderKind::kSzdd);
    EXPECT_EQ(header.length, sample.bytes.size());
    EXPECT_EQ(header.missingCharacter, 'X');
    // Never worse than all literals: a flag byte per eight bytes.
    EXPECT_LE(file.size(), kHeaderSize + sample.bytes.size() + (sample.bytes.size() + 7) / 8);
    Bytes expanded;
    EXPECT_EQ(ExpandBytes(file, expanded), ExpandStatus::kDone);
    EXPECT_TRUE(expanded == sample.bytes);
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
    TrickleReader reader(input, step);
    VectorWriter writer;
    ASSERT_EQ(Compress(reader, input.size(), writer), CompressStatus::kDone);
    EXPECT_TRUE(writer.bytes == whole);

    TrickleReader compressed(whole, step);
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
    TrickleReader reader(std::span<const std::uint8_t>(input).first(c.available), 5000, c.readFails);
    FullWriter writer(c.writable);
    EXPECT_EQ(Compress(reader, c.announced, writer), c.expected);
  }
  EXPECT_TRUE(CompressBytes({}).size() == kHeaderSize);
}

}  // namespace
