#include <gtest/gtest.h>

#include <algorithm>

#include "platform/files.h"
#include "platform/lz.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "support/captured_messages.h"
#include "support/package_bytes.h"
#include "support/pe_builder.h"
#include "support/temp_machine.h"
#include "toolkit/package/package_errors.h"
#include "toolkit/package/package_file.h"
#include "toolkit/package/zip_file.h"
#include "toolkit/registry/registry_key.h"

namespace package {
namespace {

using zentris::test::CapturedMessages;

// Level 5 and up: what reaches the setup log.
std::vector<std::string> Logged(const CapturedMessages& messages) {
  std::vector<std::string> texts;
  for (const auto& m : messages.All())
    if (m.level >= 5) texts.push_back(m.text);
  return texts;
}

class Extract : public ::testing::Test {
 protected:
  Extract() { EXPECT_TRUE(platform::CreateDirectory(u"C:\\dest")); }

  std::string Read(const std::u16string& path) const { return machine.ReadFile(machine.Host(path)); }
  void Write(const std::u16string& path, const std::string& bytes) const {
    machine.WriteFile(machine.Host(path), bytes);
  }
  bool Exists(const std::u16string& path) const {
    return platform::GetFileAttributes(path) != platform::kInvalidFileAttributes;
  }
  std::uint32_t Count(std::u16string_view path) {
    setup::RegistryKey key(platform::HkeyLocalMachine(),
                           u"Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs");
    std::uint32_t value = 0;
    key.ReadDword(path, value);
    return value;
  }

  zentris::test::TempMachine machine;
  CZIPFile member = zentris::test::PackageMember(u"A", u"a.txt", "new bytes");
};

TEST_F(Extract, InstallsIntoTheDirectoryWithOrWithoutBackslash) {
  for (std::u16string directory : {u"C:\\dest", u"C:\\dest\\"}) {
    std::u16string destination = directory;
    CapturedMessages messages;
    EXPECT_EQ(member.Extract(destination), 1);
    EXPECT_EQ(destination, u"C:\\dest\\a.txt");
    EXPECT_EQ(member.copied.path, u"C:\\dest\\a.txt");
    EXPECT_EQ(Read(u"C:\\dest\\a.txt"), "new bytes");
    EXPECT_FALSE(Exists(u"C:\\dest\\~buf0001.tmp"));
    EXPECT_TRUE(Logged(messages).empty());
  }
  member.info.fileName = u"sub\\b.txt";  // a sub-directory that exists stays inside
  ASSERT_TRUE(platform::CreateDirectory(u"C:\\dest\\sub"));
  std::u16string destination = u"C:\\dest";
  EXPECT_EQ(member.Extract(destination), 1);
  EXPECT_EQ(Read(u"C:\\dest\\sub\\b.txt"), "new bytes");
}

TEST_F(Extract, OverwriteAndVersionRules) {
  const std::string installedPe = zentris::test::BuildVersionedPe(zentris::test::PeWithVersion(2, 0, 0, 0));
  struct Case {
    const char* name;
    std::int32_t overwriteMode;
    std::int32_t checkVersion;
    std::u16string packageVersion;
    std::string installed;  // bytes of the installed file
    bool overwritten;
    std::string message;
  };
  const Case cases[] = {
      {"never overwrite wins over versions", 2, 1, u"3.0.0.0", installedPe, false, "Not overwriting  C:\\dest\\a.txt"},
      {"same version kept", 3, 1, u"2.0.0.0", installedPe, false, "Current file is newer/same  C:\\dest\\a.txt"},
      {"newer installed kept", 0, 1, u"1.9.0.0", installedPe, false, "Current file is newer/same  C:\\dest\\a.txt"},
      {"older installed replaced", 3, 1, u"2.0.0.1", installedPe, true, ""},
      {"no version resource replaced", 3, 1, u"1.0.0.0", "plain text", true, ""},
      {"versions not checked", 3, 0, u"1.0.0.0", installedPe, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write(u"C:\\dest\\a.txt", c.installed);
    member.info.overwriteMode = c.overwriteMode;
    member.info.checkVersion = c.checkVersion;
    member.info.version = c.packageVersion;
    member.info.size = c.overwritten ? 9 : member.info.size;
    std::u16string destination = u"C:\\dest";
    CapturedMessages messages;
    EXPECT_EQ(member.Extract(destination), 1);
    EXPECT_EQ(destination, u"C:\\dest\\a.txt");
    EXPECT_EQ(Read(u"C:\\dest\\a.txt"), c.overwritten ? "new bytes" : c.installed);
    EXPECT_EQ(Logged(messages), c.message.empty() ? std::vector<std::string>{}
                                                  : std::vector<std::string>{c.message});
  }
}

TEST_F(Extract, SharedFilesAreCountedUnlessNeverOverwritten) {
  member.info.shared = 1;
  member.info.checkVersion = 1;
  member.info.version = u"1.0.0.0";
  std::u16string destination = u"C:\\dest";
  CapturedMessages messages;
  EXPECT_EQ(member.Extract(destination), 1);
  EXPECT_EQ(Count(u"C:\\dest\\a.txt"), 2u);
  EXPECT_EQ(Logged(messages).back(), "IncrementReferenceCount(C:\\dest\\a.txt)=2");
  zentris::test::WriteVersionedPe(machine.Host(u"C:\\dest\\a.txt"), zentris::test::PeWithVersion(1, 0, 0, 0));
  destination = u"C:\\dest";
  EXPECT_EQ(member.Extract(destination), 1);  // kept as the same version, counted again
  EXPECT_EQ(Count(u"C:\\dest\\a.txt"), 3u);
  member.info.overwriteMode = 2;
  destination = u"C:\\dest";
  EXPECT_EQ(member.Extract(destination), 1);
  EXPECT_EQ(Count(u"C:\\dest\\a.txt"), 3u);
}

TEST_F(Extract, SizeMismatchIsReportedButInstalled) {
  member.info.size = 4;
  std::u16string destination = u"C:\\dest";
  CapturedMessages messages;
  EXPECT_EQ(member.Extract(destination), 1);
  EXPECT_EQ(Logged(messages), (std::vector<std::string>{
                                  "Copy file error:  (Source and destination sizes do not match)",
                                  "Copy file error: Original size = 4, Copied size = 9 \n"}));
  EXPECT_FALSE(Exists(u"C:\\dest\\~buf0001.tmp"));
  EXPECT_EQ(member.copied.path, u"C:\\dest\\a.txt");
}

TEST_F(Extract, TemporaryFileThatCannotBeMadeFailsSilently) {
  std::u16string destination = u"C:\\missing";
  CapturedMessages messages;
  EXPECT_EQ(member.Extract(destination), 0);
  EXPECT_EQ(destination, u"C:\\missing\\a.txt");
  Write(u"C:\\dest\\~buf0001.tmp", "old");
  ASSERT_TRUE(platform::SetFileAttributes(u"C:\\dest\\~buf0001.tmp", platform::kFileAttributeReadonly));
  destination = u"C:\\dest";
  EXPECT_EQ(member.Extract(destination), 0);
  EXPECT_TRUE(Logged(messages).empty());
  EXPECT_FALSE(Exists(u"C:\\dest\\a.txt"));
  EXPECT_EQ(member.copied.path, u"");
}

TEST_F(Extract, TargetsThatCannotBeOpenedLeaveTheTemporaryFile) {
  Write(u"C:\\dest\\readonly.txt", "old");
  ASSERT_TRUE(platform::SetFileAttributes(u"C:\\dest\\readonly.txt", platform::kFileAttributeReadonly));
  Write(u"C:\\dest\\locked.txt", "old");
  ASSERT_TRUE(platform::CreateDirectory(u"C:\\dest\\folder.txt"));
  OwnedFile holder(u"C:\\dest\\locked.txt", platform::kGenericRead, 0, platform::kOpenExisting);
  ASSERT_TRUE(holder.IsOpen());
  for (std::u16string name : {u"readonly.txt", u"locked.txt", u"folder.txt"}) {
    member.info.fileName = name;
    std::u16string destination = u"C:\\dest";
    CapturedMessages messages;
    EXPECT_EQ(member.Extract(destination), 0);
    EXPECT_EQ(Logged(messages), std::vector<std::string>{
                                    "Copy file failure (LZ32.DLL) -  C:\\dest\\~buf0001.tmp"});
    EXPECT_EQ(Read(u"C:\\dest\\~buf0001.tmp"), "new bytes");
  }
  EXPECT_EQ(Read(u"C:\\dest\\readonly.txt"), "old");
  EXPECT_EQ(member.copied.path, u"");
}

TEST_F(Extract, NamesThatLeaveTheDestinationAreRefused) {
  Write(u"C:\\outside.txt", "mine");
  for (std::u16string name : {u"..\\outside.txt", u"sub\\..\\..\\outside.txt", u"C:\\outside.txt",
                              u"\\outside.txt", u"/outside.txt", u"\\\\server\\share\\x", u"c:outside.txt",
                              u"a.txt:stream", u"../outside.txt", u".. \\outside.txt", u"...\\x"}) {
    member.info.fileName = name;
    std::u16string destination = u"C:\\dest";
    CapturedMessages messages;
    EXPECT_EQ(member.Extract(destination), 0) << platform::WideToUtf8(name);
    EXPECT_EQ(destination, u"C:\\dest");
    EXPECT_EQ(Logged(messages), std::vector<std::string>{
                                    "Copy file failure - file name leaves the destination directory  " +
                                    platform::WideToUtf8(name)});
  }
  EXPECT_EQ(Read(u"C:\\outside.txt"), "mine");
  EXPECT_FALSE(Exists(u"C:\\dest\\~buf0001.tmp"));
  member.info.fileName = u"";
  std::u16string destination = u"C:\\dest";
  CapturedMessages messages;
  EXPECT_EQ(member.Extract(destination), 0);
  EXPECT_EQ(destination, u"C:\\dest");
  EXPECT_TRUE(messages.All().empty());
}

TEST_F(Extract, WriteErrorsWhileExpandingFailTheMember) {
  member.info.shared = 1;
  platform::ScopedFileFault fault(
      [](std::u16string_view operation, std::u16string_view path) -> std::optional<platform::Status> {
        if (operation == u"WriteFile" && path == u"C:\\dest\\a.txt") return 112;  // disk full
        return std::nullopt;
      });
  std::u16string destination = u"C:\\dest";
  EXPECT_EQ(member.Extract(destination), 0);
  EXPECT_EQ(member.copied.path, u"");
  EXPECT_EQ(Count(u"C:\\dest\\a.txt"), 0u);
  EXPECT_TRUE(Exists(u"C:\\dest\\~buf0001.tmp"));
}

TEST_F(Extract, EveryLzErrorFailsTheMember) {
  static std::int32_t result;
  platform::LzOperations failing = platform::LzOverride();
  failing.copy = [](platform::LzHandle, platform::LzHandle) { return result; };
  platform::ScopedLz lz(failing);
  for (std::int32_t code : {-1, -2, -3, -4, -5, -6, -7, -8}) {
    result = code;
    std::u16string destination = u"C:\\dest";
    EXPECT_EQ(member.Extract(destination), 0) << code;
    EXPECT_TRUE(Exists(u"C:\\dest\\~buf0001.tmp")) << code;
  }
  result = 9;
  std::u16string destination = u"C:\\dest";
  EXPECT_EQ(member.Extract(destination), 1);
}

TEST_F(Extract, WriteErrorOnTheTemporaryFileIsRaised) {
  platform::ScopedFileFault fault(
      [](std::u16string_view operation, std::u16string_view path) -> std::optional<platform::Status> {
        if (operation == u"WriteFile" && path.ends_with(u"~buf0001.tmp")) return 112;
        return std::nullopt;
      });
  std::u16string destination = u"C:\\dest";
  EXPECT_THROW(member.Extract(destination), FileException);
}

TEST_F(Extract, PathsLongerThanTheLimitAreRefused) {
  // Targets and temporary paths are held to 259 characters, as on Windows.
  const std::u16string fits = u"C:\\dest\\" + std::u16string(230, u'd');
  const std::u16string deep = u"C:\\dest\\" + std::u16string(240, u'e');
  ASSERT_TRUE(platform::CreateDirectory(fits));
  ASSERT_TRUE(platform::CreateDirectory(deep));
  member.info.fileName = std::u16string(20, u'f');
  std::u16string destination = fits;  // target of 259 characters
  EXPECT_EQ(member.Extract(destination), 1);
  destination = deep;  // 269
  EXPECT_EQ(member.Extract(destination), 0);
  member.info.fileName = u"f";
  destination = deep;  // the target fits, the temporary path does not
  EXPECT_EQ(member.Extract(destination), 0);
  EXPECT_FALSE(Exists(deep + u"\\f"));
}

}  // namespace
}  // namespace package
