#include <gtest/gtest.h>

#include "platform/files.h"
#include "support/pe_builder.h"
#include "support/temp_machine.h"
#include "support/wine_shortfall.h"
#include "toolkit/package/file_checks.h"
#include "toolkit/package/package_file.h"

namespace package {
namespace {

TEST(GetFileVersionText, FixedFileVersionWordsInOrder) {
  zentris::test::TempMachine machine;
  zentris::test::PeVersion version = zentris::test::PeWithVersion(2, 50, 0, 17);
  version.productVersion = {9, 9, 9, 9};  // the product version is not used
  zentris::test::WriteVersionedPe(machine.Host(u"C:\\v32.dll"), version);
  version = zentris::test::PeWithVersion(65535, 65535, 65535, 65535);
  version.pe32Plus = true;
  zentris::test::WriteVersionedPe(machine.Host(u"C:\\v64.dll"), version);
  version.withResource = false;
  zentris::test::WriteVersionedPe(machine.Host(u"C:\\none.dll"), version);

  std::u16string text = u"stale";
  EXPECT_EQ(GetFileVersionText(u"C:\\v32.dll", text), 1);
  EXPECT_EQ(text, u"2.50.0.17");
  EXPECT_EQ(GetFileVersionText(u"C:\\v64.dll", text), 1);
  EXPECT_EQ(text, u"65535.65535.65535.65535");
  EXPECT_EQ(GetFileVersionText(u"C:\\none.dll", text), 0);
  EXPECT_EQ(text, u"");
  text = u"stale";
  EXPECT_EQ(GetFileVersionText(u"C:\\missing.dll", text), 0);
  EXPECT_EQ(text, u"");
}

TEST(GetFileSizeByName, SizeOrZero) {
  zentris::test::TempMachine machine;
  machine.WriteFile(machine.Host(u"C:\\five.bin"), "12345");
  machine.WriteFile(machine.Host(u"C:\\empty.bin"), "");
  machine.WriteFile(machine.Host(u"C:\\readonly.bin"), "abc");
  ASSERT_TRUE(platform::SetFileAttributes(u"C:\\readonly.bin", platform::kFileAttributeReadonly));
  EXPECT_EQ(GetFileSizeByName(u"C:\\five.bin"), 5u);
  EXPECT_EQ(GetFileSizeByName(u"c:\\FIVE.BIN"), 5u);
  EXPECT_EQ(GetFileSizeByName(u"C:\\empty.bin"), 0u);
  EXPECT_EQ(GetFileSizeByName(u""), 0u);
  EXPECT_EQ(GetFileSizeByName(u"C:\\missing.bin"), 0u);
  // It opens for writing too: a read-only file, or one another program holds
  // without sharing, reads as 0.
  if (zentris::test::WineWritesReadOnlyFiles()) {
    zentris::test::NoteWineShortfall("run as root, Wine opens read-only files for writing");
  } else {
    EXPECT_EQ(GetFileSizeByName(u"C:\\readonly.bin"), 0u);
  }
  OwnedFile holder(u"C:\\five.bin", platform::kGenericRead, 0, platform::kOpenExisting);
  ASSERT_TRUE(holder.IsOpen());
  EXPECT_EQ(GetFileSizeByName(u"C:\\five.bin"), 0u);
}

}  // namespace
}  // namespace package
