// The stamps a preview's copy records: a file reads as unchanged only while
// nothing has written it, set its attributes or put another file in its
// place, on either side, even where size and modification time are kept; and
// the comparison that leaves such files unhashed gives the full diff.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "machine_admin/machine.h"
#include "machine_admin/machine_content.h"
#include "machine_admin/machine_diff.h"
#include "machine_copy/copy_stamps.h"
#include "machine_copy/machine_copy.h"
#include "machine_copy/tree_copy.h"
#include "platform/text.h"
#include "support/temp_machine.h"

namespace {

namespace copy = platform::posix::machine_copy;
using zentris::test::TempDirectory;
using zentris::test::TempMachine;

struct stat StatOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st;
}

// Same length, same modification time: only the change time tells.
void RewriteKeepingTime(const std::string& path, const std::string& bytes) {
  struct stat before = StatOf(path);
  TempMachine::WriteFile(path, bytes);
  struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(CopyStamps, OnlyUntouchedFilesReadAsUnchanged) {
  TempDirectory work;
  const std::string from = work.Path() + "/from";
  const std::string to = work.Path() + "/to";
  std::filesystem::create_directories(from + "/dir");
  for (const char* name : {"kept", "copy-written", "copy-attributed", "copy-replaced", "source-written"})
    TempMachine::WriteFile(from + "/dir/" + name, "12345678");
  ASSERT_EQ(setxattr((from + "/dir/kept").c_str(), "user.DOSATTRIB", "0x2", 3, 0), 0);

  struct timespec later {};
  clock_gettime(CLOCK_REALTIME, &later);
  later.tv_sec += 60;  // every file counts as older than the copy
  copy::CopyStamps stamps(later);
  ASSERT_TRUE(copy::CopyTree(from, to, {}, &stamps));
  ASSERT_EQ(stamps.Size(), 10u);
  stamps.AwaitClockPast(work.Path());
  ASSERT_EQ(stamps.Size(), 10u);

  RewriteKeepingTime(to + "/dir/copy-written", "87654321");
  ASSERT_EQ(setxattr((to + "/dir/copy-attributed").c_str(), "user.DOSATTRIB", "0x1", 3, 0), 0);
  TempMachine::WriteFile(to + "/dir/new", "12345678");
  std::filesystem::rename(to + "/dir/new", to + "/dir/copy-replaced");
  RewriteKeepingTime(from + "/dir/source-written", "87654321");

  const std::string kept = "/dir/kept";
  EXPECT_EQ(stamps.AttributesIfUnchanged(from + kept, StatOf(from + kept)), 0x2u);
  EXPECT_EQ(stamps.AttributesIfUnchanged(to + kept, StatOf(to + kept)), 0x2u);
  EXPECT_EQ(stamps.SourceOf(to + kept), from + kept);
  EXPECT_FALSE(stamps.SourceOf(from + kept));
  for (const char* name : {"copy-written", "copy-attributed", "copy-replaced"}) {
    const std::string path = to + "/dir/" + name;
    EXPECT_FALSE(stamps.AttributesIfUnchanged(path, StatOf(path))) << name;
  }
  const std::string written = from + "/dir/source-written";
  EXPECT_FALSE(stamps.AttributesIfUnchanged(written, StatOf(written)));
  EXPECT_TRUE(stamps.AttributesIfUnchanged(to + "/dir/source-written", StatOf(to + "/dir/source-written")));
}

// A machine file changed just before the copy could change again within the
// same clock tick unseen: it is not recorded, so it is always hashed.
TEST(CopyStamps, RecentlyChangedFilesAreNotRecorded) {
  TempDirectory work;
  TempMachine::WriteFile(work.Path() + "/from/fresh", "x");
  copy::CopyStamps stamps;
  ASSERT_TRUE(copy::CopyTree(work.Path() + "/from", work.Path() + "/to", {}, &stamps));
  EXPECT_EQ(stamps.Size(), 0u);
  const std::string fresh = work.Path() + "/from/fresh";
  EXPECT_FALSE(stamps.AttributesIfUnchanged(fresh, StatOf(fresh)));
}

}  // namespace

namespace copy_compare {

using copy::FileChange;

std::string Describe(const std::optional<copy::FileEntry>& file) {
  if (!file) return "-";
  return std::to_string(file->size) + " " + file->sha256 + " " + std::to_string(file->attributes);
}

std::string Describe(const std::vector<FileChange>& files) {
  std::string text;
  for (const auto& change : files) {
    const auto& path = change.to ? change.to->path : change.from->path;
    text += platform::WideToUtf8(path) + ": " + Describe(change.from) + " -> " + Describe(change.to) + "\n";
  }
  return text;
}

// The comparison that skips what is unchanged gives the very diff that
// hashing everything gives, whichever side a file changed on and however.
TEST(CopyStamps, ComparisonSkippingUnchangedFilesGivesTheFullDiff) {
  TempMachine machine;
  TempDirectory work;
  const std::u16string temp = machine.TempDir();
  for (const char16_t* name : {u"kept", u"copy-written", u"copy-attributed", u"copy-removed", u"machine-written"})
    TempMachine::WriteFile(machine.Host(temp + u"\\" + name), "12345678");

  struct timespec later {};
  clock_gettime(CLOCK_REALTIME, &later);
  later.tv_sec += 60;  // every file counts as older than the copy
  copy::CopyStamps stamps(later);
  copy::CopyOutcome outcome;
  const std::string copyRoot = work.Path() + "/copy";
  ASSERT_TRUE(copy::CopyMachine(*platform::posix::CurrentMachine(), copyRoot, copy::CopiedServices::kStopped, outcome,
                                {}, &stamps));
  ASSERT_GT(stamps.Size(), 0u);
  stamps.AwaitClockPast(work.Path());

  const std::string drive = machine.Host(u"C:\\");
  auto inCopy = [&](const char16_t* name) {
    std::string host = machine.Host(temp + u"\\" + name);
    return copy::CopiedDriveFolder(copyRoot, 'C') + "/" + host.substr(drive.size());
  };
  RewriteKeepingTime(inCopy(u"copy-written"), "87654321");
  ASSERT_EQ(setxattr(inCopy(u"copy-attributed").c_str(), "user.DOSATTRIB", "0x1", 3, 0), 0);
  std::filesystem::remove(inCopy(u"copy-removed"));
  TempMachine::WriteFile(inCopy(u"copy-added"), "12345678");
  RewriteKeepingTime(machine.Host(temp + u"\\machine-written"), "87654321");

  copy::MachineContent fromSkipping, toSkipping, fromWhole, toWhole;
  ASSERT_TRUE(copy::ReadMachinesToCompare(machine.Root(), copy::ServiceReading::kLive, fromSkipping, copyRoot,
                                          copy::ServiceReading::kLive, toSkipping, &stamps));
  ASSERT_TRUE(copy::ReadMachinesToCompare(machine.Root(), copy::ServiceReading::kLive, fromWhole, copyRoot,
                                          copy::ServiceReading::kLive, toWhole));
  std::string whole = Describe(copy::CompareMachines(fromWhole, toWhole).files);
  EXPECT_EQ(Describe(copy::CompareMachines(fromSkipping, toSkipping).files), whole);
  for (const char* name : {"copy-written", "copy-attributed", "copy-removed", "copy-added", "machine-written"})
    EXPECT_NE(whole.find(std::string("\\") + name + ": "), std::string::npos) << name << " in\n" << whole;
  EXPECT_EQ(whole.find("\\kept: "), std::string::npos) << whole;
}

}  // namespace copy_compare
