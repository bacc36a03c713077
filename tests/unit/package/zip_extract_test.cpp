#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/lz.h"
#include "platform/registry.h"
#include "platform/test_seams.h"
#include "platform/text.h"
#include "support/captured_messages.h"
#include "support/directory_listing.h"
#include "support/package_bytes.h"
#include "support/pe_builder.h"
#include "support/temp_machine.h"
#include "toolkit/package/member_batch.h"
#include "toolkit/package/package_errors.h"
#include "toolkit/package/package_file.h"
#include "toolkit/package/temporary_file.h"
#include "toolkit/package/zip_file.h"
#include "toolkit/registry/registry_key.h"

namespace package {
namespace {

using zentris::test::CapturedMessages;

// "Copy file failure (LZ32.DLL) - " with a temporary file of C:\dest.
const std::regex kOpenFailure(R"(Copy file failure \(LZ32\.DLL\) -  C:\\dest\\~zs[0-9A-F]{1,4}\.TMP)",
                              std::regex::icase);

using Listing = std::vector<std::u16string>;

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
  // The names in C:\dest, in listing order: what a copy left there.
  Listing Names() const { return zentris::test::ListDirectory(u"C:\\dest"); }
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

// A member stored plain is written out as it is; one stored compressed goes
// through LZ. Both end the same.
CZIPFile StoredAs(bool compressed, std::u16string fileName, std::string data) {
  return compressed ? zentris::test::CompressedPackageMember(u"A", std::move(fileName), std::move(data))
                    : zentris::test::PackageMember(u"A", std::move(fileName), std::move(data));
}

TEST_F(Extract, InstallsIntoTheDirectoryWithOrWithoutBackslash) {
  for (auto [directory, compressed] :
       {std::pair{u"C:\\dest", false}, {u"C:\\dest\\", false}, {u"C:\\dest", true}, {u"C:\\dest\\", true}}) {
    SCOPED_TRACE(compressed ? "compressed" : "plain");
    member = StoredAs(compressed, u"a.txt", "new bytes");
    std::u16string destination = directory;
    CapturedMessages messages;
    EXPECT_EQ(member.Extract(destination), 1);
    EXPECT_EQ(destination, u"C:\\dest\\a.txt");
    EXPECT_EQ(member.copied.path, u"C:\\dest\\a.txt");
    EXPECT_EQ(Read(u"C:\\dest\\a.txt"), "new bytes");
    EXPECT_EQ(Names(), Listing{u"a.txt"});  // no temporary file stays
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
  EXPECT_EQ(Names(), Listing{u"a.txt"});
  EXPECT_EQ(member.copied.path, u"C:\\dest\\a.txt");
}

TEST_F(Extract, TemporaryFileThatCannotBeMadeFailsSilently) {
  std::u16string destination = u"C:\\missing";
  CapturedMessages messages;
  EXPECT_EQ(member.Extract(destination), 0);
  EXPECT_EQ(destination, u"C:\\missing\\a.txt");
  platform::ScopedFileFault fault(
      [](std::u16string_view operation, std::u16string_view) -> std::optional<platform::Status> {
        if (operation == u"GetTempFileName") return 5;
        return std::nullopt;
      });
  destination = u"C:\\dest";
  EXPECT_EQ(member.Extract(destination), 0);
  EXPECT_TRUE(Logged(messages).empty());
  EXPECT_EQ(Names(), Listing{});
  EXPECT_EQ(member.copied.path, u"");
}

TEST_F(Extract, MembersNamedLikeTemporaryFilesInstallLikeAnyOther) {
  // With the clock held still, the emulated machine's temporary names are
  // ~zs1A2B.TMP, then ~zs1A2C.TMP: a member may carry either name.
  platform::ClockOperations still = platform::ClockOverride();
  still.getTickCount = [] { return std::uint32_t{0x1A2B}; };
  platform::ScopedClock clock(still);
  for (std::u16string name : {u"~buf0001.tmp", u"~zs1A2B.TMP", u"~zs1A2C.TMP"}) {
    SCOPED_TRACE(platform::WideToUtf8(name));
    member.info.fileName = name;
    std::u16string destination = u"C:\\dest";
    EXPECT_EQ(member.Extract(destination), 1);
    EXPECT_EQ(member.copied.path, u"C:\\dest\\" + name);
    EXPECT_EQ(Read(member.copied.path), "new bytes");
    EXPECT_EQ(Names(), Listing{name});
    ASSERT_TRUE(platform::DeleteFile(member.copied.path));
  }
}

// The temporary file never takes the target's own name, whatever spelling
// of it the copy was given: the name the clock points at is passed over.
TEST_F(Extract, ATemporaryFileIsNeverTheTargetHoweverItIsSpelled) {
  platform::ClockOperations still = platform::ClockOverride();
  still.getTickCount = [] { return std::uint32_t{0x1A2B}; };
  platform::ScopedClock clock(still);
  for (std::u16string_view target :
       {u"C:\\dest\\~zs1A2B.TMP", u"c:\\DEST\\~ZS1a2b.tmp", u"C:\\dest\\~zs1A2B.TMP. .",
        u"C:\\dest\\x\\..\\~zs1A2B.TMP", u"C:\\dest\\~zs1A2B.TMP\\x\\..", u"C:\\dest\\~zs1A2B.TMP\\."}) {
    SCOPED_TRACE(platform::WideToUtf8(target));
    TemporaryFile file(u"C:\\dest", target);
    // Wine spells the number in lower case where Windows uses upper case.
    EXPECT_TRUE(platform::EqualsIgnoreCase(file.Path(), u"C:\\dest\\~zs1A2C.TMP")) << platform::WideToUtf8(file.Path());
  }
  EXPECT_EQ(Names(), Listing{});
}

TEST_F(Extract, TargetsThatCannotBeReplacedStayAndNoTemporaryFileIsLeft) {
  Write(u"C:\\dest\\readonly.txt", "old");
  ASSERT_TRUE(platform::SetFileAttributes(u"C:\\dest\\readonly.txt", platform::kFileAttributeReadonly));
  Write(u"C:\\dest\\hidden.txt", "old");
  ASSERT_TRUE(platform::SetFileAttributes(u"C:\\dest\\hidden.txt", platform::kFileAttributeHidden));
  Write(u"C:\\dest\\system.txt", "old");
  ASSERT_TRUE(platform::SetFileAttributes(u"C:\\dest\\system.txt", platform::kFileAttributeSystem));
  Write(u"C:\\dest\\locked.txt", "old");
  Write(u"C:\\dest\\in use.txt", "old");
  ASSERT_TRUE(platform::CreateDirectory(u"C:\\dest\\folder.txt"));
  OwnedFile holder(u"C:\\dest\\locked.txt", platform::kGenericRead, 0, platform::kOpenExisting);
  ASSERT_TRUE(holder.IsOpen());
  // A reader that lets others write but not delete: replacing needs that.
  OwnedFile reader(u"C:\\dest\\in use.txt", platform::kGenericRead,
                   platform::kFileShareRead | platform::kFileShareWrite, platform::kOpenExisting);
  ASSERT_TRUE(reader.IsOpen());
  const Listing before = Names();
  for (std::u16string name : {u"readonly.txt", u"hidden.txt", u"system.txt", u"locked.txt", u"in use.txt",
                              u"folder.txt"}) {
    for (bool compressed : {false, true}) {
      SCOPED_TRACE(platform::WideToUtf8(name) + (compressed ? ", compressed" : ", plain"));
      member = StoredAs(compressed, name, "new bytes");
      std::u16string destination = u"C:\\dest";
      CapturedMessages messages;
      EXPECT_EQ(member.Extract(destination), 0);
      auto logged = Logged(messages);
      ASSERT_EQ(logged.size(), 1u);
      EXPECT_TRUE(std::regex_match(logged[0], kOpenFailure)) << logged[0];
      EXPECT_EQ(Names(), before);
      if (name != u"folder.txt" && name != u"locked.txt") {
        EXPECT_EQ(Read(u"C:\\dest\\" + name), "old");
      }
    }
  }
  holder.Close();  // Win32 lets nobody read it while it is held
  EXPECT_EQ(Read(u"C:\\dest\\locked.txt"), "old");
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
  EXPECT_EQ(Names(), Listing{});
  member.info.fileName = u"";
  std::u16string destination = u"C:\\dest";
  CapturedMessages messages;
  EXPECT_EQ(member.Extract(destination), 0);
  EXPECT_EQ(destination, u"C:\\dest");
  EXPECT_TRUE(messages.All().empty());
}

// Whether a path is one of the copy's temporary files.
bool IsTemporary(std::u16string_view path) {
  return path.size() > 4 && platform::EqualsIgnoreCase(path.substr(path.size() - 4), u".TMP");
}

TEST_F(Extract, WriteErrorsWhileExpandingLeaveTheInstalledFile) {
  // The expansion writes in pieces of 64 KB; where LZ expands files alone,
  // a first write stores the compressed member for it.
  static int failingWrite;
  static int writes;
  member = zentris::test::CompressedPackageMember(u"A", u"a.txt", std::string(200000, 'n'));
  member.info.shared = 1;
  platform::ScopedFileFault fault(
      [](std::u16string_view operation, std::u16string_view path) -> std::optional<platform::Status> {
        if (operation == u"WriteFile" && IsTemporary(path) && ++writes >= failingWrite) return 112;  // disk full
        return std::nullopt;
      });
  const int stored = platform::LzExpandsInProcess() ? 0 : 1;
  for (int failing : {stored + 1, stored + 2}) {  // a full disk from the first byte of the expansion, then half-way
    SCOPED_TRACE(failing);
    failingWrite = failing;
    writes = 0;
    Write(u"C:\\dest\\a.txt", "old");
    std::u16string destination = u"C:\\dest";
    CapturedMessages messages;
    EXPECT_EQ(member.Extract(destination), 0);
    EXPECT_GE(writes, failing);
    EXPECT_TRUE(Logged(messages).empty());
    EXPECT_EQ(Read(u"C:\\dest\\a.txt"), "old");
    EXPECT_EQ(Names(), Listing{u"a.txt"});
    EXPECT_EQ(member.copied.path, u"");
    EXPECT_EQ(Count(u"C:\\dest\\a.txt"), 0u);
  }
}

TEST_F(Extract, EveryLzErrorFailsTheMember) {
  static std::int32_t result;
  platform::LzOperations failing = platform::LzOverride();
  failing.copy = [](platform::LzHandle, platform::LzHandle) { return result; };
  // The expansion of stored bytes as they are read, where the platform has one.
  failing.copyFromStream = [](platform::szdd::ByteReader&, platform::Handle) { return result; };
  platform::ScopedLz lz(failing);
  member = zentris::test::CompressedPackageMember(u"A", u"a.txt", "new bytes");
  Write(u"C:\\dest\\a.txt", "old");
  for (std::int32_t code : {-1, -2, -3, -4, -5, -6, -7, -8}) {
    result = code;
    std::u16string destination = u"C:\\dest";
    EXPECT_EQ(member.Extract(destination), 0) << code;
    EXPECT_EQ(Read(u"C:\\dest\\a.txt"), "old") << code;
    EXPECT_EQ(Names(), Listing{u"a.txt"}) << code;
  }
  result = 9;
  std::u16string destination = u"C:\\dest";
  EXPECT_EQ(member.Extract(destination), 1);
}

TEST_F(Extract, WriteErrorOnTheTemporaryFileIsRaisedAndTheFileRemoved) {
  platform::ScopedFileFault fault(
      [](std::u16string_view operation, std::u16string_view path) -> std::optional<platform::Status> {
        if (operation == u"WriteFile" && IsTemporary(path)) return 112;
        return std::nullopt;
      });
  Write(u"C:\\dest\\a.txt", "old");
  std::u16string destination = u"C:\\dest";
  EXPECT_THROW(member.Extract(destination), FileException);
  EXPECT_EQ(Read(u"C:\\dest\\a.txt"), "old");
  EXPECT_EQ(Names(), Listing{u"a.txt"});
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

TEST_F(Extract, ACompressedMemberNeedsATemporaryNameLZ32CanHold) {
  // LZ32 opens its files by full paths of at most 127 characters; the
  // temporary name is the directory and "\~zs" with one to four digits and
  // ".TMP". A plain member takes no LZ pass and installs at either depth.
  const std::u16string holds = u"C:\\dest\\" + std::u16string(115 - 8, u'h');   // names of 124 to 127
  const std::u16string cannot = u"C:\\dest\\" + std::u16string(119 - 8, u'c');  // names of 128 to 131
  for (const auto& directory : {holds, cannot}) ASSERT_TRUE(platform::CreateDirectory(directory));
  for (bool compressed : {false, true}) {
    SCOPED_TRACE(compressed ? "compressed" : "plain");
    member = StoredAs(compressed, u"a.txt", "new bytes");
    std::u16string destination = holds;
    EXPECT_EQ(member.Extract(destination), 1);
    EXPECT_EQ(Read(holds + u"\\a.txt"), "new bytes");
    CapturedMessages messages;
    destination = cannot;
    EXPECT_EQ(member.Extract(destination), compressed ? 0 : 1);
    EXPECT_EQ(Exists(cannot + u"\\a.txt"), !compressed);
    if (compressed) {
      const std::regex failure("Copy file failure \\(LZ32\\.DLL\\) -  " +
                                   std::regex_replace(platform::WideToUtf8(cannot), std::regex(R"(\\)"), R"(\\)") +
                                   R"(\\~zs[0-9A-F]{1,4}\.TMP)",
                               std::regex::icase);
      const auto logged = Logged(messages);
      ASSERT_EQ(logged.size(), 1u);
      EXPECT_TRUE(std::regex_match(logged[0], failure)) << logged[0];
    }
    EXPECT_EQ(zentris::test::ListDirectory(cannot), compressed ? Listing{} : Listing{u"a.txt"});
    platform::DeleteFile(holds + u"\\a.txt");
    platform::DeleteFile(cannot + u"\\a.txt");
  }
}

// A volume the copy may not open, as on Windows without an administrator.
std::optional<platform::Status> RefuseVolume(std::u16string_view operation, std::u16string_view path) {
  if (operation == u"CreateFile" && path.substr(0, 4) == u"\\\\.\\") return platform::kAccessDenied;
  return std::nullopt;
}

bool IsTemporaryName(std::u16string_view path) {
  return platform::UpperCase(path).find(u"\\~ZS") != std::u16string_view::npos;
}

TEST_F(Extract, StagedFilesWaitClosedAndAreFlushedByNameWhereTheVolumeIsRefused) {
  // Each staged file is opened again by its name to be flushed, before any
  // move of the batch; no handle is left open while it waits.
  std::vector<std::u16string> calls;  // flushes of temporary files, moves by their new names
  platform::ScopedFileFault fault([&](std::u16string_view operation, std::u16string_view path) {
    if (operation == u"FlushFileBuffers" && IsTemporaryName(path)) calls.push_back(u"flush");
    if (operation == u"MoveFile") calls.push_back(u"move " + std::u16string(path));
    return RefuseVolume(operation, path);
  });
  MemberBatch batch;
  std::vector<int> results;
  // The members outlive the commit, as a copy's member does.
  CZIPFile first = zentris::test::PackageMember(u"A", u"a.txt", "bytes of a.txt");
  CZIPFile second = zentris::test::PackageMember(u"A", u"b.txt", "bytes of b.txt");
  for (CZIPFile* staged : {&first, &second}) {
    std::u16string destination = u"C:\\dest";
    staged->Stage(destination, batch, [&](int result, const std::u16string&) { results.push_back(result); });
  }
  for (const std::u16string& name : Names()) {
    SCOPED_TRACE(platform::WideToUtf8(name));
    OwnedFile other(u"C:\\dest\\" + name, platform::kGenericRead, 0, platform::kOpenExisting);
    EXPECT_TRUE(other.IsOpen());  // shared with nobody: no handle of the batch holds it
  }
  EXPECT_TRUE(batch.Commit());
  EXPECT_EQ(results, (std::vector<int>{1, 1}));
  EXPECT_EQ(Read(u"C:\\dest\\a.txt"), "bytes of a.txt");
  EXPECT_EQ(Read(u"C:\\dest\\b.txt"), "bytes of b.txt");
  EXPECT_EQ(Names(), (Listing{u"a.txt", u"b.txt"}));
  EXPECT_EQ(calls, (std::vector<std::u16string>{u"flush", u"flush", u"move C:\\dest\\a.txt", u"move C:\\dest\\b.txt"}));
}

TEST_F(Extract, AStagedFileAnotherProgramHoldsOpenIsNotInstalled) {
  // A closed staged file can be opened by others before its move: one held
  // open without sharing fails its member and leaves the installed file,
  // whichever way the batch flushes.
  for (bool volumeRefused : {false, true}) {
    SCOPED_TRACE(volumeRefused ? "volume refused" : "volume flushed");
    Write(u"C:\\dest\\a.txt", "old");
    std::optional<platform::ScopedFileFault> fault;
    if (volumeRefused) fault.emplace(RefuseVolume);
    CapturedMessages messages;
    MemberBatch batch;
    int result = -1;
    std::u16string destination = u"C:\\dest";
    member.Stage(destination, batch, [&](int outcome, const std::u16string&) { result = outcome; });
    const Listing staged = Names();
    ASSERT_EQ(staged.size(), 2u);
    const std::u16string held = u"C:\\dest\\" + (IsTemporaryName(staged[0]) ? staged[0] : staged[1]);
    {
      OwnedFile other(held, platform::kGenericRead, 0, platform::kOpenExisting);
      ASSERT_TRUE(other.IsOpen());
      batch.Commit();
    }
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Read(u"C:\\dest\\a.txt"), "old");
    // It could not be deleted while held: the run's record keeps its name
    // for the next run.
    EXPECT_TRUE(platform::DeleteFile(held));
    EXPECT_EQ(Names(), Listing{u"a.txt"});
  }
}

TEST_F(Extract, ABatchIsFullByItsCountOrItsBytes) {
  const std::uint64_t nearlyFull = MemberBatch::kMaxStagedBytes - 1;
  for (const auto& sizes :
       {std::vector<std::uint64_t>(MemberBatch::kMaxStaged, 0), std::vector<std::uint64_t>{nearlyFull, 1}}) {
    SCOPED_TRACE(sizes.size());
    MemberBatch batch;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      EXPECT_FALSE(batch.Full()) << i;
      const std::u16string target = u"C:\\dest\\f" + platform::Utf8ToWide(std::to_string(i));
      TemporaryFile file(u"C:\\dest", target);
      ASSERT_TRUE(file.IsCreated());
      batch.AddStaged(std::move(file), sizes[i], target, [](MemberBatch::Placed) {});
    }
    EXPECT_TRUE(batch.Full());
  }
  EXPECT_EQ(Names(), Listing{}) << "members dropped uncommitted leave no file";
}

}  // namespace
}  // namespace package
