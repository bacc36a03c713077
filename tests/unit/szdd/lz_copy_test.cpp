// LZOpenFile, LZCopy and LZClose: on the emulated machine our expander, on
// Windows lz32 expanding our compressor's files.
#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/lz.h"
#include "platform/szdd.h"
#include "support/szdd_samples.h"
#include "support/temp_machine.h"
#include "support/wine_shortfall.h"
#include "szdd_test_util.h"

namespace {

using namespace platform;
using namespace zentris::test;

class LzCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CreateDirectory(kDir) || GetLastError() == kAlreadyExists);
  }

  static std::u16string In(std::u16string_view name) { return kDir + u"\\" + std::u16string(name); }

  void Put(std::u16string_view name, const Bytes& bytes) {
    TempMachine::WriteFile(machine_.Host(In(name)), std::string(bytes.begin(), bytes.end()));
  }
  Bytes Get(std::u16string_view name) {
    std::string text = TempMachine::ReadFile(machine_.Host(In(name)));
    return Bytes(text.begin(), text.end());
  }

  // Opens both ends as the package installer does, copies, closes.
  std::int32_t Copy(std::u16string_view from, std::u16string_view to) {
    LzHandle source = LZOpenFile(In(from), kOfRead);
    LzHandle target = LZOpenFile(In(to), kOfCreate);
    EXPECT_GT(source, 0);
    EXPECT_GT(target, 0);
    std::int32_t result = LZCopy(source, target);
    LZClose(source);
    LZClose(target);
    return result;
  }

  static inline const std::u16string kDir = u"C:\\lztest";
  TempMachine machine_;
};

TEST_F(LzCopy, FilesThatAreNotCompressedAreCopiedAsTheyAre) {
  const Sample samples[] = {
      {"empty", {}},
      {"one byte", {0x5A}},
      {"the magic without the rest of a header", BytesOf(std::string_view("SZDD\x88\xF0\x27\x33" "A\0\1\0\0", 13))},
      {"a large file", MixedBytes(200000, 41)},
  };
  for (const auto& sample : samples) {
    SCOPED_TRACE(sample.name);
    Put(u"plain.bin", sample.bytes);
    EXPECT_EQ(Copy(u"plain.bin", u"copy.bin"), static_cast<std::int32_t>(sample.bytes.size()));
    EXPECT_TRUE(Get(u"copy.bin") == sample.bytes);
  }
}

TEST_F(LzCopy, CompressedFilesAreExpanded) {
  for (const auto& sample : {Sample{"mixed", MixedBytes(200000, 42)}, Sample{"run", Bytes(70000, 0)},
                             Sample{"tiny", BytesOf("x")}}) {
    SCOPED_TRACE(sample.name);
    Put(u"packed.bi_", szdd::CompressBytes(sample.bytes));
    EXPECT_EQ(Copy(u"PACKED.BI_", u"unpacked.bin"), static_cast<std::int32_t>(sample.bytes.size()));
    EXPECT_TRUE(Get(u"unpacked.bin") == sample.bytes);
  }
}

TEST_F(LzCopy, ACompressedFileCutShortGivesWhatItHoldsAsASuccess) {
  Bytes original = MixedBytes(200000, 43);
  Bytes file = szdd::CompressBytes(original);

  Put(u"half.bi_", Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(file.size() / 2)));
  std::int32_t copied = Copy(u"half.bi_", u"half.bin");
  Bytes partial = Get(u"half.bin");
  EXPECT_GT(copied, 0);
  EXPECT_LT(copied, 200000);
  EXPECT_EQ(static_cast<std::size_t>(copied), partial.size());
  EXPECT_TRUE(std::equal(partial.begin(), partial.end(), original.begin()));

  Put(u"header.bi_", Bytes(file.begin(), file.begin() + szdd::kHeaderSize));
  EXPECT_EQ(Copy(u"header.bi_", u"header.bin"), 0);
  EXPECT_TRUE(Get(u"header.bin").empty());
}

TEST_F(LzCopy, CreatingEmptiesAnExistingFile) {
  Put(u"source.bin", {1, 2, 3});
  Put(u"old.bin", Bytes(1000, 9));
  EXPECT_EQ(Copy(u"source.bin", u"old.bin"), 3);
  EXPECT_EQ(Get(u"old.bin"), (Bytes{1, 2, 3}));
}

TEST_F(LzCopy, MissingSourcesFailToOpen) {
  SetLastError(kSuccess);
  EXPECT_EQ(LZOpenFile(In(u"missing.bin"), kOfRead), kLzErrorBadInHandle);
  EXPECT_EQ(GetLastError(), kFileNotFound);
  EXPECT_EQ(LZOpenFile(u"C:\\nowhere-lz\\file.bin", kOfRead), kLzErrorBadInHandle);
  if (RunningOnWine()) {
    EXPECT_EQ(GetLastError(), kFileNotFound);
    NoteWineShortfall("LZOpenFile of a file in a missing directory reports 2, where CreateFile reports 3");
  } else {
    EXPECT_EQ(GetLastError(), kPathNotFound);
  }
}

}  // namespace
