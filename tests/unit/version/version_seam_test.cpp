// GetFileVersionInfoSize, GetFileVersionInfo and VerQueryValue on an
// emulated machine, with the statuses Win32 reports.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "platform/files.h"
#include "platform/pe_version.h"
#include "platform/test_seams.h"
#include "platform/text.h"
#include "platform/unique_handle.h"
#include "platform/version.h"
#include "support/pe_builder.h"
#include "support/temp_machine.h"
#include "support/wine_shortfall.h"

namespace zentris::test {
namespace {

const std::u16string kDll = u"C:\\windows\\system32\\probe.dll";

class VersionSeam : public ::testing::Test {
 protected:
  void SetUp() override {
    PeVersion version = PeWithVersion(2, 50, 0, 17);
    std::filesystem::create_directories(machine_.Host(u"C:\\windows\\system32"));
    WriteVersionedPe(machine_.Host(kDll), version);
  }
  TempMachine machine_;
};

TEST_F(VersionSeam, TheFixedFileInfoComesBackThroughTheBlock) {
  std::uint32_t handle = 99;
  std::uint32_t size = platform::GetFileVersionInfoSize(u"c:\\WINDOWS\\System32\\PROBE.DLL", &handle);
  ASSERT_GT(size, 92u);
  EXPECT_EQ(handle, 0u);
  std::vector<std::uint8_t> buffer(2 * size);  // as callers size it
  ASSERT_TRUE(platform::GetFileVersionInfo(kDll, 0, static_cast<std::uint32_t>(buffer.size()), buffer.data()));
  const void* value = nullptr;
  std::uint32_t length = 0;
  ASSERT_TRUE(platform::VerQueryValue(buffer.data(), u"\\", &value, &length));
  ASSERT_EQ(length, sizeof(platform::VsFixedFileInfo));
  platform::VsFixedFileInfo info;
  std::memcpy(&info, value, sizeof info);
  EXPECT_EQ(info.signature, platform::kFixedFileInfoSignature);
  EXPECT_EQ(platform::pe::FileVersionText(info), u"2.50.0.17");

  ASSERT_TRUE(platform::VerQueryValue(buffer.data(), u"\\StringFileInfo\\040904b0\\FileVersion", &value, &length));
  EXPECT_EQ(length, 10u);  // characters, with the NUL
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(value)), u"2.50.0.17");

  // A table is found too, with a value of no length.
  for (const char16_t* table : {u"\\StringFileInfo", u"\\StringFileInfo\\040904B0", u"\\VarFileInfo"}) {
    length = 99;
    EXPECT_TRUE(platform::VerQueryValue(buffer.data(), table, &value, &length)) << platform::WideToUtf8(table);
    EXPECT_EQ(length, 0u) << platform::WideToUtf8(table);
  }

  platform::SetLastError(0);
  EXPECT_FALSE(platform::VerQueryValue(buffer.data(), u"\\StringFileInfo\\040904b0\\Nope", &value, &length));
  EXPECT_EQ(platform::GetLastError(), platform::kResourceTypeNotFound);
}

TEST_F(VersionSeam, FilesWithoutAVersionFailWithWin32Statuses) {
  PeVersion bare = PeWithVersion(1, 0, 0, 0);
  bare.withResource = false;
  WriteVersionedPe(machine_.Host(u"C:\\bare.dll"), bare);
  TempMachine::WriteFile(machine_.Host(u"C:\\notes.txt"), "not a program");
  TempMachine::WriteFile(machine_.Host(u"C:\\empty.dll"), "");
  struct Case {
    const char16_t* path;
    platform::Status status;
  };
  const Case cases[] = {
      {u"C:\\windows\\system32\\missing.dll", platform::kFileNotFound},
      {u"C:\\no such dir\\probe.dll", platform::kPathNotFound},
      {u"C:\\notes.txt\\probe.dll", platform::kPathNotFound},
      {u"Q:\\probe.dll", platform::kPathNotFound},
      {u"C:\\bare.dll", platform::kResourceDataNotFound},
      {u"C:\\notes.txt", platform::kResourceDataNotFound},
      {u"C:\\empty.dll", platform::kResourceDataNotFound},
      {u"C:\\windows", platform::kAccessDenied},
  };
  for (const auto& c : cases) {
    std::string what(c.path, c.path + std::char_traits<char16_t>::length(c.path));
    platform::Status status = c.status;
    if (what == "Q:\\probe.dll" && zentris::test::RunningOnWine()) {
      zentris::test::NoteWineShortfall("a file on a drive that is not mapped is missing (2), not a missing path (3)");
      status = platform::kFileNotFound;
    }
    platform::SetLastError(0);
    EXPECT_EQ(platform::GetFileVersionInfoSize(c.path, nullptr), 0u) << what;
    EXPECT_EQ(platform::GetLastError(), status) << what;
    std::uint8_t buffer[256];
    platform::SetLastError(0);
    EXPECT_FALSE(platform::GetFileVersionInfo(c.path, 0, sizeof buffer, buffer)) << what;
    EXPECT_EQ(platform::GetLastError(), status) << what;
  }
}

// The file is opened as a data file: other readers do not stop it, a holder
// that shares no reading does, and so does a writer.
TEST_F(VersionSeam, LockedFilesFailWithASharingViolation) {
  struct Case {
    std::uint32_t access, share;
    bool readable;
  };
  const Case cases[] = {{platform::kGenericRead, platform::kFileShareRead, true},
                        {platform::kGenericRead, 0, false},
                        {platform::kGenericWrite, platform::kFileShareRead | platform::kFileShareWrite, false}};
  for (const auto& c : cases) {
    platform::UniqueFileHandle holder(platform::CreateFile(kDll, c.access, c.share, platform::kOpenExisting, 0));
    ASSERT_TRUE(holder);
    platform::SetLastError(0);
    std::uint32_t size = platform::GetFileVersionInfoSize(kDll, nullptr);
    if (c.access == platform::kGenericWrite && zentris::test::RunningOnWine()) {
      zentris::test::NoteWineShortfall("version.dll reads a file that another holds open for writing");
      EXPECT_GT(size, 0u);
      continue;
    }
    EXPECT_EQ(size > 0, c.readable) << c.access << " " << c.share;
    if (!c.readable) {
      EXPECT_EQ(platform::GetLastError(), platform::kSharingViolation);
    }
  }
  EXPECT_GT(platform::GetFileVersionInfoSize(kDll, nullptr), 0u);
}

// A buffer shorter than the block gets as much of it as fits, and queries
// stay inside it (each buffer is exactly its size on the heap).
TEST_F(VersionSeam, ShortBuffersHoldACutBlock) {
  const void* value = nullptr;
  std::uint32_t length = 0;
  auto fits = [&](std::uint32_t size, const char16_t* subBlock) {
    std::vector<std::uint8_t> buffer(size);
    if (!platform::GetFileVersionInfo(kDll, 0, size, buffer.data())) return false;
    return platform::VerQueryValue(buffer.data(), subBlock, &value, &length);
  };
  EXPECT_TRUE(fits(92, u"\\"));
  if (zentris::test::RunningOnWine()) {
    // Wine's VerQueryValue walks the block by its stored length, past the
    // caller's buffer; the cut is only checked where that is safe to run.
    zentris::test::NoteWineShortfall("VerQueryValue on a cut version block reads past the buffer");
    std::uint8_t tiny[5];
    EXPECT_TRUE(platform::GetFileVersionInfo(kDll, 0, sizeof tiny, tiny));  // truncated, as documented
    return;
  }
  EXPECT_FALSE(fits(91, u"\\"));
  EXPECT_FALSE(fits(120, u"\\StringFileInfo\\040904b0\\FileVersion"));
  std::uint8_t tiny[5];
  EXPECT_FALSE(platform::GetFileVersionInfo(kDll, 0, sizeof tiny, tiny));
  EXPECT_EQ(platform::GetLastError(), platform::kInsufficientBuffer);
}

TEST_F(VersionSeam, AnOverrideStandsInForTheFileOperations) {
  {
    platform::ScopedVersion failing({[](std::u16string_view, std::uint32_t*) -> std::uint32_t { return 0; },
                                     [](std::u16string_view, std::uint32_t, std::uint32_t, void*) {
                                       platform::SetLastError(platform::kReadFault);
                                       return false;
                                     }});
    std::uint8_t buffer[1024];
    EXPECT_EQ(platform::GetFileVersionInfoSize(kDll, nullptr), 0u);
    EXPECT_FALSE(platform::GetFileVersionInfo(kDll, 0, sizeof buffer, buffer));
    EXPECT_EQ(platform::GetLastError(), platform::kReadFault);
  }
  EXPECT_GT(platform::GetFileVersionInfoSize(kDll, nullptr), 0u);
}

}  // namespace
}  // namespace zentris::test
