// A throwaway copy whose files are hard links to its machine's: whatever a
// process of the copy does to them through the file layer, the machine's
// files keep their bytes, attributes, mode and times; outside such a copy a
// file with two names stays one file; and the comparison that leaves the
// files both sides share unread gives the diff of reading everything.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "machine_admin/machine.h"
#include "machine_admin/machine_content.h"
#include "machine_admin/machine_diff.h"
#include "machine_admin/throwaway_machine.h"
#include "machine_copy/machine_copy.h"
#include "platform/access_rights.h"
#include "platform/files.h"
#include "platform/machine.h"
#include "platform/process.h"
#include "platform/synchronization.h"
#include "platform/text.h"
#include "platform/unique_handle.h"
#include "support/temp_machine.h"

namespace {

namespace copy = platform::posix::machine_copy;
using zentris::test::TempDirectory;
using zentris::test::TempMachine;

// What the host knows of a file, all of which a copy must leave alone.
struct Fingerprint {
  std::string bytes;
  std::string dosAttributes;
  mode_t mode = 0;
  long long modified = 0;  // ns
  ino_t inode = 0;
  bool operator==(const Fingerprint&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Fingerprint& print) {
  return out << "bytes \"" << print.bytes << "\" attributes \"" << print.dosAttributes << "\" mode " << std::oct
             << print.mode << std::dec << " modified " << print.modified << " inode " << print.inode;
}

Fingerprint FingerprintOf(const std::string& host) {
  Fingerprint print;
  struct stat st {};
  if (lstat(host.c_str(), &st) != 0) return print;
  print.bytes = TempMachine::ReadFile(host);
  char value[32] = {};
  ssize_t size = getxattr(host.c_str(), "user.DOSATTRIB", value, sizeof value - 1);
  if (size > 0) print.dosAttributes.assign(value, static_cast<std::size_t>(size));
  print.mode = st.st_mode & 07777;
  print.modified = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  print.inode = st.st_ino;
  return print;
}

bool WriteAt(const std::u16string& path, std::uint32_t disposition, std::uint32_t move, const std::string& bytes,
             std::uint32_t attributes = platform::kFileAttributeHidden) {
  platform::UniqueFileHandle file(platform::CreateFile(path, platform::kGenericWrite, 0, disposition, attributes));
  if (!file) return false;
  platform::SetFilePointer(file.Get(), 0, nullptr, move);
  std::uint32_t written = 0;
  return platform::WriteFile(file.Get(), bytes.data(), static_cast<std::uint32_t>(bytes.size()), &written);
}

bool Run(const std::u16string& program) {
  std::u16string commandLine = program;
  platform::ProcessInformation process;
  if (!platform::CreateProcess(std::nullopt, commandLine, false, 0, std::nullopt, {}, &process)) return false;
  platform::UniqueObjectHandle ended(process.process);
  platform::UniqueObjectHandle thread(process.thread);
  return platform::WaitForSingleObject(ended.Get(), 10000) == platform::kWaitObject0;
}

// One call of the file layer on a file of the copy, by the file's name.
using Action = std::function<bool(const std::u16string& path)>;

const std::map<std::string, Action>& Actions() {
  using namespace platform;
  static const std::map<std::string, Action> actions = {
      {"written", [](const auto& path) { return WriteAt(path, kOpenExisting, kFileBegin, "XY"); }},
      {"appended", [](const auto& path) { return WriteAt(path, kOpenAlways, kFileEnd, "++"); }},
      {"truncated", [](const auto& path) { return WriteAt(path, kTruncateExisting, kFileBegin, ""); }},
      {"replaced", [](const auto& path) { return WriteAt(path, kCreateAlways, kFileBegin, "new"); }},
      {"ended",
       [](const auto& path) {
         UniqueFileHandle file(CreateFile(path, kGenericWrite, 0, kOpenExisting, 0));
         return file && SetFilePointer(file.Get(), 3, nullptr, kFileBegin) == 3 && SetEndOfFile(file.Get());
       }},
      {"attributed", [](const auto& path) { return SetFileAttributes(path, kFileAttributeReadonly); }},
      {"read",
       [](const auto& path) {
         UniqueFileHandle file(CreateFile(path, kGenericRead, kFileShareRead, kOpenExisting, 0));
         return static_cast<bool>(file);
       }},
      {"copied-onto", [](const auto& path) { return CopyFile(path + u".source", path, false); }},
      {"moved",
       [](const auto& path) {
         return MoveFile(path, path + u".moved") && WriteAt(path + u".moved", kOpenExisting, kFileBegin, "XY");
       }},
      {"deleted", [](const auto& path) { return DeleteFile(path); }},
      {"program.exe", [](const auto& path) { return Run(path); }},  // given its execute bit
      // In a directory the host lets no one write (a mode Windows does not
      // see); root may write any, so only another user meets this.
      {"locked/written", [](const auto& path) { return WriteAt(path, kOpenExisting, kFileBegin, "XY"); }},
  };
  return actions;
}

class ThrowawayCopyFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const auto& [name, action] : Actions()) {
      const std::string host = OnMachine(name);
      TempMachine::WriteFile(host, name == "program.exe" ? "#!/bin/sh\nexit 0\n" : "original bytes");
      // Hidden, except where CopyFile must be let to replace it.
      if (name != "copied-onto") {
        ASSERT_EQ(setxattr(host.c_str(), "user.DOSATTRIB", "0x2", 3, 0), 0);
      }
      ASSERT_EQ(chmod(host.c_str(), 0640), 0);
      struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
      ASSERT_EQ(utimensat(AT_FDCWD, host.c_str(), old, 0), 0);
      original_[name] = FingerprintOf(host);
    }
    TempMachine::WriteFile(OnMachine("copied-onto.source"), "the source");
    TempMachine::WriteFile(OnMachine("untouched"), "original bytes");
    ASSERT_EQ(chmod(OnMachine("locked").c_str(), 0555), 0);
    copy::CopyOutcome outcome;
    ASSERT_TRUE(copy::CopyMachine(*platform::posix::CurrentMachine(), copyRoot_, copy::CopiedServices::kStopped,
                                  outcome, {}, copy::FileData::kLinked));
    ASSERT_EQ(FingerprintOf(InCopy("written")).inode, original_["written"].inode);  // linked, not copied
    platform::SelectMachine(copyRoot_);
  }
  void TearDown() override {
    platform::SelectMachine(machine_.Root());
    chmod(OnMachine("locked").c_str(), 0755);  // for the removal of both
    chmod(InCopy("locked").c_str(), 0755);
  }

  std::u16string WindowsPath(const std::string& name) const {
    return machine_.TempDir() + u"\\" + platform::Utf8ToWide(name);
  }
  std::string OnMachine(const std::string& name) const { return machine_.Root() + "/drives/c/Temp/" + name; }
  std::string InCopy(const std::string& name) const { return copyRoot_ + "/drives/c/Temp/" + name; }

  TempMachine machine_;
  TempDirectory work_;
  const std::string copyRoot_ = work_.Path() + "/copy";
  std::map<std::string, Fingerprint> original_;
};

TEST_F(ThrowawayCopyFiles, WhatTheCopyDoesNeverReachesTheMachinesFiles) {
  for (const auto& [name, action] : Actions()) EXPECT_TRUE(action(WindowsPath(name))) << name;

  for (const auto& [name, print] : original_) EXPECT_EQ(FingerprintOf(OnMachine(name)), print) << name;
  // Each call did its work in the copy, on a file of the copy's own.
  EXPECT_EQ(TempMachine::ReadFile(InCopy("written")), "XYiginal bytes");
  EXPECT_EQ(TempMachine::ReadFile(InCopy("appended")), "original bytes++");
  EXPECT_EQ(TempMachine::ReadFile(InCopy("truncated")), "");
  EXPECT_EQ(TempMachine::ReadFile(InCopy("replaced")), "new");
  EXPECT_EQ(TempMachine::ReadFile(InCopy("ended")), "ori");
  EXPECT_EQ(FingerprintOf(InCopy("attributed")).dosAttributes, "0x1");
  EXPECT_EQ(TempMachine::ReadFile(InCopy("copied-onto")), "the source");
  EXPECT_EQ(TempMachine::ReadFile(InCopy("moved.moved")), "XYiginal bytes");
  EXPECT_FALSE(std::filesystem::exists(InCopy("deleted")));
  EXPECT_EQ(FingerprintOf(InCopy("program.exe")).mode & 0111, 0111u);
  EXPECT_EQ(TempMachine::ReadFile(InCopy("locked/written")), "XYiginal bytes");
  EXPECT_EQ(FingerprintOf(InCopy("locked")).mode, 0555u);
  // A file only read is the copy's own too, with all the machine's file had.
  Fingerprint read = FingerprintOf(InCopy("read"));
  EXPECT_NE(read.inode, original_["read"].inode);
  read.inode = original_["read"].inode;
  EXPECT_EQ(read, original_["read"]);
}

TEST(ThrowawayCopy, OnAnyOtherMachineAFileWithTwoNamesStaysOneFile) {
  TempMachine machine;
  const std::string first = machine.Host(machine.TempDir()) + "/first";
  TempMachine::WriteFile(first, "original bytes");
  ASSERT_EQ(link(first.c_str(), (machine.Host(machine.TempDir()) + "/second").c_str()), 0);
  ASSERT_TRUE(WriteAt(machine.TempDir() + u"\\second", platform::kOpenExisting, platform::kFileBegin, "XY", 0));
  EXPECT_EQ(TempMachine::ReadFile(first), "XYiginal bytes");
}

std::string Describe(const std::optional<copy::FileEntry>& file) {
  if (!file) return "-";
  return std::to_string(file->size) + " " + file->sha256 + " " + std::to_string(file->attributes);
}

std::string Describe(const std::vector<copy::FileChange>& files) {
  std::string text;
  for (const auto& change : files) {
    const auto& path = change.to ? change.to->path : change.from->path;
    text += platform::WideToUtf8(path) + ": " + Describe(change.from) + " -> " + Describe(change.to) + "\n";
  }
  return text;
}

// The comparison leaves unread what both sides share, and gives the very
// diff that reading every file gives, whichever side a file changed on.
TEST_F(ThrowawayCopyFiles, TheComparisonGivesTheDiffOfReadingEverything) {
  for (const auto& [name, action] : Actions()) ASSERT_TRUE(action(WindowsPath(name))) << name;
  ASSERT_TRUE(WriteAt(WindowsPath("added"), platform::kCreateNew, platform::kFileBegin, "added"));
  TempMachine::WriteFile(OnMachine("kept"), "kept");
  TempMachine::WriteFile(InCopy("kept"), "kept");  // no link: read on both sides
  platform::SelectMachine(machine_.Root());
  TempMachine::WriteFile(OnMachine("machine-written.new"), "written on the machine");
  std::filesystem::rename(OnMachine("machine-written.new"), OnMachine("copied-onto.source"));

  copy::MachineContent from, to, wholeFrom, wholeTo;
  ASSERT_TRUE(copy::ReadMachinesToCompare(machine_.Root(), copy::ServiceReading::kLive, from, copyRoot_,
                                          copy::ServiceReading::kLive, to));
  ASSERT_TRUE(copy::ReadMachineContent(machine_.Root(), copy::ServiceReading::kLive, wholeFrom));
  ASSERT_TRUE(copy::ReadMachineContent(copyRoot_, copy::ServiceReading::kLive, wholeTo));
  const std::string whole = Describe(copy::CompareMachines(wholeFrom, wholeTo).files);
  EXPECT_EQ(Describe(copy::CompareMachines(from, to).files), whole);
  for (const char* name : {"written", "appended", "truncated", "replaced", "ended", "attributed", "copied-onto",
                           "moved", "moved.moved", "deleted", "added", "copied-onto.source"}) {
    EXPECT_NE(whole.find(std::string("\\") + name + ": "), std::string::npos) << name << " in\n" << whole;
  }
  for (const char* name : {"\\read: ", "\\kept: ", "\\program.exe: "})
    EXPECT_EQ(whole.find(name), std::string::npos) << whole;
  // What both sides share was not read.
  EXPECT_EQ(to.files.at(platform::UpperCase(WindowsPath("untouched"))).sha256, "");
  EXPECT_NE(to.files.at(platform::UpperCase(WindowsPath("read"))).sha256, "");
}

// What another process does to the machine's files while a preview's copy
// borrows them is seen, and named; what the copy does to its own is not.
TEST(ThrowawayCopy, NamesTheMachinesFilesChangedSinceItWasMade) {
  TempMachine machine;
  const std::string temp = machine.Host(machine.TempDir());
  for (const char* name : {"kept", "written", "replaced", "removed", "written-by-the-copy"})
    TempMachine::WriteFile(temp + "/" + name, "original bytes");
  auto made = copy::ThrowawayMachine::Make(*platform::posix::CurrentMachine());
  ASSERT_TRUE(made) << made.error().message;
  auto& trial = *made;
  EXPECT_TRUE(trial->ChangedOnMachine().empty());

  ASSERT_TRUE(
      WriteAt(machine.TempDir() + u"\\written-by-the-copy", platform::kOpenExisting, platform::kFileBegin, "XY", 0));
  std::ofstream(temp + "/written", std::ios::app) << "++";  // in place: the copy sees it too
  TempMachine::WriteFile(temp + "/replaced.new", "new bytes");
  std::filesystem::rename(temp + "/replaced.new", temp + "/replaced");
  std::filesystem::remove(temp + "/removed");
  const std::u16string dir = machine.TempDir() + u"\\";
  EXPECT_EQ(trial->ChangedOnMachine(),
            (std::vector<std::u16string>{dir + u"removed", dir + u"replaced", dir + u"written"}));
  EXPECT_TRUE(trial->Remove());
}

}  // namespace
