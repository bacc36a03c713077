// The stamps a preview's copy records: a file reads as unchanged only while
// nothing has written it, set its attributes or put another file in its
// place, on either side, even where size and modification time are kept.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "machine_copy/copy_stamps.h"
#include "machine_copy/tree_copy.h"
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
