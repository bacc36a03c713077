// Host trees copied for whole-machine copies: what a copy keeps, what it
// leaves out, and the swap of a prepared tree into place on one file system
// and across two.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>

#include "machine_copy/tree_copy.h"
#include "support/temp_machine.h"

namespace {

namespace copy = platform::posix::machine_copy;
using zentris::test::TempDirectory;
using zentris::test::TempMachine;

// "ok", or the failure's message, so that a failed check shows it.
std::string Outcome(const platform::posix::Expected<void>& done) { return done ? "ok" : done.error().message; }

std::string Attribute(const std::string& path) {
  char value[32] = {};
  ssize_t size = getxattr(path.c_str(), "user.DOSATTRIB", value, sizeof value - 1);
  return size < 0 ? "" : std::string(value, static_cast<std::size_t>(size));
}

mode_t Mode(const std::string& path) {
  struct stat st {};
  lstat(path.c_str(), &st);
  return st.st_mode & 07777;
}

// A small tree with what a drive holds: nested folders, a program with its
// execute bit, a read-only file with DOS attributes, an empty file, a link,
// and a folder without write permission.
void MakeTree(const std::string& root) {
  std::filesystem::create_directories(root + "/Program Files/App");
  TempMachine::WriteFile(root + "/Program Files/App/app.exe", "#!/bin/sh\n");
  chmod((root + "/Program Files/App/app.exe").c_str(), 0755);
  TempMachine::WriteFile(root + "/boot.ini", "[boot]\n");
  setxattr((root + "/boot.ini").c_str(), "user.DOSATTRIB", "0x7", 3, 0);
  chmod((root + "/boot.ini").c_str(), 0444);
  TempMachine::WriteFile(root + "/empty.txt", "");
  symlink("boot.ini", (root + "/link").c_str());
  std::filesystem::create_directories(root + "/locked");
  TempMachine::WriteFile(root + "/locked/inside.txt", "inside\n");
  chmod((root + "/locked").c_str(), 0555);
}

// Copied or linked, a tree keeps all this; a linked one shares its files'
// inodes, and both are removed, by one thread or several.
TEST(TreeCopy, KeepsBytesModesTimesAttributesAndLinks) {
  TempDirectory work;
  std::string from = work.Path() + "/from";
  MakeTree(from);
  struct stat before {};
  stat((from + "/Program Files/App/app.exe").c_str(), &before);
  struct stat lockedBefore {};
  stat((from + "/locked").c_str(), &lockedBefore);

  for (auto data : {copy::FileData::kCopied, copy::FileData::kLinked}) {
    const bool linked = data == copy::FileData::kLinked;
    SCOPED_TRACE(linked ? "linked" : "copied");
    std::string to = work.Path() + (linked ? "/linked" : "/to");
    ASSERT_EQ(Outcome(copy::CopyTree(from, to, {}, data)), "ok");
    EXPECT_EQ(TempMachine::ReadFile(to + "/Program Files/App/app.exe"), "#!/bin/sh\n");
    EXPECT_EQ(Mode(to + "/Program Files/App/app.exe"), 0755u);
    EXPECT_EQ(Mode(to + "/boot.ini"), 0444u);
    EXPECT_EQ(Attribute(to + "/boot.ini"), "0x7");
    EXPECT_TRUE(std::filesystem::is_regular_file(to + "/empty.txt"));
    EXPECT_TRUE(std::filesystem::is_symlink(to + "/link"));
    EXPECT_EQ(std::filesystem::read_symlink(to + "/link"), "boot.ini");
    EXPECT_EQ(Mode(to + "/locked"), 0555u);
    EXPECT_EQ(TempMachine::ReadFile(to + "/locked/inside.txt"), "inside\n");
    struct stat after {};
    stat((to + "/Program Files/App/app.exe").c_str(), &after);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(after.st_ino == before.st_ino, linked);
    struct stat lockedAfter {};
    stat((to + "/locked").c_str(), &lockedAfter);
    EXPECT_EQ(lockedAfter.st_mtim.tv_nsec, lockedBefore.st_mtim.tv_nsec);

    // Removal gets through the folder without write permission.
    EXPECT_EQ(Outcome(linked ? copy::RemoveTreeInParallel(to, 4) : copy::RemoveTree(to)), "ok");
    EXPECT_FALSE(std::filesystem::exists(to));
    EXPECT_EQ(Outcome(copy::RemoveTree(to)), "ok");  // gone already: no failure
  }
  EXPECT_EQ(TempMachine::ReadFile(from + "/locked/inside.txt"), "inside\n");  // the links' removal left it
  chmod((from + "/locked").c_str(), 0755);
}

TEST(TreeCopy, LeavesOutTheNamedFoldersAndItself) {
  TempDirectory work;
  std::string from = work.Path() + "/machine";
  std::filesystem::create_directories(from + "/snapshots/one");
  std::filesystem::create_directories(from + "/drives/c");
  TempMachine::WriteFile(from + "/drives/c/file.txt", "x");
  // The copy lands inside its own source and must not copy itself.
  ASSERT_EQ(Outcome(copy::CopyTree(from, from + "/copy", {from + "/snapshots", from + "/absent"})), "ok");
  EXPECT_TRUE(std::filesystem::exists(from + "/copy/drives/c/file.txt"));
  EXPECT_FALSE(std::filesystem::exists(from + "/copy/snapshots"));
  EXPECT_FALSE(std::filesystem::exists(from + "/copy/copy"));
  // A copy never lands over an existing folder.
  EXPECT_NE(Outcome(copy::CopyTree(from + "/drives", from + "/copy")), "ok");
  EXPECT_NE(Outcome(copy::CopyTree(work.Path() + "/absent", work.Path() + "/other")), "ok");
}

// A folder emptied and filled with a prepared tree wherever the two lie, as
// a restore switches a drive it cannot swap by a rename (/dev/shm is another
// file system than the temporary directory where it exists).
TEST(TreeCopy, EmptiedAndFilledOnOneFileSystemAndAcrossTwo) {
  TempDirectory work;
  std::vector<std::string> places = {work.Path()};
  if (access("/dev/shm", W_OK) == 0) {
    char pattern[] = "/dev/shm/zentris-tree-XXXXXX";
    if (mkdtemp(pattern)) places.push_back(pattern);
  }
  for (const auto& place : places) {
    SCOPED_TRACE(place);
    std::string target = place + "/target";
    std::filesystem::create_directories(target + "/old");
    TempMachine::WriteFile(target + "/old/stale.txt", "stale");
    std::string prepared = work.Path() + "/prepared";
    MakeTree(prepared);
    ASSERT_EQ(Outcome(copy::EmptyDirectory(target)), "ok");
    ASSERT_EQ(Outcome(copy::CopyInto(prepared, target)), "ok");
    EXPECT_FALSE(std::filesystem::exists(target + "/old"));
    EXPECT_EQ(TempMachine::ReadFile(target + "/locked/inside.txt"), "inside\n");
    EXPECT_EQ(Attribute(target + "/boot.ini"), "0x7");
    EXPECT_TRUE(std::filesystem::exists(prepared + "/boot.ini"));
    EXPECT_EQ(Outcome(copy::RemoveTree(target)), "ok");
    EXPECT_EQ(Outcome(copy::RemoveTree(prepared)), "ok");
  }
  if (places.size() > 1) (void)copy::RemoveTree(places[1]);
}

TEST(TreeCopy, IsWithinComparesWholeComponents) {
  TempDirectory work;
  std::filesystem::create_directories(work.Path() + "/machine/drives");
  std::filesystem::create_directories(work.Path() + "/machine2");
  EXPECT_TRUE(copy::IsWithin(work.Path() + "/machine/drives", work.Path() + "/machine"));
  EXPECT_TRUE(copy::IsWithin(work.Path() + "/machine", work.Path() + "/machine/"));
  EXPECT_TRUE(copy::IsWithin(work.Path() + "/machine", "/"));
  EXPECT_FALSE(copy::IsWithin(work.Path() + "/machine2", work.Path() + "/machine"));
  EXPECT_FALSE(copy::IsWithin(work.Path() + "/machine", work.Path() + "/machine/drives"));
}

}  // namespace
