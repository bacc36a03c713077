// What the emulated machine's LZ calls do where Wine's lz32 falls short of
// Windows or where a test needs the machine's fault hook.
#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/lz.h"
#include "platform/szdd.h"
#include "platform/test_seams.h"
#include "platform/unique_handle.h"
#include "support/szdd_samples.h"
#include "support/temp_machine.h"
#include "szdd_test_util.h"

namespace {

using namespace platform;
using namespace zentris::test;

class LzMachine : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(CreateDirectory(u"C:\\lz") || GetLastError() == kAlreadyExists); }
  void Put(const std::u16string& path, const Bytes& bytes) {
    TempMachine::WriteFile(machine_.Host(path), std::string(bytes.begin(), bytes.end()));
  }
  TempMachine machine_;
};

TEST_F(LzMachine, OpensAreRefusedAsWindowsRefusesThem) {
  Put(u"C:\\lz\\readonly.bin", {4});
  ASSERT_TRUE(SetFileAttributes(u"C:\\lz\\readonly.bin", kFileAttributeReadonly));
  UniqueFileHandle held(CreateFile(u"C:\\lz\\held.bin", kGenericWrite, 0, kCreateAlways, kFileAttributeNormal));
  ASSERT_TRUE(held);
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
    EXPECT_EQ(GetLastError(), c.status);
  }
  EXPECT_EQ(TempMachine::ReadFile(machine_.Host(u"C:\\lz\\readonly.bin")), "\x04");
}

TEST_F(LzMachine, HandlesAndFailingStreamsGiveTheLzErrors) {
  Put(u"C:\\lz\\packed.bi_", szdd::CompressBytes(TextBytes(100000, 45)));
  LzHandle source = LZOpenFile(u"C:\\lz\\packed.bi_", kOfRead);
  LzHandle target = LZOpenFile(u"C:\\lz\\out.bin", kOfCreate);
  ASSERT_GT(source, 0);
  ASSERT_GT(target, 0);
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
