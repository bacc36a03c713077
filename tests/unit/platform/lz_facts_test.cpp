// LZ expansion as lz32 does it, on both backends: compressed files expand,
// others are copied, a cut file gives what it holds and counts as a success.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/lz.h"
#include "platform/status.h"
#include "platform/szdd.h"
#include "support/temp_machine.h"

namespace {

class LzFacts : public ::testing::Test {
 protected:
  std::u16string At(std::u16string_view name) const { return machine_.TempDir() + u"\\" + std::u16string(name); }
  void Write(std::u16string_view name, const std::string& bytes) const {
    zentris::test::TempMachine::WriteFile(machine_.Host(At(name)), bytes);
  }
  std::string Read(std::u16string_view name) const {
    return zentris::test::TempMachine::ReadFile(machine_.Host(At(name)));
  }
  // LZCopy of one file into another, by name.
  std::int32_t Copy(std::u16string_view from, std::u16string_view to) const {
    platform::LzHandle source = platform::LZOpenFile(At(from), platform::kOfRead);
    if (source < 0) return source;
    platform::LzHandle target = platform::LZOpenFile(At(to), platform::kOfCreate);
    if (target < 0) {
      platform::LZClose(source);
      return target;
    }
    std::int32_t copied = platform::LZCopy(source, target);
    platform::LZClose(source);
    platform::LZClose(target);
    return copied;
  }

  zentris::test::TempMachine machine_;
};

std::string Sample(std::size_t size) {
  std::string text;
  for (std::size_t i = 0; text.size() < size; ++i) text += "line " + std::to_string(i % 977) + " of the sample\r\n";
  return text.substr(0, size);
}

std::string Compressed(const std::string& bytes) {
  auto packed = platform::szdd::CompressBytes(
      {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  return std::string(packed.begin(), packed.end());
}

TEST_F(LzFacts, CompressedFilesExpandAndOthersAreCopied) {
  std::string sample = Sample(200000);
  Write(u"plain.txt", sample);
  Write(u"packed.tx_", Compressed(sample));
  EXPECT_EQ(Copy(u"plain.txt", u"plain.out"), 200000);
  EXPECT_EQ(Read(u"plain.out"), sample);
  EXPECT_EQ(Copy(u"packed.tx_", u"packed.out"), 200000);
  EXPECT_EQ(Read(u"packed.out"), sample);
}

TEST_F(LzFacts, ACutFileGivesWhatItHoldsAsASuccess) {
  std::string sample = Sample(200000);
  std::string packed = Compressed(sample);
  Write(u"half.tx_", packed.substr(0, packed.size() / 2));
  Write(u"header.tx_", packed.substr(0, 14));
  std::int32_t copied = Copy(u"half.tx_", u"half.out");
  EXPECT_GT(copied, 0);
  EXPECT_LT(copied, 200000);
  EXPECT_EQ(Read(u"half.out"), sample.substr(0, static_cast<std::size_t>(copied)));
  EXPECT_EQ(Copy(u"header.tx_", u"header.out"), 0);
  EXPECT_EQ(Read(u"header.out"), "");
}

TEST_F(LzFacts, AMissingSourceCannotBeOpened) {
  platform::SetLastError(0);
  EXPECT_EQ(platform::LZOpenFile(At(u"missing.tx_"), platform::kOfRead), platform::kLzErrorBadInHandle);
  EXPECT_EQ(platform::GetLastError(), platform::kFileNotFound);
}

}  // namespace
