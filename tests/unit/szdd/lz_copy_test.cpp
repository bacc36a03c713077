// LZOpenFile, LZCopy and LZClose on an emulated machine.
#include <gtest/gtest.h>

#include "anchors/szdd_anchors.h"
#include "anchors/szdd_samples.h"
#include "platform/files.h"
#include "platform/lz.h"
#include "platform/szdd.h"
#include "support/temp_machine.h"
#include "szdd_test_util.h"

namespace {

using namespace platform;
using zentris::test::Bytes;
using zentris::test::TempMachine;

class LzCopy : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(CreateDirectory(u"C:\\lz")); }

  void Put(const std::u16string& path, const Bytes& bytes) {
    TempMachine::WriteFile(machine_.Host(path), std::string(bytes.begin(), bytes.end()));
  }
  Bytes Get(const std::u16string& path) {
    std::string text = TempMachine::ReadFile(machine_.Host(path));
    return Bytes(text.begin(), text.end());
  }

  // Opens both ends as the package installer does, copies, closes.
  std::int32_t Copy(const std::u16string& from, const std::u16string& to) {
    LzHandle source = LZOpenFile(from, kOfRead);
    LzHandle target = LZOpenFile(to, kOfCreate);
    EXPECT_GT(source, 0);
    EXPECT_GT(target, 0);
    std::int32_t result = LZCopy(source, target);
    LZClose(source);
    LZClose(target);
    return result;
  }

  TempMachine machine_;
};

TEST_F(LzCopy, FilesThatAreNotCompressedAreCopiedAsTheyAre) {
  const struct {
    const char* name;
    Bytes bytes;
  } samples[] = {
      {"empty", {}},
      {"one byte", {0x5A}},
      {"the magic without the rest of a header", zentris::test::BytesOf(std::string_view("SZDD\x88\xF0\x27\x33" "A\0\1\0\0", 13))},
      {"a large file", zentris::anchors::MixedBytes(200000, 41)},
  };
  for (const auto& sample : samples) {
    SCOPED_TRACE(sample.name);
    Put(u"C:\\lz\\plain.bin", sample.bytes);
    EXPECT_EQ(Copy(u"C:\\lz\\plain.bin", u"C:\\lz\\copy.bin"), static_cast<std::int32_t>(sample.bytes.size()));
    EXPECT_TRUE(Get(u"C:\\lz\\copy.bin") == sample.bytes);
  }
}

TEST_F(LzCopy, CompressedFilesAreExpanded) {
  Bytes original = zentris::anchors::MixedBytes(200000, 42);
  std::vector<Bytes> files = {szdd::CompressBytes(original)};
  zentris::test::TempDirectory work;
  if (auto made = zentris::anchors::Mscompress(original, work.Path())) files.push_back(*made);
  for (const Bytes& file : files) {
    Put(u"C:\\lz\\packed.bi_", file);
    EXPECT_EQ(Copy(u"C:\\LZ\\PACKED.BI_", u"C:\\lz\\unpacked.bin"), 200000);
    EXPECT_TRUE(Get(u"C:\\lz\\unpacked.bin") == original);
  }
}

TEST_F(LzCopy, ACompressedFileCutShortGivesWhatItHoldsAsASuccess) {
  Bytes original = zentris::anchors::MixedBytes(200000, 43);
  Bytes file = szdd::CompressBytes(original);

  Put(u"C:\\lz\\half.bi_", Bytes(file.begin(), file.begin() + file.size() / 2));
  std::int32_t copied = Copy(u"C:\\lz\\half.bi_", u"C:\\lz\\half.bin");
  Bytes partial = Get(u"C:\\lz\\half.bin");
  EXPECT_GT(copied, 0);
  EXPECT_LT(copied, 200000);
  EXPECT_EQ(static_cast<std::size_t>(copied), partial.size());
  EXPECT_TRUE(std::equal(partial.begin(), partial.end(), original.begin()));

  Put(u"C:\\lz\\header.bi_", Bytes(file.begin(), file.begin() + szdd::kHeaderSize));
  EXPECT_EQ(Copy(u"C:\\lz\\header.bi_", u"C:\\lz\\header.bin"), 0);
  EXPECT_TRUE(Get(u"C:\\lz\\header.bin").empty());
}

TEST_F(LzCopy, OpensFailAsWin32OpensFail) {
  Put(u"C:\\lz\\source.bin", {1, 2, 3});
  Put(u"C:\\lz\\readonly.bin", {4});
  ASSERT_TRUE(SetFileAttributes(u"C:\\lz\\readonly.bin", kFileAttributeReadonly));
  Handle held = CreateFile(u"C:\\lz\\held.bin", kGenericWrite, 0, kCreateAlways, kFileAttributeNormal);
  ASSERT_NE(held, kInvalidHandleValue);
  Bytes modeB = szdd::CompressBytes(Bytes(100, 7));
  modeB[8] = 'B';
  Put(u"C:\\lz\\modeb.bi_", modeB);

  const struct {
    const char* name;
    std::u16string path;
    std::uint16_t style;
    LzHandle result;
    Status status;
  } cases[] = {
      {"missing file", u"C:\\lz\\missing.bin", kOfRead, kLzErrorBadInHandle, kFileNotFound},
      {"missing directory", u"C:\\nowhere\\file.bin", kOfRead, kLzErrorBadInHandle, kPathNotFound},
      {"read-only target", u"C:\\lz\\readonly.bin", kOfCreate, kLzErrorBadInHandle, kAccessDenied},
      {"target held open", u"C:\\lz\\held.bin", kOfCreate, kLzErrorBadInHandle, kSharingViolation},
      {"directory as target", u"C:\\lz", kOfCreate, kLzErrorBadInHandle, kAccessDenied},
      {"source held open", u"C:\\lz\\held.bin", kOfRead, kLzErrorBadInHandle, kSharingViolation},
      {"an unknown compression mode", u"C:\\lz\\modeb.bi_", kOfRead, kLzErrorUnknownAlg, kSuccess},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetLastError(kSuccess);
    EXPECT_EQ(LZOpenFile(c.path, c.style), c.result);
    if (c.status != kSuccess) {
      EXPECT_EQ(GetLastError(), c.status);
    }
  }
  EXPECT_EQ(Get(u"C:\\lz\\readonly.bin"), Bytes{4});
  CloseHandle(held);

  // OF_CREATE empties an existing file.
  Put(u"C:\\lz\\old.bin", Bytes(1000, 9));
  EXPECT_EQ(Copy(u"C:\\lz\\source.bin", u"C:\\lz\\old.bin"), 3);
  EXPECT_EQ(Get(u"C:\\lz\\old.bin"), (Bytes{1, 2, 3}));
}

TEST_F(LzCopy, HandlesAndFailingStreamsGiveTheLzErrors) {
  Put(u"C:\\lz\\packed.bi_", szdd::CompressBytes(zentris::anchors::TextBytes(100000, 44)));
  LzHandle source = LZOpenFile(u"C:\\lz\\packed.bi_", kOfRead);
  LzHandle target = LZOpenFile(u"C:\\lz\\out.bin", kOfCreate);
  ASSERT_GT(source, 0);
  ASSERT_GT(target, 0);
  EXPECT_NE(source, target);
  EXPECT_EQ(LZCopy(target + source + 100, target), kLzErrorBadInHandle);
  EXPECT_EQ(LZCopy(source, target + source + 100), kLzErrorBadOutHandle);
  {
    ScopedFileFault full([](std::u16string_view operation, std::u16string_view path) -> std::optional<Status> {
      if (operation == u"WriteFile" && path == u"C:\\lz\\out.bin") return 112;  // disk full
      return std::nullopt;
    });
    EXPECT_EQ(LZCopy(source, target), kLzErrorWrite);
  }
  {
    ScopedFileFault broken([](std::u16string_view operation, std::u16string_view) -> std::optional<Status> {
      if (operation == u"ReadFile") return kReadFault;
      return std::nullopt;
    });
    EXPECT_EQ(LZCopy(source, target), kLzErrorRead);
  }
  EXPECT_EQ(LZCopy(source, target), 100000);  // a copy starts from the beginning each time
  LZClose(source);
  LZClose(target);
  EXPECT_EQ(LZCopy(source, target), kLzErrorBadInHandle);
  LZClose(source);  // closing twice does nothing
}

}  // namespace
