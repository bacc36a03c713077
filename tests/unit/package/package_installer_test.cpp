#include "toolkit/package/package_installer.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/files.h"
#include "platform/lz.h"
#include "platform/test_seams.h"
#include "platform/text.h"
#include "support/captured_messages.h"
#include "support/package_bytes.h"
#include "support/temp_machine.h"
#include "toolkit/package/package_file.h"
#include "toolkit/setup/message_sink.h"

namespace package {
namespace {

using zentris::test::CapturedMessages;
using zentris::test::PackageMember;
using Texts = std::vector<std::string>;

const std::u16string kPackage = u"C:\\transfer\\quillex.pkg";
const std::u16string kLog = u"C:\\Program Files\\Common Files\\KELDRIM\\quillex.arclog";

Texts Logged(const CapturedMessages& messages) {
  Texts texts;
  for (const auto& m : messages.All())
    if (m.level >= 5) texts.push_back(m.text);
  return texts;
}

class CopyAll : public ::testing::Test {
 protected:
  CopyAll() {
    for (auto dir : {u"C:\\transfer", u"C:\\a", u"C:\\b", u"C:\\Program Files\\Common Files\\KELDRIM"})
      EXPECT_TRUE(platform::CreateDirectory(dir));
  }
  void WritePackage(const std::string& bytes) const { machine.WriteFile(machine.Host(kPackage), bytes); }
  std::string Read(const std::u16string& path) const { return machine.ReadFile(machine.Host(path)); }
  bool Exists(const std::u16string& path) const {
    return platform::GetFileAttributes(path) != platform::kInvalidFileAttributes;
  }
  // Copies the package into the sections A -> C:\a, and B -> C:\b when asked.
  int Run(bool withB = false) {
    PackageInstaller installer(kPackage, u"quillex");
    installer.AddSection(u"A", u"C:\\a");
    if (withB) installer.AddSection(u"B", u"C:\\b");
    return installer.CopyAll();
  }

  zentris::test::TempMachine machine;
};

TEST_F(CopyAll, CopiesTheSectionsWithADestinationAndRecordsThem) {
  CZIPFile other = PackageMember(u"A", u"readme.txt", "");
  other.info.kind = 1;
  other.info.size = 1000;  // counted for space, never copied
  CZIPFile shared = PackageMember(u"A", u"s.dll", "shared!");
  shared.info.shared = 1;
  WritePackage(zentris::test::PackageBytes({PackageMember(u"A", u"one.txt", "first"),
                                            PackageMember(u"B", u"two.txt", "second file"), other,
                                            shared}));
  PackageInstaller installer(kPackage, u"quillex");
  CapturedMessages messages;
  EXPECT_EQ(installer.AddSection(u"A", u"C:\\a"), 1);
  EXPECT_EQ(installer.AddSection(u"A", u"C:\\b"), 1);  // logged, but the first wins
  EXPECT_EQ(installer.AddSection(u"", u"C:\\b"), 0);
  EXPECT_EQ(installer.AddSection(u"B", u""), 0);
  EXPECT_EQ(installer.CopyAll(), 1);
  const std::string log = platform::WideToUtf8(kLog);
  const std::string sharedKey = "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";
  EXPECT_EQ(Logged(messages), (Texts{
                                  "Copy section  A to C:\\a",
                                  "Copy section  A to C:\\b",
                                  "Initializing file copy using package  C:\\transfer\\quillex.pkg",
                                  "Space requirements for install:  1012 bytes",
                                  "Opening archive log " + log,
                                  "Unpacking - C:\\a\\one.txt",
                                  // the first shared file creates the SharedDLLs key
                                  "Registry - Unable to open registry key '" + sharedKey + "' - 2",
                                  "Registry - Unable to open registry key '" + sharedKey + "' - 2",
                                  "Registry - Created registry key '" + sharedKey + "'",
                                  "IncrementReferenceCount(C:\\a\\s.dll)=2",
                                  "Unpacking - C:\\a\\s.dll",
                              }));
  EXPECT_EQ(Read(u"C:\\a\\one.txt"), "first");
  EXPECT_FALSE(Exists(u"C:\\b\\two.txt"));
  EXPECT_FALSE(Exists(u"C:\\a\\readme.txt"));
  EXPECT_EQ(Read(kLog), "A - \"C:\\a\\one.txt\"\r\nA S \"C:\\a\\s.dll\"\r\n");
  const auto& copied = installer.CopyList()->copied.Records();
  ASSERT_EQ(copied.size(), 2u);
  EXPECT_EQ(copied[1]->path, u"C:\\a\\s.dll");
  EXPECT_EQ(copied[1]->shared, 1);
}

TEST_F(CopyAll, KeptFilesAreRecordedFailedOnesAreNot) {
  machine.WriteFile(machine.Host(u"C:\\a\\keep.txt"), "installed");
  CZIPFile keep = PackageMember(u"A", u"keep.txt", "packaged");
  keep.info.overwriteMode = 2;
  WritePackage(zentris::test::PackageBytes(
      {keep, PackageMember(u"A", u"", "no name"), PackageMember(u"A", u"..\\up.txt", "escape"),
       PackageMember(u"A", u"ok.txt", "ok")}));
  CapturedMessages messages;
  EXPECT_EQ(Run(), 0);  // two members could not be installed
  Texts logged = Logged(messages);
  ASSERT_GT(logged.size(), 3u);  // after the section, the start and the space requirement
  EXPECT_EQ(Texts(logged.begin() + 3, logged.end()),
            (Texts{"Not overwriting  C:\\a\\keep.txt",
                   "Opening archive log " + platform::WideToUtf8(kLog), "Unpacking - C:\\a\\keep.txt", "Unpacking - C:\\a",
                   "Copy file failure - file name leaves the destination directory  ..\\up.txt",
                   "Unpacking - C:\\a", "Unpacking - C:\\a\\ok.txt",
                   "Error - Unable to copy all installation files   "}));
  EXPECT_EQ(Read(u"C:\\a\\keep.txt"), "installed");
  EXPECT_FALSE(Exists(u"C:\\up.txt"));
  EXPECT_EQ(Read(kLog), "A - \"C:\\a\\keep.txt\"\r\nA - \"C:\\a\\ok.txt\"\r\n");
}

// A member that cannot be installed fails the copy, after the other members
// have been installed and recorded; the installed file stays as it was.
class CopyAllFailedMember : public CopyAll {
 protected:
  // 1.txt and 3.txt go in; what happens to 2.txt is the test's.
  void PrepareRun(bool compressed) {
    for (auto path : {u"C:\\a\\1.txt", u"C:\\b\\3.txt", kLog.c_str()}) platform::DeleteFile(path);
    platform::SetFileAttributes(u"C:\\a\\2.txt", platform::kFileAttributeNormal);
    machine.WriteFile(machine.Host(u"C:\\a\\2.txt"), "old two");
    auto member = compressed ? zentris::test::CompressedPackageMember : PackageMember;
    WritePackage(zentris::test::PackageBytes({PackageMember(u"A", u"1.txt", "one"), member(u"A", u"2.txt", "new two"),
                                              PackageMember(u"B", u"3.txt", "three")}));
  }
  void ExpectTheCopyFails() {
    CapturedMessages messages;
    EXPECT_EQ(Run(true), 0);
    EXPECT_EQ(Logged(messages).back(), "Error - Unable to copy all installation files   ");
  }
  void ExpectOnlyTheOthersInstalled() {
    EXPECT_EQ(Read(u"C:\\a\\2.txt"), "old two");
    EXPECT_EQ(Read(u"C:\\b\\3.txt"), "three");
    EXPECT_EQ(Read(kLog), "A - \"C:\\a\\1.txt\"\r\nB - \"C:\\b\\3.txt\"\r\n");
  }
};

TEST_F(CopyAllFailedMember, ATargetThatCannotBeReplaced) {
  {
    SCOPED_TRACE("read-only");
    PrepareRun(false);
    ASSERT_TRUE(platform::SetFileAttributes(u"C:\\a\\2.txt", platform::kFileAttributeReadonly));
    ExpectTheCopyFails();
    ExpectOnlyTheOthersInstalled();
  }
  {
    SCOPED_TRACE("held open without sharing");
    PrepareRun(false);
    {
      OwnedFile holder(u"C:\\a\\2.txt", platform::kGenericRead, 0, platform::kOpenExisting);
      ExpectTheCopyFails();
    }
    ExpectOnlyTheOthersInstalled();
  }
}

TEST_F(CopyAllFailedMember, AFullDiskWhileExpanding) {
  PrepareRun(true);
  // The disk is full once 1.txt (and, where LZ expands files alone, the
  // stored bytes of 2.txt) are written: the expansion of 2.txt fails.
  platform::ScopedFileFault full(
      [writes = 0, fit = platform::LzExpandsInProcess() ? 1 : 2](
          std::u16string_view operation, std::u16string_view path) mutable -> std::optional<platform::Status> {
        if (operation == u"WriteFile" && path.starts_with(u"C:\\a\\") && ++writes > fit) return 112;
        return std::nullopt;
      });
  ExpectTheCopyFails();
  ExpectOnlyTheOthersInstalled();
}

TEST_F(CopyAll, UnreadablePackagesFail) {
  const Texts unreadable = {"Copy section  A to C:\\a", "Initializing file copy using package  C:\\transfer\\quillex.pkg",
                            "Space requirements for install:  0 bytes",
                            "Error - Unable to copy all installation files   "};
  {
    CapturedMessages messages;
    EXPECT_EQ(Run(), 0);  // missing
    EXPECT_EQ(Logged(messages), unreadable);
  }
  WritePackage(zentris::test::PackageBytes({PackageMember(u"A", u"one.txt", "first")}));
  {
    OwnedFile holder(kPackage, platform::kGenericRead, 0, platform::kOpenExisting);
    CapturedMessages messages;
    EXPECT_EQ(Run(), 0);  // locked
    EXPECT_EQ(Logged(messages), unreadable);
  }
  {
    // A format this reader does not know fails like any unreadable package
    // instead of passing for a complete copy.
    WritePackage(zentris::test::PackageBytes({PackageMember(u"A", u"one.txt", "first")}, 3));
    CapturedMessages messages;
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(Logged(messages), unreadable);
  }
  EXPECT_FALSE(Exists(u"C:\\a\\one.txt"));
  EXPECT_FALSE(Exists(kLog));  // nothing recorded, nothing created
  WritePackage(zentris::test::PackageBytes({}));
  EXPECT_EQ(Run(), 1);  // no members: complete
}

TEST_F(CopyAll, InstallersWithoutAPackageDoNothing) {
  CapturedMessages messages;
  PackageInstaller removal(u"quillex");
  EXPECT_EQ(removal.AddSection(u"A", u"C:\\a"), 0);
  EXPECT_EQ(removal.CopyAll(), 0);
  PackageInstaller empty(u"", u"quillex");
  empty.AddSection(u"A", u"C:\\a");
  EXPECT_EQ(empty.CopyAll(), 0);
  EXPECT_EQ(Logged(messages), Texts{"Copy section  A to C:\\a"});
}

TEST_F(CopyAll, CutAtEveryOffsetInstallsWhatCameBeforeTheCut) {
  const std::vector<CZIPFile> members = {PackageMember(u"A", u"1.txt", "one"),
                                         PackageMember(u"B", u"2.txt", "two two"),
                                         PackageMember(u"A", u"3.txt", std::string(300, '3'))};
  const std::string whole = zentris::test::PackageBytes(members);
  std::vector<std::size_t> ends;  // where each member's record ends
  std::size_t end = 4;
  for (const auto& m : members) ends.push_back(end += zentris::test::MemberBytes(m).size());
  ASSERT_EQ(ends.back(), whole.size());
  setup::MessageFunction quiet = setup::MessageSink;
  setup::MessageSink = setup::DiscardMessage;
  for (std::size_t cut = 0; cut <= whole.size(); ++cut) {
    WritePackage(whole.substr(0, cut));
    for (auto path : {u"C:\\a\\1.txt", u"C:\\b\\2.txt", u"C:\\a\\3.txt", kLog.c_str()}) platform::DeleteFile(path);
    EXPECT_EQ(Run(true), cut == whole.size() ? 1 : 0) << cut;
    std::string expectedLog;
    if (cut >= ends[0]) expectedLog += "A - \"C:\\a\\1.txt\"\r\n";
    if (cut >= ends[1]) expectedLog += "B - \"C:\\b\\2.txt\"\r\n";
    if (cut >= ends[2]) expectedLog += "A - \"C:\\a\\3.txt\"\r\n";
    EXPECT_EQ(Read(kLog), expectedLog) << cut;
    EXPECT_EQ(Exists(u"C:\\a\\3.txt"), cut >= ends[2]) << cut;
  }
  setup::MessageSink = quiet;
}

TEST_F(CopyAll, AWriteErrorEndsTheRunAndKeepsEarlierMembers) {
  WritePackage(zentris::test::PackageBytes(
      {PackageMember(u"A", u"1.txt", "one"), PackageMember(u"B", u"2.txt", "two"),
       PackageMember(u"A", u"3.txt", "three")}));
  platform::ScopedFileFault fault(
      [](std::u16string_view operation, std::u16string_view path) -> std::optional<platform::Status> {
        if (operation == u"WriteFile" && path.starts_with(u"C:\\b\\~zs")) return 112;
        return std::nullopt;
      });
  CapturedMessages messages;
  EXPECT_EQ(Run(true), 0);
  EXPECT_EQ(Logged(messages).back(), "Error - Unable to copy all installation files   ");
  EXPECT_EQ(Read(kLog), "A - \"C:\\a\\1.txt\"\r\n");
  EXPECT_FALSE(Exists(u"C:\\a\\3.txt"));
  platform::FindData found;
  EXPECT_EQ(platform::FindFirstFile(u"C:\\b\\*.tmp", &found), platform::kInvalidHandleValue);  // removed
}

TEST_F(CopyAll, AFullDiskLeavesTheInstalledFilesAsTheyWere) {
  WritePackage(zentris::test::PackageBytes({PackageMember(u"A", u"1.txt", "one"), PackageMember(u"A", u"2.txt", "two")}));
  ASSERT_EQ(Run(), 1);
  // The disk fills up at the first write into C:\a that does not fit: a plain
  // member is written once, a compressed one is expanded (and, where LZ
  // expands files alone, first stored).
  const struct {
    bool compressed;
    int writesThatFit;
  } cases[] = {{false, 0}, {true, platform::LzExpandsInProcess() ? 0 : 1}};
  for (const auto& fill : cases) {
    SCOPED_TRACE(fill.compressed ? "compressed" : "plain");
    auto member = fill.compressed ? zentris::test::CompressedPackageMember : PackageMember;
    WritePackage(zentris::test::PackageBytes({member(u"A", u"1.txt", "one, new"), member(u"A", u"2.txt", "two, new")}));
    platform::ScopedFileFault full(
        [writes = 0, fits = fill.writesThatFit](std::u16string_view operation,
                                                std::u16string_view path) mutable -> std::optional<platform::Status> {
          if (operation == u"WriteFile" && path.starts_with(u"C:\\a\\") && ++writes > fits) return 112;
          return std::nullopt;
        });
    CapturedMessages messages;
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(Logged(messages).back(), "Error - Unable to copy all installation files   ");
    EXPECT_EQ(Read(u"C:\\a\\1.txt"), "one");
    EXPECT_EQ(Read(u"C:\\a\\2.txt"), "two");
    platform::FindData found;
    EXPECT_EQ(platform::FindFirstFile(u"C:\\a\\*.tmp", &found), platform::kInvalidHandleValue);
  }
}

// Bytes that SZDD cannot shrink, so that a compressed member is stored as
// large as a plain one.
std::string Noise(std::size_t size, std::uint32_t seed) {
  std::string bytes(size, '\0');
  for (char& byte : bytes) {
    seed = seed * 1103515245u + 12345u;
    byte = static_cast<char>(seed >> 23);
  }
  return bytes;
}

// Stored bytes too large to be held: they are read from the package while
// the member is copied.
const std::size_t kLarge = CZIPFile::kLargestHeld + 300000;

TEST_F(CopyAll, LargeMembersAreCopiedFromThePackageAsTheyAreRead) {
  const std::string plain = Noise(kLarge, 1);
  const std::string compressed = Noise(kLarge, 2);
  // Larger than the reader's buffer: read from the package where the large
  // member before it left off.
  const std::string one(200000, '1');
  WritePackage(zentris::test::PackageBytes(
      {PackageMember(u"A", u"plain.bin", plain), PackageMember(u"A", u"1.txt", one),
       PackageMember(u"B", u"skipped.bin", Noise(kLarge, 3)),
       zentris::test::CompressedPackageMember(u"A", u"szdd.bin", compressed), PackageMember(u"A", u"2.txt", "two")}));
  CapturedMessages messages;
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(Logged(messages),
            (Texts{"Copy section  A to C:\\a", "Initializing file copy using package  C:\\transfer\\quillex.pkg",
                   "Space requirements for install:  " + std::to_string(2 * kLarge + one.size() + 3) + " bytes",
                   "Opening archive log " + platform::WideToUtf8(kLog), "Unpacking - C:\\a\\plain.bin",
                   "Unpacking - C:\\a\\1.txt", "Unpacking - C:\\a\\szdd.bin", "Unpacking - C:\\a\\2.txt"}));
  EXPECT_TRUE(Read(u"C:\\a\\plain.bin") == plain);
  EXPECT_TRUE(Read(u"C:\\a\\szdd.bin") == compressed);
  EXPECT_EQ(Read(u"C:\\a\\1.txt"), one);
  EXPECT_EQ(Read(u"C:\\a\\2.txt"), "two");
  EXPECT_FALSE(Exists(u"C:\\b\\skipped.bin"));
}

TEST_F(CopyAll, AReadErrorOfThePackageAtAnyReadEndsTheRunAndKeepsTheInstalledFile) {
  const std::string large = Noise(kLarge, 4);
  WritePackage(
      zentris::test::PackageBytes({PackageMember(u"A", u"big.bin", large), PackageMember(u"A", u"1.txt", "one")}));
  setup::MessageFunction quiet = setup::MessageSink;
  setup::MessageSink = setup::DiscardMessage;
  int failed = 0;
  for (int failing = 1; failing < 100; ++failing) {
    SCOPED_TRACE(failing);
    machine.WriteFile(machine.Host(u"C:\\a\\big.bin"), "old");
    for (auto path : {u"C:\\a\\1.txt", kLog.c_str()}) platform::DeleteFile(path);
    int result;
    {
      platform::ScopedFileFault fault(
          [reads = 0, failing](std::u16string_view operation,
                               std::u16string_view path) mutable -> std::optional<platform::Status> {
            if (operation == u"ReadFile" && platform::EqualsIgnoreCase(path, kPackage) && ++reads >= failing)
              return 23;  // a data error of the disk
            return std::nullopt;
          });
      result = Run();
    }
    if (result == 1) break;
    ++failed;
    const std::string big = Read(u"C:\\a\\big.bin");
    EXPECT_TRUE(big == "old" || big == large);
    if (big == "old") {
      EXPECT_FALSE(Exists(u"C:\\a\\1.txt"));
    }
    platform::FindData found;
    EXPECT_EQ(platform::FindFirstFile(u"C:\\a\\*.tmp", &found), platform::kInvalidHandleValue);
  }
  setup::MessageSink = quiet;
  // The large member takes several reads of its own.
  EXPECT_GT(failed, static_cast<int>(kLarge / (256 * 1024)));
  EXPECT_TRUE(Read(u"C:\\a\\big.bin") == large);
  EXPECT_EQ(Read(u"C:\\a\\1.txt"), "one");
}

TEST_F(CopyAll, AMemberNamedAsTheOldTemporaryFileIsInstalledAndRecorded) {
  WritePackage(zentris::test::PackageBytes({PackageMember(u"A", u"~buf0001.tmp", "a member"),
                                            PackageMember(u"A", u"after.txt", "after")}));
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(Read(u"C:\\a\\~buf0001.tmp"), "a member");
  EXPECT_EQ(Read(kLog), "A - \"C:\\a\\~buf0001.tmp\"\r\nA - \"C:\\a\\after.txt\"\r\n");
}

TEST_F(CopyAll, AnArchiveLogThatCannotBeWrittenDoesNotStopTheCopy) {
  ASSERT_TRUE(platform::RemoveDirectory(u"C:\\Program Files\\Common Files\\KELDRIM"));
  WritePackage(zentris::test::PackageBytes(
      {PackageMember(u"A", u"1.txt", "one"), PackageMember(u"A", u"2.txt", "two")}));
  CapturedMessages messages;
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(Read(u"C:\\a\\2.txt"), "two");
  Texts logged = Logged(messages);
  EXPECT_EQ(std::count(logged.begin(), logged.end(),
                       "File error processing " + platform::WideToUtf8(kLog) + " - 3"),
            2);
}

}  // namespace
}  // namespace package

namespace package {
namespace {

TEST_F(CopyAll, QueryPackageAnswersSizeAndVersions) {
  CZIPFile versioned = PackageMember(u"B", u"v.dll", "12345");
  versioned.info.version = u"2.50.0.17";
  WritePackage(zentris::test::PackageBytes({PackageMember(u"A", u"a.txt", "abc"), versioned,
                                            PackageMember(u"A", u"v.dll", "later, same name")}));
  CCopyList list;
  list.AddSection(u"A", u"C:\\a");
  std::u16string out = u"unchanged";
  EXPECT_EQ(list.QueryPackage(kPackage, u"COPYLISTSIZE", out), 1);
  EXPECT_EQ(out, u"19");  // the members of section A only
  EXPECT_EQ(list.spaceTotal, 19);
  EXPECT_EQ(list.QueryPackage(kPackage, u"v.dll", out), 1);
  EXPECT_EQ(out, u"2.50.0.17");  // the first member of that name
  out = u"unchanged";
  EXPECT_EQ(list.QueryPackage(kPackage, u"V.DLL", out), 1);
  EXPECT_EQ(out, u"unchanged");
  EXPECT_EQ(list.QueryPackage(u"C:\\missing.pkg", u"COPYLISTSIZE", out), 0);
  WritePackage(zentris::test::PackageBytes({PackageMember(u"A", u"a.txt", "abc")}, 3));
  EXPECT_EQ(list.QueryPackage(kPackage, u"COPYLISTSIZE", out), 1);
  EXPECT_EQ(out, u"unchanged");
  EXPECT_EQ(list.spaceTotal, 0);
}

}  // namespace
}  // namespace package
