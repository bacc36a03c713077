// Files made by Debian's mscompress: ours expands them as libmspack does,
// and our compressor's files are never larger.
#include <gtest/gtest.h>

#include "anchors/szdd_anchors.h"
#include "platform/szdd.h"
#include "support/szdd_samples.h"
#include "support/temp_machine.h"
#include "szdd_test_util.h"

namespace {

using namespace platform::szdd;
using namespace zentris::anchors;
using namespace zentris::test;

class SzddMscompress : public ::testing::Test {
 protected:
  void SetUp() override {
    if (MscompressPath().empty())
      GTEST_SKIP() << "mscompress is not installed (Debian package mscompress; scripts/lib.sh installs it)";
  }

  Bytes Mscompressed(const Bytes& input) {
    auto file = Mscompress(input, directory_.Path());
    EXPECT_TRUE(file.has_value()) << "mscompress failed";
    return file.value_or(Bytes{});
  }

  TempDirectory directory_;
};

TEST_F(SzddMscompress, ItsFilesExpandToTheOriginalAsLibmspackExpandsThem) {
  const struct {
    const char* name;
    Bytes bytes;
  } samples[] = {
      {"text", TextBytes(60000, 31)},
      {"mixed", MixedBytes(400000, 32)},
      {"zeros", Bytes(70000, 0)},
      {"incompressible", RandomBytes(50000, 33)},
      {"one window", TextBytes(4096, 34)},
      {"spaces", Bytes(5000, ' ')},
  };
  for (const auto& sample : samples) {
    SCOPED_TRACE(sample.name);
    Bytes file = Mscompressed(sample.bytes);
    Bytes ours;
    EXPECT_EQ(ExpandBytes(file, ours), ExpandStatus::kDone);
    EXPECT_TRUE(ours == sample.bytes);
    EXPECT_TRUE(MspackExpand(file).bytes == ours);
    EXPECT_LE(CompressBytes(sample.bytes).size(), file.size());
  }
}

TEST_F(SzddMscompress, TinyFilesExpandAsLibmspackExpandsThemUpToTheirLength) {
  // mscompress writes wrong literals for files of a few bytes, and a token
  // even for an empty one; libmspack expands every token, we stop at the
  // length in the header.
  for (std::size_t size : {0u, 1u, 2u, 5u, 15u, 16u, 17u}) {
    SCOPED_TRACE(size);
    Bytes file = Mscompressed(TextBytes(size, 35));
    Bytes ours;
    EXPECT_EQ(ExpandBytes(file, ours), ExpandStatus::kDone);
    MspackResult theirs = MspackExpand(file);
    EXPECT_EQ(theirs.error, 0);
    EXPECT_EQ(ours.size(), size);
    ASSERT_GE(theirs.bytes.size(), size);
    EXPECT_TRUE(std::equal(ours.begin(), ours.end(), theirs.bytes.begin()));
  }
}

}  // namespace
